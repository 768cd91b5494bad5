#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/dialogs/DropZone.h"
#include "ui/dialogs/PlaylistImportTexts.h"
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/HeadRow.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A note of several centred lines, in the theme's secondary ink, with its top
// padding; as high as its lines at any width.
class PickNote : public QWidget {
public:
    PickNote(const QString& text, double above, QWidget* parent) : QWidget(parent), text_(text), above_(above)
    {
        setFont(quorla::uiFont(13));
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const QRectF r = QFontMetricsF(font()).boundingRect(QRectF(0, 0, std::max(1, w), 1e6), flags, text_);
        return int(std::ceil(above_ + r.height()));
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {40, heightForWidth(400)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(quorla::themeOf(this).ink2);
        p.drawText(QRectF(0, above_, width(), height() - above_), flags, text_);
    }

private:
    static constexpr int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    QString text_;
    double above_;
};

} // namespace

// Step 1 of the playlist import: the file, chosen in a panel or dropped
// anywhere on the window. It holds nothing of its own.
QWidget* makePlaylistPickView(AppModel& m, QWidget* parent)
{
    using namespace quorla;
    using namespace plImportTexts;
    auto* view = new QWidget(parent);
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new HeadRow(
        pickTitle, closeText, std::nullopt, [&m] { m.closeModal(); }, view));

    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 10, 0, 0);
    inner->setSpacing(0);
    auto* button = new DlgBtn(
        pickButton, BtnKind::primary, 36, [&m] { m.choosePlaylistToImport(); }, content);
    button->setObjectName(QStringLiteral("choosePlaylist"));
    inner->addWidget(button, 0, Qt::AlignHCenter);
    inner->addWidget(new PickNote(pickNote, 9, content));
    col->addWidget(new DropZone(pickDrop, content, view));
    return view;
}
