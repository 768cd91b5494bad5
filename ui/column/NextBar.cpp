/*
 * Shows what plays next and keeps two short animations on top of it. Each model revision runs
 * refresh, which compares the three texts and the two counters with what was last seen, then
 * repaints or starts a sequence. The animations write flash_ and shake_: the first is read when
 * the border is painted, the second when the GO button is placed, so a shake moves a child and
 * leaves the texts alone.
 */
#include "ui/column/NextBar.h"

#include "app/AppModel.h"
#include "ui/column/ColumnTexts.h"
#include "ui/column/GoButton.h"
#include "ui/column/ReplayButton.h"
#include "ui/column/TextLines.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/TextCache.h"
#include "ui/shell/ThemeEnv.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace quorla;

namespace {

constexpr double kPadX = 9;
constexpr double kPadY = 7;
constexpr double kRadius = 10;
// The text heights are added up both in placeButtons and in paintEvent, so a change here moves the
// lines and the button row together; the fixed kHeight must be changed to match.
constexpr double kTitleH = 15;
constexpr double kNameH = 23;
constexpr double kHintH = 38;
constexpr double kGap = 5; // between the text block and the button row
constexpr double kRowH = 58;
constexpr double kRowSpacing = 8;

QFont titleFont()
{
    return uiFont(12, kHeavy);
}
QFont nameFont()
{
    return uiFont(18, kBold);
}
QFont hintFont()
{
    return uiFont(15);
}

// Blends each channel, alpha included, in a straight line: t 0 gives a, 1 gives b, and values
// outside that range are clamped.
QColor mix(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Sets the font but not the pen, so the caller chooses the colour first. Text wider than the box
// is shortened to its width.
void drawOneLine(QPainter& p, const QRectF& box, const QFont& font, const QString& text)
{
    p.setFont(font);
    drawTextLine(p, box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elidedRight(font, text, box.width()));
}

} // namespace

QString nextName(const AppModel& m)
{
    const PlayerController& c = *m.C;
    if (c.pick)
        return c.pick->name;
    if (const TrackRef next = c.nextInQueue())
        return next->name;
    if (c.queue.empty())
        return columnTexts::noTrack;
    // Reached with tracks in the queue but no next one. A single track that is not missing means
    // the queue was played through; if all are missing, the line reads as if no track were chosen.
    const bool playable = std::any_of(c.queue.begin(), c.queue.end(), [](const TrackRef& t) { return !t->missing; });
    return playable ? columnTexts::queuePlayedThrough : columnTexts::noTrack;
}

// The counters start at the model's present values, so flashes and shakes asked for before the box
// existed are not played on its first refresh.
NextBar::NextBar(AppModel& m, QWidget* parent) : QWidget(parent), m_(m), seenFlash_(m.nextFlash), seenShake_(m.goShake)
{
    setFixedHeight(kHeight);
    go_ = new GoButton(m, this);
    replay_ = new ReplayButton(m, kRowH, this);
    flashAnim_ = new QVariantAnimation(this);
    shakeAnim_ = new QVariantAnimation(this);
    connect(flashAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        flash_ = v.toDouble();
        update();
    });
    connect(shakeAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shake_ = v.toDouble();
        placeButtons();
    });
    connect(&m, &AppModel::revChanged, this, &NextBar::refresh);
    // Fills the texts at once, without waiting for the next revision.
    refresh();
}

void NextBar::refresh()
{
    const QString title = m_.nextBoxTitle();
    const QString name = nextName(m_);
    const QString hint = m_.nextBoxHint();
    if (title != title_ || name != name_ || hint != hint_) {
        title_ = title;
        name_ = name;
        hint_ = hint;
        update();
    }
    // The counters' changes matter, never their values.
    if (m_.nextFlash != seenFlash_) {
        seenFlash_ = m_.nextFlash;
        flash();
    }
    if (m_.goShake != seenShake_) {
        seenShake_ = m_.goShake;
        shake();
    }
}

void NextBar::animate(QVariantAnimation* a, double to, int ms)
{
    // A step takes over from wherever the running one has got to.
    const double from = a == flashAnim_ ? flash_ : shake_;
    // start() does nothing on an animation that is still running, so it has to be stopped first.
    a->stop();
    a->setStartValue(from);
    a->setEndValue(to);
    a->setDuration(ms);
    a->start();
}

// Amber is reached at 200 ms, held until 500 and gone by 800. The timer is tied to this box, so it
// does not fire once the box is destroyed.
void NextBar::flash()
{
    animate(flashAnim_, 1, 200);
    QTimer::singleShot(500, Qt::PreciseTimer, this, [this] { animate(flashAnim_, 0, 300); });
}

// The button goes to -3 px at 50 ms, +3 at 150 and back to 0 at 200. The middle step covers 6 px,
// twice the others, and so gets twice the time to keep an even speed.
void NextBar::shake()
{
    animate(shakeAnim_, -3, 50);
    QTimer::singleShot(50, Qt::PreciseTimer, this, [this] { animate(shakeAnim_, 3, 100); });
    QTimer::singleShot(150, Qt::PreciseTimer, this, [this] { animate(shakeAnim_, 0, 50); });
}

void NextBar::resizeEvent(QResizeEvent*)
{
    placeButtons();
}

void NextBar::placeButtons()
{
    const double top = kPadY + kTitleH + kNameH + kHintH + kGap;
    const double inner = width() - 2 * kPadX;
    // At the normal width of 356 the inner width is 338; GO takes what the gap and the replay
    // button leave, and never less than 0.
    const double goW = std::max(0.0, inner - kRowSpacing - ReplayButton::kWidth);
    // Only GO's x includes the shake, so the replay button stays still. The row starts at 7 + 15 +
    // 23 + 38 + 5 = 88.
    go_->setGeometry(int(std::lround(kPadX + shake_)), int(top), int(std::lround(goW)), int(kRowH));
    replay_->move(int(std::lround(kPadX + goW + kRowSpacing)), int(top));
}

void NextBar::paintEvent(QPaintEvent* e)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    fillRounded(p, r, kRadius, th.nextBg);
    // The half pixel inset puts the middle of the 1 px line on pixel centres, so it stays sharp
    // and inside the box.
    strokeRounded(p, r.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, mix(th.line, th.amber, flash_), 1);

    // The window system also asks for the box behind the GO button while its
    // countdown moves; the texts are laid out only when they are in view.
    const double w = r.width() - 2 * kPadX;
    double y = kPadY;
    // The texts end at y 83 and the button row starts at 88, so a repaint of the row alone stops
    // here.
    if (!e->rect().intersects(QRectF(kPadX, y, w, kTitleH + kNameH + kHintH).toAlignedRect()))
        return;
    p.setPen(th.amberText);
    drawOneLine(p, QRectF(kPadX, y, w, kTitleH), titleFont(), title_);
    y += kTitleH;
    p.setPen(th.ink);
    drawOneLine(p, QRectF(kPadX, y, w, kNameH), nameFont(), name_);
    y += kNameH;
    p.setPen(th.ink2);
    drawLines(p, QRectF(kPadX, y, w, kHintH), hintFont(), hint_, 2);
}
