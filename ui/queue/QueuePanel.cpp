#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/queue/QueueHeader.h"
#include "ui/queue/QueueList.h"
#include "ui/shell/PanelFace.h"
#include "ui/shell/ThemeEnv.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorla {

namespace {

// The play queue: header over the rows, on a rounded panel. Everything it
// shows is read again on every model revision.
class QueuePanel : public QWidget {
public:
    QueuePanel(AppModel& m, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("queuePanel"));
        auto* header = new QueueHeader(m, this);
        auto* list = new QueueList(m, this);
        auto* column = new QVBoxLayout(this);
        // 1 in from the edge, so the rows never cover the outline.
        column->setContentsMargins(1, 0, 1, 4);
        column->setSpacing(0);
        column->addWidget(header);
        column->addWidget(list, 1);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        connect(&m, &AppModel::revChanged, header, &QueueHeader::refresh);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme& th = themeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        paintPanelFace(p, r, 10, th.panel, th.line);
    }
};

} // namespace

} // namespace quorla

QWidget* makeQueuePanel(AppModel& m, QWidget* parent)
{
    return new quorla::QueuePanel(m, parent);
}
