// What the now-playing strip shows and allows, from the player's state: the
// title block's badge, note and end-of-track line, the buttons' disabled
// states and tints, the fade texts, the remaining-time block.
#include "ui/strip/StripRules.h"

#include "support/strip_rig.h"
#include "support/ui_screens.h"
#include "ui/shell/Fonts.h"
#include "ui/strip/StripTexts.h"

using namespace quorla;
using namespace striptest;

namespace {

// Shortcuts that ask the rules again on each call, from the controller, the deck on display and
// nowMs as they are at that moment. A test can therefore change a deck or the clock and call
// time() again without keeping an outdated look.
struct RulesTest : StripTest {
    LineLook endLine() const { return endOfTrackLine(c(), model->displayDeck()); }
    TimeLook time() const { return timeLook(c(), model->displayDeck(), model->duckVisual, nowMs); }
    // Takes the wanted colour as a field and compares it in both palettes, because fields can
    // coincide in one of them. Amber and amberText are both #f2b43a in the dark palette and differ
    // only in the light one.
    static bool is(ThemeColor got, QColor Theme::*want)
    {
        return got.of(Theme::dark()) == Theme::dark().*want && got.of(Theme::light()) == Theme::light().*want;
    }
};

} // namespace

TEST_F(RulesTest, EndOfTrackLineNamesWhatHappensNext)
{
    // The function in set receives the fixture after the reset in the loop below, so a case states
    // only what differs from those defaults.
    struct Case {
        const char* what;
        std::function<void(RulesTest&)> set;
        QString text;
        QColor Theme::*color;
    };
    // Expected after the track name when the next track is reached by starting the queue again.
    const QString wraps = QStringLiteral(" (lặp lại hàng chờ)");
    const std::vector<Case> cases = {
        {"looping deck, auto-queue on",
         [](RulesTest& r) {
             // The queue has a next track and auto-queue is on, yet the loop decides the line: a
             // looping deck does not reach its end.
             r.c().setQueue({r.t[0], r.t[1]});
             r.play(0)->loop = true;
         },
         QStringLiteral("Hết bài: LẶP LẠI (bấm L để tắt)"), &Theme::blueText},
        {"next track, auto-queue on",
         [](RulesTest& r) {
             r.c().setQueue({r.t[0], r.t[1]});
             r.play(0);
         },
         QStringLiteral("Hết bài: TỰ PHÁT ") + trackNames()[1], &Theme::greenText},
        {"cursor on the last track, queue loops",
         [](RulesTest& r) {
             // The deck plays the last of three tracks, so with the queue looping the next one is
             // the first, trackNames()[0].
             r.c().setQueue({r.t[0], r.t[1], r.t[2]});
             r.c().loopQueue = true;
             r.play(2);
         },
         QStringLiteral("Hết bài: TỰ PHÁT ") + trackNames()[0] + wraps, &Theme::greenText},
        {"next track, auto-queue off",
         [](RulesTest& r) {
             // A track is waiting, but the deck stops and needs GO, so the line names no title.
             r.c().setQueue({r.t[0], r.t[1]});
             r.c().autoQueue = false;
             r.play(0);
         },
         QStringLiteral("Hết bài: DỪNG · bài chờ: bấm GO"), &Theme::amberText},
        {"queue played out",
         [](RulesTest& r) {
             // The cursor stands on the last entry and the queue does not loop, so nothing
             // follows.
             r.c().setQueue({r.t[0], r.t[1]});
             r.c().loopQueue = false;
             r.play(1);
         },
         QStringLiteral("Hết bài: DỪNG (đã phát hết hàng chờ)"), &Theme::ink},
        {"queue of missing files only",
         [](RulesTest& r) {
             // The playing track is not in the queue, and the only entry is missing: the line
             // reads as for an empty queue.
             r.t[1]->missing = true;
             r.c().setQueue({r.t[1]});
             r.play(0);
         },
         QStringLiteral("Hết bài: DỪNG (hàng chờ trống)"), &Theme::ink},
        {"no deck, output lost",
         [](RulesTest& r) {
             // The queued track could be offered for GO, but the lost output takes precedence in
             // the line.
             r.c().setQueue({r.t[0]});
             r.c().jackLost = true;
         },
         QStringLiteral("Chưa có Output: cắm lại dây hoặc chọn Output ở Tùy chỉnh"), &Theme::amberText},
        {"no deck, a NEXT choice before the queue",
         [](RulesTest& r) {
             // The chosen track t[3] wins over the queued t[0].
             r.c().setQueue({r.t[0]});
             r.c().setPick(r.t[3]);
         },
         QStringLiteral("Bấm GO (Space) để phát: ") + trackNames()[3], &Theme::ink2},
        {"no deck, nothing to play", [](RulesTest&) {}, QStringLiteral("Chọn một bài trong kho, rồi bấm GO (Space)"),
         &Theme::ink2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The cases share one controller and its tracks, so what an earlier case set has to be
        // undone first: decks, queue, cursor, choice, switches and the missing flags.
        c().stopNow();
        c().setQueue({});
        c().queueAt = nullptr;
        c().pick = nullptr;
        c().autoQueue = true;
        c().loopQueue = true;
        c().jackLost = false;
        for (const TrackRef& tr : t)
            tr->missing = false;
        k.set(*this);
        const LineLook line = endLine();
        // Converted to std::string so that a failure prints readable text.
        EXPECT_EQ(line.text.toStdString(), k.text.toStdString());
        EXPECT_TRUE(is(line.color, k.color));
    }
}

TEST_F(RulesTest, BadgeAndNoteFollowTheDecks)
{
    // A null deck is valid input and has a badge of its own.
    EXPECT_EQ(stateBadge(nullptr).text.toStdString(), "KHÔNG CÓ NHẠC");
    EXPECT_TRUE(is(*stateBadge(nullptr).fill, &Theme::line2));

    // Two decks replaced by a crossfading GO each: both named, oldest first.
    c().xfade = 4;
    // Each play replaces the deck before it. The third comes 1.5 s after the second, within the
    // crossfade, so the first two are still fading when the note is read.
    play(0);
    play(1);
    nowMs += 1500;
    play(2);
    EXPECT_EQ(changeOverNote(c()).toStdString(),
              ("Đang chuyển bài: " + trackNames()[0] + " nhỏ dần, " + trackNames()[1] + " nhỏ dần").toStdString());
    EXPECT_EQ(model->displayDeck()->item, t[2]);
    EXPECT_EQ(stateBadge(model->displayDeck()).text.toStdString(), "ĐANG PHÁT");

    // Every deck fading: the newest is still shown, paused it reads so.
    c().fadeOutOrQuick();
    // Once the last deck fades there is no current deck, but the display deck is still the newest
    // one. Code that shows the title must therefore not rely on current().
    ASSERT_FALSE(c().current());
    EXPECT_EQ(model->displayDeck()->item, t[2]);
    model->displayDeck()->paused = true;
    const BadgeLook paused = stateBadge(model->displayDeck());
    EXPECT_EQ(paused.text.toStdString(), "TẠM DỪNG");
    EXPECT_TRUE(is(*paused.fill, &Theme::amber));
}

TEST_F(RulesTest, ButtonsAreDisabledWhereTheirActionWouldBeRefused)
{
    // Starting point: no deck, an empty queue and ducking off.
    StripButtonStates s = stripButtons(c());
    EXPECT_FALSE(s.prev || s.back || s.fwd || s.fade || s.stop || s.pause || s.loop || s.duck || s.stopAll);
    EXPECT_FALSE(s.next) << "nothing to play";
    // One queued track is enough for next, even with no deck playing.
    c().setQueue({t[0]});
    EXPECT_TRUE(stripButtons(c()).next);

    // 2 s into the range with one track in history: previous would only restart.
    PlayerRef d = play(0);
    // Positions count from the range's start inP, not from the start of the file. At 2 s previous
    // is off, at 3.1 s it is on, so the limit lies between the two.
    d->pos = d->inP + 2;
    EXPECT_FALSE(stripButtons(c()).prev);
    d->pos = d->inP + 3.1;
    EXPECT_TRUE(stripButtons(c()).prev);

    // Paused: "play" in the "on" tint.
    d->paused = true;
    s = stripButtons(c());
    EXPECT_TRUE(s.anyPaused);
    // The deck must play again, so that the fade below is what turns pause and loop off.
    d->paused = false;

    // All fading: a second fade press makes it quick; nothing to pause or loop.
    c().fadeOutOrQuick();
    // Decks still exist here but none is current, which is why fade and stop stay on while pause,
    // loop and back go off.
    s = stripButtons(c());
    EXPECT_TRUE(s.fade);
    EXPECT_TRUE(s.stop);
    EXPECT_FALSE(s.pause);
    EXPECT_FALSE(s.loop);
    EXPECT_FALSE(s.back);

    // Output lost: prev, next and pause are off; jumps and stop stay.
    c().stopNow();
    // The fading deck was stopped first, so the states below come from one playing deck and the
    // lost output alone.
    play(1);
    c().jackLost = true;
    s = stripButtons(c());
    EXPECT_FALSE(s.prev || s.next || s.pause);
    EXPECT_TRUE(s.back && s.fwd && s.stop);

    // Ducking on with no deck: MC can switch it off, the hold-to-stop can stop it.
    c().jackLost = false;
    // Stopping before toggling leaves ducking as the only thing active. With no deck and no
    // ducking, stopAll was off at the top of this test.
    c().stopNow();
    c().toggleDuck();
    s = stripButtons(c());
    EXPECT_TRUE(s.duck && s.duckOn && s.stopAll);
}

TEST(StripTexts, FadeSecondsReadTheOperatorsWay)
{
    // The length drops a zero decimal while the remaining time keeps one: 3.0 reads "3" and "3,0".
    // Both use a decimal comma, and the negative case expects the true minus sign, not a hyphen.
    const struct {
        double s;
        const char* length;
        const char* remain;
    } cases[] = {
        {3.0, "3", "3,0"}, {2.5, "2,5", "2,5"}, {8.0, "8", "8,0"}, {10.0, "10", "10,0"}, {-0.5, "−0,5", "−0,5"}};
    for (const auto& k : cases) {
        EXPECT_EQ(fadeLengthText(k.s).toStdString(), k.length) << k.s;
        EXPECT_EQ(fadeRemainText(k.s).toStdString(), k.remain) << k.s;
    }
}

TEST_F(RulesTest, ClockWarnsAndBlinksInTheLastSeconds)
{
    // Without a deck the clock shows a placeholder in a faint colour, and the badge has neither
    // text nor fill.
    EXPECT_EQ(time().clock.toStdString(), "--:--");
    EXPECT_TRUE(is(time().clockColor, &Theme::line2));
    EXPECT_TRUE(time().badge.text.isEmpty());
    EXPECT_FALSE(time().badge.fill);

    PlayerRef d = play(0);
    EXPECT_EQ(time().badge.text.toStdString(), "CÒN");
    d->warn = 10;
    // 8.4 s left reads 00:09: the clock rounds up. That is within the warning time of 10, so it is
    // amber, but not yet blinking.
    d->pos = d->outP - 8.4;
    EXPECT_EQ(time().clock.toStdString(), "00:09");
    EXPECT_TRUE(is(time().clockColor, &Theme::amberText));
    EXPECT_EQ(time().opacity, 1.0);

    // 4.2 s left rounds up to 00:05 and is already red.
    d->pos = d->outP - 4.2;
    EXPECT_EQ(time().clock.toStdString(), "00:05");
    EXPECT_TRUE(is(time().clockColor, &Theme::red));
    // 300 ms phases of the controller's clock: bright on even, dim on odd.
    nowMs = 3000;
    // 3000 and 3299 both give 10 when divided by 300, an even phase. 3300 gives 11, odd and dim,
    // and 3600 gives 12, bright again.
    EXPECT_EQ(time().opacity, 1.0);
    nowMs = 3299;
    EXPECT_EQ(time().opacity, 1.0);
    nowMs = 3300;
    EXPECT_EQ(time().opacity, 0.35);
    nowMs = 3600;
    EXPECT_EQ(time().opacity, 1.0);

    // A warning time of 3: red starts at 3 s left.
    d->warn = 3;
    // 3.5 s left lies outside the warning time, so the clock keeps the plain ink. Exactly 3.0 s
    // counts as inside.
    d->pos = d->outP - 3.5;
    EXPECT_TRUE(is(time().clockColor, &Theme::ink));
    d->pos = d->outP - 3.0;
    EXPECT_TRUE(is(time().clockColor, &Theme::red));

    // Looping or paused near the end: no warning at all.
    d->loop = true;
    // 3300 falls in a dim phase and 3 s are left, so a full opacity here shows that looping really
    // switches the blinking off.
    nowMs = 3300;
    EXPECT_TRUE(is(time().clockColor, &Theme::ink));
    EXPECT_EQ(time().opacity, 1.0);
    d->loop = false;
    d->paused = true;
    EXPECT_EQ(time().badge.text.toStdString(), "TẠM DỪNG · bấm P");
    // Paused is told by amber text, which is not the warning: the opacity stays at 1 in the same
    // dim phase.
    EXPECT_TRUE(is(time().clockColor, &Theme::amberText));
    EXPECT_EQ(time().opacity, 1.0);
    d->paused = false;

    // Duck on in the last seconds: blue, steady.
    c().toggleDuck();
    // The position would still give red and the time a dim phase, so ducking has to win over both.
    EXPECT_EQ(time().badge.text.toStdString(), "HẠ NHẠC −12 dB");
    EXPECT_TRUE(is(time().clockColor, &Theme::blueText));
    EXPECT_EQ(time().opacity, 1.0);
    // Switched off, the badge stays while the display eases down.
    c().toggleDuck();
    // duckVisual is set by hand to stand on either side of the limit: 0.03 still counts as ducked,
    // 0.02 no longer does.
    model->duckVisual = 0.03;
    EXPECT_EQ(time().state, TimeState::duck);
    model->duckVisual = 0.02;
    EXPECT_EQ(time().state, TimeState::none);
}

TEST_F(RulesTest, BadgeNamesFadeAndReplug)
{
    PlayerRef d = play(0);
    // The clock does not advance after the fade starts, so the badge shows the full length, 3,0.
    c().fadeLen = 3;
    c().fadeOutOrQuick();
    TimeLook look = time();
    EXPECT_EQ(look.state, TimeState::fading);
    EXPECT_EQ(look.badge.text.toStdString(), "TẮT DẦN 3,0 s");
    EXPECT_TRUE(look.cancelButton);

    // The fade is cancelled first, since a fading deck has a badge of its own. The pause from a
    // lost output is then set by hand: jackPaused marks its cause, paused the state.
    c().cancelFades();
    d->jackPaused = true;
    d->paused = true;
    c().jackLost = true;
    EXPECT_EQ(time().badge.text.toStdString(), "TẠM DỪNG · bấm P") << "the output still lost";
    // Only now that the output is back does the badge invite to play on; the deck itself has not
    // changed.
    c().jackLost = false;
    look = time();
    EXPECT_EQ(look.badge.text.toStdString(), "BẤM P PHÁT TIẾP");
    EXPECT_TRUE(is(*look.badge.fill, &Theme::green));
    EXPECT_FALSE(look.cancelButton);
}

TEST(StripTexts, TheEndLineKeepsTheKeyAndGivesUpTheTitle)
{
    uitest::app();
    const double base = 12.5;
    const QString title = QStringLiteral("Nắng ấm xa dần – bản phối dàn nhạc giao hưởng");
    // Measures in the size that the fit chose, not in the base size, so a line that was made
    // smaller is judged as it will be drawn.
    const auto width = [](const FittedLine& l) { return QFontMetricsF(uiFont(l.size, kBold)).horizontalAdvance(l.text); };
    // The title block's widths in the wide and the narrow layout.
    for (double w : {260.0, 190.0}) {
        SCOPED_TRACE(w);
        const FittedLine choose = fitEndLine(stripTexts::chooseTrack, base, w);
        EXPECT_LE(width(choose), w);
        EXPECT_TRUE(choose.text.endsWith(QStringLiteral("bấm GO (Space)"))) << choose.text.toStdString();
        EXPECT_TRUE(choose.text.startsWith(QStringLiteral("Chọn"))) << choose.text.toStdString();
        // Shrinking has a floor of 10; beyond that, text has to go.
        EXPECT_GE(choose.size, 10);
        // What to do and the key, whole; the start gives up whole words.
        EXPECT_TRUE(choose.text.endsWith(QStringLiteral(" rồi bấm GO (Space)"))) << choose.text.toStdString();
        // Takes the fixed ending off to look at what is left of the start. It is either whole or
        // cut with an ellipsis, and chopped(1) removes that ellipsis. The space added then demands
        // a word boundary: "Chọn một…" passes, because the full text goes on with a space, while
        // "Chọn mộ…" does not.
        const QString start = choose.text.chopped(stripTexts::chooseTrackKey.size());
        EXPECT_TRUE(start == QStringLiteral("Chọn một bài trong kho,")
                    || (start.endsWith(QStringLiteral("…"))
                        && stripTexts::chooseTrack.startsWith(start.chopped(1) + QLatin1Char(' '))))
            << choose.text.toStdString();

        const FittedLine go = fitEndLine(stripTexts::pressGo + title, base, w);
        EXPECT_LE(width(go), w);
        // The key whole; the title's two ends.
        EXPECT_TRUE(go.text.startsWith(stripTexts::pressGo + QStringLiteral("Nắng"))) << go.text.toStdString();
        // The title's last letters survive, so a cut has to fall inside the title and not at its
        // end.
        EXPECT_TRUE(go.text.endsWith(QStringLiteral("ởng"))) << go.text.toStdString();

        // The longest line, with text on both sides of the title; the words before it stay whole
        // and at least the title's first letter follows.
        const FittedLine autoNext = fitEndLine(stripTexts::endAuto + title + stripTexts::endAutoWraps, base, w);
        EXPECT_LE(width(autoNext), w);
        EXPECT_TRUE(autoNext.text.startsWith(stripTexts::endAuto + QStringLiteral("N"))) << autoNext.text.toStdString();
    }
    // Whatever fits stays as it is, in the strip's own size.
    const FittedLine shortLine = fitEndLine(stripTexts::pressGo + QStringLiteral("Ca"), base, 260);
    // Neither an ellipsis nor a smaller size may appear when there is room.
    EXPECT_EQ(shortLine.text, stripTexts::pressGo + QStringLiteral("Ca"));
    EXPECT_EQ(shortLine.size, 12.5);
}
