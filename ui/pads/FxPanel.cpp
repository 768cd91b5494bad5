/*
 * Assembles the effect-pad panel and hands it out as a plain QWidget through makeFxPadPanel. The
 * header is refreshed by the connection made here, while each tile gets the model and its pad
 * index and connects itself.
 */
#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/pads/FxHeader.h"
#include "ui/pads/FxTile.h"
#include "ui/shell/PanelFace.h"
#include "ui/shell/ThemeEnv.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorla {

namespace {

// The nine pads, three to a row (1–3 on top), under their header.
class FxPanel : public QWidget {
public:
    FxPanel(AppModel& m, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("fxPanel"));
        auto* header = new FxHeader(m, this);
        auto* grid = new QGridLayout;
        grid->setContentsMargins(5, 5, 5, 5);
        grid->setSpacing(4);
        // Row is i / 3 and column i % 3: index 5, the pad with key 6, lands in row 1, column 2.
        for (int i = 0; i < 9; ++i)
            grid->addWidget(new FxTile(m, i, this), i / 3, i % 3);
        // Equal stretch keeps the columns even; a tile's size hint does not depend on its name.
        for (int c = 0; c < 3; ++c)
            grid->setColumnStretch(c, 1);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(1, 0, 1, 0);
        column->setSpacing(0);
        column->addWidget(header);
        column->addLayout(grid);
        // Spare height goes to the panel's neighbours, since the tiles have a fixed height.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(&m, &AppModel::revChanged, header, &FxHeader::refresh);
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

QWidget* makeFxPadPanel(AppModel& m, QWidget* parent)
{
    return new quorla::FxPanel(m, parent);
}
