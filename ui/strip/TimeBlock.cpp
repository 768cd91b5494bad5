/*
 * Paints a badge above a clock and shows or hides a cancel button beside the clock. Everything
 * shown comes from timeLook, read afresh through look() on each refresh and again on each paint,
 * so no display state is stored here. Model signals lead to refresh(), which sets the button's
 * visibility and asks for a repaint; the button is a child widget that paints itself.
 */
#include "ui/strip/TimeBlock.h"

#include "app/AppModel.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/strip/StripTexts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quorla {

namespace {

// Badge, gap and clock row stack to 17 + 2 + 24 = 43 px, the height that badgeTop() centres.
constexpr double kBadgeHeight = 17; // 12 px heavy text, 1 px above and below
constexpr double kClockHeight = 24;
constexpr double kSpacing = 2;
constexpr double kClockInset = 6;
constexpr double kCancelHeight = 18;

QFont badgeFont()
{
    return uiFont(12, kHeavy);
}

QFont clockFont()
{
    return uiFont(18, kBold);
}

QStyle cancelStyle()
{
    QStyle s;
    s.bg = &Theme::inkOnAmber;
    s.border = QColor(Qt::transparent);
    s.fg = Theme::white();
    s.radius = 5;
    s.bw = 0;
    return s;
}

} // namespace

// The button is a child of this widget, which therefore deletes it. Its click handler refers to
// the model itself, so the model must outlive the block.
TimeBlock::TimeBlock(AppModel& m, QWidget* parent)
    : QWidget(parent), m_(m), cancel_(new QStyleBody(
                                  cancelStyle(), ButtonLabel(stripTexts::cancelFade), uiFont(11.5, kHeavy), 8,
                                  kCancelHeight, [&m] { m.C->cancelFades(); }, this))
{
    setFixedWidth(kWidth);
    cancel_->setToolTip(stripTexts::helpCancelFade);
    cancel_->hide();
    connect(&m.tkTime, &Ticker::changed, this, &TimeBlock::refresh);
    connect(&m, &AppModel::revChanged, this, &TimeBlock::refresh);
    // Sets the button for a fade already running, without waiting for the first signal.
    refresh();
}

TimeLook TimeBlock::look() const
{
    return timeLook(*m_.C, m_.displayDeck(), m_.duckVisual, m_.C->now());
}

void TimeBlock::refresh()
{
    cancel_->setVisible(look().cancelButton);
    update();
}

double TimeBlock::badgeTop() const
{
    // Rounded so both rows start on a whole pixel: at a height of 60, (60 - 43) / 2 = 8.5 gives 9,
    // and the clock row starts at 28.
    return std::round((height() - (kBadgeHeight + kSpacing + kClockHeight)) / 2);
}

double TimeBlock::clockTop() const
{
    return badgeTop() + kBadgeHeight + kSpacing;
}

void TimeBlock::placeCancel()
{
    // Right-aligned and centred in the clock row: with that row at 28 the button's top is 28 + (24
    // - 18) / 2 = 31.
    const QSize s = cancel_->sizeHint();
    cancel_->setGeometry(width() - s.width(), int(clockTop() + (kClockHeight - kCancelHeight) / 2), s.width(),
                         s.height());
}

void TimeBlock::resizeEvent(QResizeEvent*)
{
    placeCancel();
}

void TimeBlock::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    const TimeLook lk = look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QFont bf = badgeFont();
    const double badgeW = QFontMetricsF(bf).horizontalAdvance(lk.badge.text) + 12;
    const QRectF badge(0, badgeTop(), lk.badge.text.isEmpty() ? 0 : badgeW, kBadgeHeight);
    if (lk.badge.fill && !lk.badge.text.isEmpty()) {
        fillRounded(p, badge, 5, lk.badge.fill->of(th));
    }
    p.setFont(bf);
    p.setPen(lk.badge.ink.of(th));
    p.drawText(badge.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lk.badge.text);

    const QFont cf = clockFont();
    p.setFont(cf);
    p.setPen(lk.clockColor.of(th));
    // Set only after the badge is drawn, so the blink dims the clock and leaves the badge steady.
    p.setOpacity(lk.opacity);
    const QFontMetricsF fm(cf);
    // Centres the font's ascent and descent in the row; with 17 and 5 the baseline lies 18 px
    // below the row's top.
    const double baseline = clockTop() + (kClockHeight + fm.ascent() - fm.descent()) / 2;
    drawTabular(p, QPointF(kClockInset, baseline), lk.clock);
}

} // namespace quorla
