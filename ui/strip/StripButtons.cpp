/*
 * Builds the two button rows and ties each button to a player operation. Clicks go straight to the
 * controller; nothing here changes a button's look in response. That happens in refresh(), which
 * takes a fresh set of states from stripButtons() and applies them along with the width and
 * spacing it is given.
 */
#include "ui/strip/StripButtons.h"

#include "app/AppModel.h"
#include "ui/strip/PanicButton.h"
#include "ui/strip/StripButton.h"
#include "ui/strip/StripRules.h"
#include "ui/strip/StripTexts.h"

#include <QHBoxLayout>

namespace quorla {

namespace {

StripButton* add(QHBoxLayout* row, const char* name, const QString& icon, const QString& help,
                 std::function<void()> action)
{
    // The row must already be installed on its group widget, which becomes the button's parent and
    // owner.
    auto* b = new StripButton(icon, help, std::move(action), row->parentWidget());
    b->setObjectName(QLatin1String(name));
    row->addWidget(b, 0, Qt::AlignVCenter);
    return b;
}

// The 10-second jumps act on the steady deck of the moment of the click and
// leave no place to go back to.
void jump(PlayerController& c, double by)
{
    // The deck is looked up at the click, not when the button is built; with no steady deck the
    // click does nothing.
    if (const PlayerRef d = c.current())
        c.seek(d, false, d->pos + by);
}

void sizeRow(QHBoxLayout* row, ButtonMetrics metrics)
{
    row->setSpacing(metrics.spacing);
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* w = row->itemAt(i)->widget())
            w->setFixedWidth(metrics.width);
}

} // namespace

TransportButtons::TransportButtons(AppModel& m, QWidget* parent) : QWidget(parent), m_(m), row_(new QHBoxLayout(this))
{
    row_->setContentsMargins(0, 0, 0, 0);
    // The click actions keep this reference, so the controller must exist before the group is
    // built and outlive its clicks.
    PlayerController& c = *m.C;
    // The action captures this and reads prev_ at the click, as prev_ is not assigned until add()
    // returns.
    prev_ = add(row_, "prevButton", QStringLiteral("prev"), stripTexts::helpPrev,
                [this, &c] { c.previousOrRestart(prev_->clickedAt()); });
    back_ = add(row_, "backButton", QStringLiteral("back"), stripTexts::helpBack, [&c] { jump(c, -10); });
    fwd_ = add(row_, "fwdButton", QStringLiteral("fwd"), stripTexts::helpFwd, [&c] { jump(c, 10); });
    next_ = add(row_, "nextButton", QStringLiteral("next"), stripTexts::helpNext,
                [this, &c] { c.go(false, next_->clickedAt()); });
    back_->setMark(stripTexts::tenMark);
    fwd_->setMark(stripTexts::tenMark);
}

void TransportButtons::refresh(ButtonMetrics metrics)
{
    const StripButtonStates s = stripButtons(*m_.C);
    // With a single history entry, a deck 2 s past its in point leaves this disabled; at 4 s it is
    // enabled, unless the output is lost.
    prev_->setEnabled(s.prev);
    back_->setEnabled(s.back);
    fwd_->setEnabled(s.fwd);
    next_->setEnabled(s.next);
    sizeRow(row_, metrics);
}

DeckButtons::DeckButtons(AppModel& m, QWidget* parent) : QWidget(parent), m_(m), row_(new QHBoxLayout(this))
{
    row_->setContentsMargins(0, 0, 0, 0);
    PlayerController& c = *m.C;
    // The help starts empty because it contains the fade length, which refresh() fills in.
    fade_ = add(row_, "fadeButton", QStringLiteral("fade"), QString(), [&c] { c.fadeOutOrQuick(); });
    stop_ = add(row_, "stopButton", QStringLiteral("stop"), stripTexts::helpStop, [&c] { c.stopNow(); });
    pause_ = add(row_, "pauseButton", QStringLiteral("pause"), stripTexts::helpPause, [&c] { c.togglePause(); });
    duck_ = add(row_, "duckButton", QStringLiteral("mic"), stripTexts::helpDuck, [&c] { c.toggleDuck(); });
    loop_ = add(row_, "loopButton", QStringLiteral("loop"), stripTexts::helpLoop, [&c] { c.toggleLoop(); });
    fade_->setTint(Tint::fade);
    duck_->setCaption(stripTexts::duckCaption);
    stopAll_ = new PanicButton(m, this);
    stopAll_->setObjectName(QStringLiteral("stopAllButton"));
    row_->addWidget(stopAll_, 0, Qt::AlignVCenter);
}

void DeckButtons::refresh(ButtonMetrics metrics)
{
    const PlayerController& c = *m_.C;
    const StripButtonStates s = stripButtons(c);
    // One text serves caption and help, so they agree: 3.0 gives "3" and 2.5 gives "2,5".
    const QString fadeText = fadeLengthText(c.fadeLen);
    fade_->setEnabled(s.fade);
    fade_->setCaption(fadeText + stripTexts::seconds);
    fade_->setHelp(stripTexts::helpFadeBefore + fadeText + stripTexts::helpFadeAfter);
    stop_->setEnabled(s.stop);
    pause_->setEnabled(s.pause);
    // One paused deck is enough to turn the button into play, whether or not it is the steady one.
    pause_->setIcon(s.anyPaused ? QStringLiteral("play") : QStringLiteral("pause"));
    pause_->setTint(s.anyPaused ? Tint::on : Tint::plain);
    pause_->setHelp(s.anyPaused ? stripTexts::helpResume : stripTexts::helpPause);
    // Stays enabled while the duck is on, even with no deck left, so that it can be switched off
    // again.
    duck_->setEnabled(s.duck);
    duck_->setTint(s.duckOn ? Tint::blue : Tint::plain);
    loop_->setEnabled(s.loop);
    loop_->setTint(s.looping ? Tint::blue : Tint::plain);
    // Set active rather than enabled: the button dims itself and starts no hold while inactive,
    // but still receives the mouse.
    stopAll_->setActive(s.stopAll);
    sizeRow(row_, metrics);
}

} // namespace quorla
