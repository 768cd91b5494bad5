/*
 * Sizes and paints one chip and turns its clicks, hovers and track drops into calls on the model.
 * New content comes in through setSpec, which stores the spec that sizing, painting and the
 * gestures then read. sizeHint and paintEvent add up the same parts in the same order, so a width
 * or gap changed in one must change in the other. Whether the chip is selected is not stored:
 * paintEvent asks the model, so a new choice shows only once the chip is repainted.
 */
#include "ui/library/ChipView.h"

#include "app/AppModel.h"
#include "library/Group.h"
#include "ui/drag/InAppDrag.h"
#include "ui/library/LibraryTexts.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/TextCache.h"
#include "ui/shell/ThemeEnv.h"

#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

using namespace quorla;

namespace {

constexpr double kHeight = 28;
constexpr double kPad = 6;
constexpr double kSpacing = 4;
constexpr double kDot = 8;
constexpr double kStar = 13;
constexpr double kPlus = 12;
constexpr double kMaxLabel = 150;
constexpr int kNeverCut = 18; // labels shorter than this are never cut

QFont chipFont()
{
    return uiFont(12.5, kMedium);
}

// Counts what a reader sees as characters, not UTF-16 units: an e followed by a combining accent
// is one here but two in size(). Past the end the finder answers -1, which stops the loop, so
// empty text gives 0.
int graphemes(const QString& text)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (f.toNextBoundary() > 0)
        ++n;
    return n;
}

} // namespace

QString chipHelpText(const QString& key, bool noNewTracks)
{
    if (key == QLatin1String("new"))
        return noNewTracks ? libraryTexts::newChipNone : libraryTexts::newChip;
    if (key == QLatin1String("none"))
        return libraryTexts::noneChip;
    if (key == QLatin1String("fav"))
        return libraryTexts::favChip;
    return {};
}

QColor chipDotColor(const QString& dot)
{
    return colorFromHex(dot.startsWith(QLatin1Char('#')) ? dot : groupColorHex(dot));
}

double chipLabelWidth(const QString& label, const QFontMetricsF& fm)
{
    // With a natural width of 180, a label of 17 characters keeps 180 and one of 18 is cut to 150;
    // one of 18 that needs 120 stays at 120.
    const double natural = fm.horizontalAdvance(label);
    if (graphemes(label) < kNeverCut)
        return natural;
    return std::min(natural, kMaxLabel);
}

quorla::QStyle chipStyle(bool over, bool selected, bool plusChip)
{
    // Apart from the fixed white, the colours are pointers to Theme members, resolved when
    // paintEvent hands the style and the current theme to buttonLook. The drag is tested first so
    // that a selected chip also shows that it is the drop target.
    quorla::QStyle s;
    s.radius = 14;
    s.bw = 1.5;
    if (over) {
        s.bg = &Theme::amberTint;
        s.border = &Theme::amber;
        s.fg = &Theme::amberText;
    } else if (selected) {
        s.bg = &Theme::green;
        s.border = &Theme::green;
        s.fg = Theme::white();
    } else {
        s.bg = &Theme::panel2;
        s.border = &Theme::btnLine;
        s.fg = plusChip ? &Theme::amberText : &Theme::ink2;
    }
    return s;
}

ChipView::ChipView(AppModel& m, const ChipSpec& spec, QWidget* parent) : QAbstractButton(parent), m_(m)
{
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
    setFont(chipFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &ChipView::click);
    setSpec(spec);
}

void ChipView::setSpec(const ChipSpec& spec)
{
    // A new chip still has an empty key, so its first spec goes through even if it equals the
    // default one.
    if (spec == spec_ && !spec_.key.isEmpty())
        return;
    // These are the changes that alter the width. A dot going from one colour to another does not,
    // and the key counts only through the plus icon, which takes 12 + 4 points.
    const bool resized = spec.label != spec_.label || spec.dot.has_value() != spec_.dot.has_value()
        || spec.star != spec_.star || (spec.key == "+") != (spec_.key == "+");
    spec_ = spec;
    setText(spec.label);
    setEnabled(spec.enabled);
    setToolTip(spec.help);
    if (resized)
        updateGeometry();
    update();
}

bool ChipView::isSelected() const
{
    return m_.chip() == spec_.key;
}

QSize ChipView::sizeHint() const
{
    // A label 40 wide with a dot needs 2 * 6 + 40 + 8 + 1 + 4 = 65.
    double w = 2 * kPad + chipLabelWidth(spec_.label, QFontMetricsF(chipFont()));
    if (spec_.dot)
        w += kDot + 1 + kSpacing;
    if (spec_.star)
        w += kStar + kSpacing;
    if (spec_.key == QLatin1String("+"))
        w += kPlus + kSpacing;
    return {int(std::ceil(w)), int(kHeight)};
}

void ChipView::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    const ButtonLook look =
        buttonLook(chipStyle(over_, isSelected(), spec_.key == QLatin1String("+")), th, isEnabled(), hover_, isDown());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look.opacity);
    const QRectF r = QRectF(rect());
    fillRounded(p, r, 14, look.fill);

    double x = kPad;
    const double mid = r.center().y();
    if (spec_.dot) {
        p.setBrush(chipDotColor(*spec_.dot));
        p.drawEllipse(QRectF(x, mid - kDot / 2, kDot, kDot));
        x += kDot + 1 + kSpacing;
    }
    if (spec_.star) {
        Icon::paint(p, QStringLiteral("star"), QPointF(x, mid - kStar / 2), kStar, look.fg);
        x += kStar + kSpacing;
    }
    if (spec_.key == QLatin1String("+")) {
        Icon::paint(p, QStringLiteral("plus"), QPointF(x, mid - kPlus / 2), kPlus, look.fg);
        x += kPlus + kSpacing;
    }
    const QFont f = chipFont();
    const QFontMetricsF fm(f);
    const double labelW = chipLabelWidth(spec_.label, fm);
    p.setFont(f);
    p.setPen(look.fg);
    // A hair of slack so a label at its natural width is never cut by rounding.
    drawTextLine(p, QRectF(x, 0, labelW + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 elidedRight(f, spec_.label, labelW + 0.5));

    if (look.border.alpha() > 0) {
        // A stroke lies half inside and half outside its path, so the path moves in by half of 1.5
        // to stay within the widget; the radius shrinks by as much.
        const double in = 0.75;
        p.setPen(QPen(look.border, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(in, in, -in, -in), 14 - in, 14 - in);
    }
}

void ChipView::click()
{
    if (spec_.key == QLatin1String("+")) {
        // Refused with the model's warning at the group limit.
        m_.askNewGroupName(nullptr);
        return;
    }
    m_.libraryView().chooseChip(spec_.key);
}

void ChipView::doubleClick()
{
    if (m_.findGroup(spec_.key))
        m_.openModal(modal::GroupEditor{spec_.key}, modalWidth::groupEditor);
}

bool ChipView::dropTrack(const QMimeData* mime)
{
    // Cleared before the track is looked at: no leave event follows a drop, so the highlight would
    // otherwise stay.
    setOver(false);
    const TrackRef track = dnd::takeDragTrack(m_, mime);
    if (!track)
        return false;
    if (spec_.key == QLatin1String("none"))
        m_.removeFromAllGroups(track);
    else if (spec_.key == QLatin1String("fav"))
        m_.starTrack(track);
    else if (spec_.key == QLatin1String("+"))
        m_.askNewGroupName(track);
    else if (m_.findGroup(spec_.key))
        m_.addToGroup(track, spec_.key);
    return true;
}

void ChipView::setOver(bool over)
{
    if (over_ == over)
        return;
    over_ = over;
    update();
}

// The hover reaches the key router's right-click menu; it is no redraw of
// the window.
void ChipView::enterEvent(QEnterEvent* e)
{
    hover_ = true;
    m_.setHover(hover::Chip{spec_.key});
    update();
    QAbstractButton::enterEvent(e);
}

void ChipView::leaveEvent(QEvent* e)
{
    hover_ = false;
    m_.leaveHover(hover::Chip{spec_.key});
    update();
    QAbstractButton::leaveEvent(e);
}

void ChipView::hideEvent(QHideEvent* e)
{
    // A chip can be hidden under the pointer or in mid-drag; without the reset it could come back
    // drawn as hovered or as a drop target.
    hover_ = false;
    over_ = false;
    QAbstractButton::hideEvent(e);
}

// The first click of the pair has already chosen the chip; the second opens
// the group's editor instead of choosing it again.
void ChipView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    // The event is not passed on to QWidget, whose default treats a double click as another press
    // and would lead to a second clicked().
    doubleClick();
    e->accept();
}

void ChipView::dragEnterEvent(QDragEnterEvent* e)
{
    if (!dnd::canDropTrack(m_, e->mimeData())) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    setOver(true);
}

void ChipView::dragMoveEvent(QDragMoveEvent* e)
{
    if (!dnd::canDropTrack(m_, e->mimeData())) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void ChipView::dragLeaveEvent(QDragLeaveEvent* e)
{
    setOver(false);
    QAbstractButton::dragLeaveEvent(e);
}

void ChipView::dropEvent(QDropEvent* e)
{
    if (!dnd::canDropTrack(m_, e->mimeData())) {
        setOver(false);
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    if (dropTrack(e->mimeData()))
        e->accept();
    else
        e->ignore();
}
