#include "ui/pads/FxTile.h"

#include "app/AppModel.h"
#include "ui/drag/DroppedFiles.h"
#include "ui/pads/FxPadLook.h"
#include "ui/pads/FxTexts.h"
#include "ui/pads/PadActions.h"
#include "ui/shell/ButtonStyle.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/TextCache.h"
#include "ui/shell/ThemeEnv.h"

#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace quorla {

namespace {

constexpr double kHeight = 44;
constexpr double kRadius = 8;
constexpr double kCap = 25;
constexpr double kCapLeft = 5;

QFont nameFont()
{
    return uiFont(12.5, kSemibold);
}

} // namespace

FxTile::FxTile(AppModel& m, int index, QWidget* parent) : QAbstractButton(parent), m_(m), idx_(index)
{
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(kHeight));
    setObjectName(QStringLiteral("fxTile%1").arg(index + 1));
    connect(this, &QAbstractButton::clicked, this, [this] { fxTexts::padClick(m_, idx_, releasedAt_); });
    // A revision repaints the tile only where its pad's face changed; the
    // hover, a press, a file over it and a theme repaint it themselves.
    connect(&m_, &AppModel::revChanged, this, &FxTile::padTick);
    // The fill and nothing else moves between model revisions.
    connect(&m_.tkFx, &Ticker::changed, this, &FxTile::padTick);
}

FxTile::Face FxTile::faceNow() const
{
    const FxSlot& pad = *m_.C->fx[size_t(idx_)];
    return Face{pad.isPlaying(), fxTexts::hasFile(pad), fxTexts::padColor(pad).rgba(), pad.name};
}

// A pad tick moves the fill's edge; when nothing else on the face changed,
// only the columns the edge crossed are painted again (with a pixel either
// side for the antialiased edge), which gives the pixels a whole repaint
// would for a fraction of its cost.
void FxTile::padTick()
{
    const Face face = faceNow();
    const double edge = fxTexts::progress(*m_.C->fx[size_t(idx_)]) * width();
    if (!(face == face_)) {
        face_ = face;
        edge_ = edge;
        update();
        return;
    }
    if (edge == edge_)
        return;
    const int from = int(std::floor(std::min(edge, edge_))) - 1;
    const int to = int(std::ceil(std::max(edge, edge_))) + 1;
    edge_ = edge;
    update(QRect(from, 0, to - from, height()));
}

QSize FxTile::sizeHint() const
{
    return QSize(100, int(kHeight));
}

QSize FxTile::minimumSizeHint() const
{
    return QSize(10, int(kHeight));
}

QRectF FxTile::nameRect() const
{
    const double left = kCapLeft + kCap + 6;
    return QRectF(left, 0, std::max(0.0, width() - left - 3), kHeight);
}

QStringList FxTile::nameLines() const
{
    const FxSlot& pad = *m_.C->fx[size_t(idx_)];
    const QString text = fxTexts::hasFile(pad) ? pad.name : fxTexts::unassigned;
    const double w = nameRect().width();
    if (text == linesText_ && w == linesWidth_)
        return lines_;
    const QFontMetricsF fm(nameFont());
    QStringList lines;
    QTextLayout layout(text, nameFont());
    layout.beginLayout();
    int consumed = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(w);
        if (i == 1) {
            // The last line takes the rest, cut with an ellipsis.
            lines.append(fm.elidedText(text.mid(consumed).trimmed(), Qt::ElideRight, w));
            consumed = int(text.size());
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    linesText_ = text;
    linesWidth_ = w;
    lines_ = lines;
    return lines;
}

void FxTile::paintEvent(QPaintEvent* e)
{
    const Theme& th = themeOf(this);
    const FxSlot& pad = *m_.C->fx[size_t(idx_)];
    const bool file = fxTexts::hasFile(pad);
    const QColor colour = fxTexts::padColor(pad);

    QStyle style;
    style.bg = over_ ? ThemeColor(&Theme::amberTint) : ThemeColor(&Theme::panel2);
    style.border = pad.isPlaying() ? ThemeColor(colour)
        : over_                    ? ThemeColor(&Theme::amber)
                                   : ThemeColor(&Theme::btnLine);
    style.fg = &Theme::ink;
    style.radius = kRadius;
    style.bw = 1.5;
    const ButtonLook look = buttonLook(style, th, isEnabled(), hover_, isDown());

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look.opacity);
    const QRectF r = QRectF(rect());
    paintButtonFill(p, r, look, kRadius);

    p.save();
    // The progress fill keeps to the rounded face; a path clip costs a mask
    // on every paint, so only a pad that is playing sets one.
    const double fill = fxTexts::progress(pad);
    face_ = faceNow();
    edge_ = fill * r.width();
    if (fill > 0) {
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(r, kRadius, kRadius);
        p.setClipPath(clip);
        QColor c = colour;
        c.setAlphaF(0.28f);
        p.fillRect(QRectF(0, 0, fill * r.width(), r.height()), c);
        p.restore();
    }

    // A pad tick asks for a few columns around the fill's edge: the key cap
    // and the name are drawn only where they are asked for (with room for
    // antialiased edges and glyphs that reach past their advance).
    const QRect asked = e->rect();
    const QRectF cap(kCapLeft, (kHeight - kCap) / 2, kCap, kCap);
    if (asked.intersects(cap.adjusted(-2, -2, 2, 2).toAlignedRect())) {
        fillRounded(p, cap, 5, th.fxKeyBg);
        strokeRounded(p, cap.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, file ? colour : th.line2, 1);
        p.setFont(uiFont(14, kHeavy));
        p.setPen(th.fxKeyInk);
        drawTextLine(p, cap, Qt::AlignCenter, QString::number(idx_ + 1));
    }

    const QRectF box = nameRect();
    if (asked.intersects(box.adjusted(-4, 0, 4, 0).toAlignedRect())) {
        const QStringList lines = nameLines();
        const QFontMetricsF fm(nameFont());
        double y = box.center().y() - lines.size() * fm.height() / 2;
        p.setFont(nameFont());
        p.setPen(file ? th.ink : th.muted);
        for (const QString& line : lines) {
            drawTextLine(p, QRectF(box.left(), y, box.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += fm.height();
        }
    }
    p.restore();

    paintButtonBorder(p, r, look, kRadius, style.bw);
}

void FxTile::mouseReleaseEvent(QMouseEvent* e)
{
    // The click is made inside the base's handling of its release.
    releasedAt_ = e->timestamp();
    QAbstractButton::mouseReleaseEvent(e);
    releasedAt_ = 0;
}

bool FxTile::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        QToolTip::showText(he->globalPos(), fxTexts::tileHelp(*m_.C->fx[size_t(idx_)]), this);
        return true;
    }
    return QAbstractButton::event(e);
}

void FxTile::enterEvent(QEnterEvent* e)
{
    hover_ = true;
    m_.setHover(hover::Fx{idx_});
    update();
    QAbstractButton::enterEvent(e);
}

void FxTile::leaveHover()
{
    hover_ = false;
    // Another pad the pointer moved onto has already named itself.
    m_.leaveHover(hover::Fx{idx_});
    update();
}

void FxTile::leaveEvent(QEvent* e)
{
    leaveHover();
    QAbstractButton::leaveEvent(e);
}

void FxTile::hideEvent(QHideEvent* e)
{
    if (hover_)
        leaveHover();
    setOver(false);
    QAbstractButton::hideEvent(e);
}

void FxTile::setOver(bool over)
{
    if (over_ == over)
        return;
    over_ = over;
    update();
}

void FxTile::dragEnterEvent(QDragEnterEvent* e)
{
    // Files only: text, ours or another program's, goes past.
    if (!dnd::carriesFiles(e->mimeData())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    setOver(true);
}

void FxTile::dragMoveEvent(QDragMoveEvent* e)
{
    if (dnd::carriesFiles(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void FxTile::dragLeaveEvent(QDragLeaveEvent*)
{
    setOver(false);
}

void FxTile::dropEvent(QDropEvent* e)
{
    setOver(false);
    e->acceptProposedAction();
    dnd::loadDroppedFileURLs(e->mimeData(), [this](const QStringList& paths) {
        m_.endFileDrop();
        if (!paths.isEmpty())
            fxTexts::padDrop(m_, idx_, paths);
        m_.bump();
    });
}

} // namespace quorla
