// The operator's commands on what sounds, measured on the rendered output:
// fades, quick fade, stop, stop-all, pause and resume, MC ducking, loop,
// previous track, replay of the last cut, seek, stop of one track, cancel.
#include "support/player_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using playrig::Rig;

// Gives one operator command at a time and checks it twice: the controller's state right after the
// call, and the sound once rig.run has rendered on. The ticks inside the run remove decks that
// have ended, so an empty player list after a fade is checked after a run. The ramp files hold
// their position divided by 100, B's with 0.5 added, so a sample at full level times 100 gives
// seconds into A, or 50 more into B. Tests that need a steady level or two separate channels make
// flat or stereo files instead.
struct Stops : ::testing::Test {
    Rig rig{"stops"};
    PlayerController& pc = *rig.pc;
    TrackRef a = Rig::track(rig.ramp("a.wav", 12, 0.0f), "A", 12);
    TrackRef b = Rig::track(rig.ramp("b.wav", 12, 0.5f), "B", 12);
    // Level is silent once below this (the ramp files are at least 0.005 after 0.5 s).
    static constexpr float kSilent = 1e-6f;
};

TEST_F(Stops, EscFadesOverTheFadeLengthThenQuickensEachTimeItIsPressedAgain)
{
    pc.play(a, false);
    rig.run(1);
    const double t0 = rig.t();
    pc.fadeOutOrQuick();
    ASSERT_TRUE(pc.lastCut);
    EXPECT_NEAR(pc.lastCut->pos, 1.0, 0.04);
    EXPECT_EQ(pc.players[0]->fade, FadeReason::user);
    EXPECT_EQ(pc.fadingPlayers().size(), 1u);
    rig.run(1.5);
    // A was 1 s in when the fade began, so 1 s later the unfaded sample would be 0.02; the
    // quotient is the gain of the fade alone, which takes 3 s by default.
    const double mid = std::fabs(rig.at(t0 + 1.0)) / (0.01 + 0.01); // level against the unfaded ramp at 2 s
    EXPECT_GT(mid, 0.05);
    EXPECT_LT(mid, 0.95);
    const double t1 = rig.t();
    pc.fadeOutOrQuick(); // second Esc: half a second from now
    EXPECT_EQ(rig.lastToast(), "Tắt nhanh trong nửa giây. Muốn giữ lại nhạc: bấm HỦY trên đồng hồ");
    EXPECT_EQ(rig.toasts.back().kind, ToastKind::warn);
    rig.run(0.3);
    EXPECT_GT(std::fabs(rig.at(t1 + 0.2)), kSilent);
    const double t2 = rig.t();
    pc.fadeOutOrQuick(); // third Esc: half a second again from this moment
    rig.run(0.1);
    // Half a second less the 0.1 s just run; had the second press's fade gone on, 0.1 would be
    // left.
    EXPECT_NEAR(pc.players[0]->fadeRemain, 0.4, 0.04) << "the third press restarted the half second";
    rig.run(0.7);
    // t2 + 0.25 is t1 + 0.55, just after the time at which the second press alone would have ended
    // the sound.
    EXPECT_GT(std::fabs(rig.at(t2 + 0.25)), 0.f) << "still sounding after the second press's half second";
    EXPECT_EQ(rig.at(t2 + 0.52), 0.f);
    EXPECT_TRUE(pc.players.empty()) << "the tick removed the faded deck";
    EXPECT_EQ(rig.voicesInUse(), int(pc.prepared().size()));
}

// A fade of 0.05 s is stretched to 0.1: there is sound at 0.06 and silence at 0.11.
TEST_F(Stops, AVeryShortFadeLengthStillFadesOverATenth)
{
    pc.fadeLen = 0.05;
    pc.play(a, false);
    rig.run(1);
    const double t0 = rig.t();
    pc.fadeOutOrQuick();
    rig.run(0.3);
    EXPECT_GT(std::fabs(rig.at(t0 + 0.06)), kSilent);
    EXPECT_LT(std::fabs(rig.at(t0 + 0.11)), kSilent);
}

TEST_F(Stops, EscWithOnlyAReplacedDeckFadingTouchesNothing)
{
    pc.xfade = 3;
    pc.play(a, false);
    pc.play(b, false);
    pc.fadeOutOrQuick(); // fades B, the newest unfaded deck
    const int changes = rig.changes;
    const size_t toasts = rig.toasts.size();
    pc.fadeOutOrQuick(); // B's fade quickens, A's replacement fade is left alone
    EXPECT_EQ(pc.players[0]->fade, FadeReason::replace);
    // Nothing has been rendered since the crossfade began, so an untouched fade still has its full
    // 3 s.
    EXPECT_DOUBLE_EQ(pc.players[0]->fadeRemain, 3);
    EXPECT_DOUBLE_EQ(pc.players[1]->fadeRemain, 0.5);
    // Quickening a fade shows a toast but does not report a change.
    EXPECT_EQ(rig.changes, changes);
    EXPECT_EQ(rig.toasts.size(), toasts + 1);

    Rig other("stops2");
    other.pc->xfade = 3;
    other.pc->play(Rig::track(other.ramp("x.wav", 5), "X", 5), false);
    other.pc->play(Rig::track(other.ramp("y.wav", 5), "Y", 5), false);
    // Taking the newer deck out by hand leaves a replaced one alone, a state in which Esc has
    // nothing to fade.
    other.pc->removeDeck(other.pc->players[1], RemoveReason::stopped);
    const int before = other.changes;
    other.pc->fadeOutOrQuick();
    EXPECT_EQ(other.pc->players[0]->fade, FadeReason::replace);
    EXPECT_EQ(other.changes, before + 1) << "onChanged only";
}

TEST_F(Stops, StopNowSilencesAtOnceAndKeepsWhereTheOperatorsFadeBegan)
{
    pc.play(a, false);
    rig.run(1);
    pc.fadeOutOrQuick();
    const double fadeBegan = pc.lastCut->pos;
    rig.run(1);
    const double t0 = rig.t();
    pc.stopNow();
    rig.run(0.2);
    EXPECT_TRUE(pc.players.empty());
    EXPECT_LT(std::fabs(rig.at(t0 + 0.01)), kSilent);
    // The stop comes 1 s into the fade, yet the cut keeps the position where the fade began, so a
    // replay returns to where the music was last at full level.
    EXPECT_DOUBLE_EQ(pc.lastCut->pos, fadeBegan);
    EXPECT_TRUE(pc.draining().empty()) << "the killed voice was released";
    EXPECT_EQ(rig.voicesInUse(), int(pc.prepared().size()));
}

TEST_F(Stops, StopAllDuringACrossfadeKillsBothPadsAndDuckingAndCutsTheNewer)
{
    pc.xfade = 2;
    auto pad = pc.fx[0];
    pad->filePath = QString::fromStdString(rig.flat("pad.wav", 5, 0.1f));
    double dur = 0;
    pc.setPadClip(0, engine_clip_load(rig.e(), pad->filePath->toUtf8().constData(), &dur, 600));
    ASSERT_NE(pad->sample, nullptr);
    pc.play(a, false);
    rig.run(1);
    pc.play(b, false);
    pc.playFx(0);
    pc.toggleDuck();
    rig.run(0.5);
    const double t0 = rig.t();
    pc.panic();
    EXPECT_EQ(rig.panics, 1);
    EXPECT_TRUE(pc.players.empty());
    // Both decks are killed, but there is only one last cut, and it goes to the newer track.
    EXPECT_EQ(pc.lastCut->item, b);
    EXPECT_FALSE(pad->isPlaying());
    EXPECT_FALSE(pc.duckOn);
    EXPECT_EQ(rig.lastToast(), "ĐÃ DỪNG TẤT CẢ. Bấm ⌫ để phát lại bài vừa tắt");
    // Stop-all also ends the pads, but must not add their own message to its toast.
    EXPECT_FALSE(rig.toasted("Đã tắt mọi hiệu ứng"));
    rig.run(0.2);
    // The first 10 ms are left out, as the check asks for silence only from there on.
    EXPECT_LT(rig.level(t0 + 0.01, t0 + 0.2), kSilent);
    EXPECT_EQ(rig.voicesInUse(), int(pc.prepared().size()));
    pc.releasePadClip(0);
}

TEST_F(Stops, PausePausesTheNewestDeckAndResumeGoesOnFromThere)
{
    pc.play(a, false);
    rig.run(1);
    const double t0 = rig.t();
    pc.togglePause();
    EXPECT_TRUE(pc.players[0]->paused);
    rig.run(1);
    EXPECT_LT(rig.level(t0 + 0.02, t0 + 1), kSilent);
    const double t1 = rig.t();
    pc.togglePause();
    rig.run(0.5);
    // A paused at 1 s, so 0.1 s after the resume the sample is 0.011; had the file run on during
    // the pause, it would be near 0.021.
    EXPECT_NEAR(rig.at(t1 + 0.1) * 100, 1.1, 0.02) << "the file went on from where it paused";
    EXPECT_FALSE(pc.players[0]->paused);
}

TEST_F(Stops, ResumeAfterAnOutputLossRisesOverTwoSecondsOnEveryPausedDeck)
{
    TrackRef f = Rig::track(rig.stereo("f.wav", 20, 0.1f, 0), "F", 20);
    TrackRef g = Rig::track(rig.stereo("g.wav", 20, 0, 0.1f), "G", 20);
    // What the output handling does on a loss.
    auto lose = [&] {
        for (auto& d : pc.players) {
            // togglePause lifts both flags; jackPaused marks a pause made by the loss, whose
            // resume rises slowly.
            d->paused = d->jackPaused = true;
            engine_voice_pause(rig.e(), d->voice);
        }
        rig.run(0.2);
    };
    pc.play(f, false);
    rig.run(0.2);
    lose();
    double t0 = rig.t();
    pc.togglePause();
    rig.run(2.2);
    // Halfway through the 2 s rise the level must lie clearly between silence and the full 0.1.
    EXPECT_GT(rig.at(t0 + 1.0), 0.02);
    EXPECT_LT(rig.at(t0 + 1.0), 0.09);
    EXPECT_NEAR(rig.at(t0 + 2.02), 0.1, 1e-3);

    // The 5 s crossfade keeps F alive through the loss. An ordinary pause passes over a fading
    // deck, but this resume has to bring back both.
    pc.xfade = 5;
    pc.play(g, false); // two decks: F fading out, G fading in
    rig.run(0.5);
    lose();
    t0 = rig.t();
    pc.togglePause();
    for (auto& d : pc.players)
        EXPECT_FALSE(d->paused || d->jackPaused);
    rig.run(0.5);
    EXPECT_GT(rig.at(t0 + 0.4, 0), 0.f);
    EXPECT_GT(rig.at(t0 + 0.4, 1), 0.f);
}

TEST_F(Stops, PauseRefusedWhileTheOutputIsLostAndIgnoresFadingDecks)
{
    pc.play(a, false);
    pc.jackLost = true;
    pc.togglePause();
    EXPECT_EQ(rig.lastToast(), "Chưa có Output: cắm lại dây jack trước đã");
    EXPECT_FALSE(pc.players[0]->paused);
    pc.jackLost = false;
    pc.fadeOutOrQuick();
    const int changes = rig.changes;
    // The only deck is fading, so there is nothing to pause; the call still reports one change.
    pc.togglePause();
    EXPECT_FALSE(pc.players[0]->paused);
    EXPECT_EQ(rig.changes, changes + 1);
}

TEST_F(Stops, DuckingLowersTheMusicByTwelveAndLeavesThePads)
{
    TrackRef m = Rig::track(rig.stereo("m.wav", 5, 0.1f, 0), "M", 5);
    auto pad = pc.fx[2];
    pad->filePath = QString::fromStdString(rig.stereo("p.wav", 5, 0, 0.1f));
    double dur = 0;
    pc.setPadClip(2, engine_clip_load(rig.e(), pad->filePath->toUtf8().constData(), &dur, 600));
    pc.play(m, false);
    pc.playFx(2);
    rig.run(0.3);
    pc.toggleDuck();
    EXPECT_TRUE(pc.duckOn);
    rig.run(1);
    const double t = rig.t() - 0.2;
    // A drop of 12 dB takes 0.1 to about 0.025.
    EXPECT_NEAR(20 * std::log10(rig.at(t, 0) / 0.1), -12, 0.05);
    EXPECT_NEAR(rig.at(t, 1), 0.1, 1e-4) << "the pads' bus is not ducked";
    pc.toggleDuck();
    // Giving back 12 dB at 8 dB/s takes 1.5 s, so the sample read 1.8 s after the switch is at
    // full level again.
    rig.run(2); // the duck releases at 8 dB/s
    EXPECT_NEAR(rig.at(rig.t() - 0.2, 0), 0.1, 1e-4);
    pc.releasePadClip(2);
}

TEST_F(Stops, LoopRepeatsTheRangeUntilSwitchedOff)
{
    pc.toggleLoop();
    EXPECT_EQ(rig.lastToast(), "Chỉ bật lặp được khi đang phát một bài");
    a->inP = 1;
    a->outP = 2;
    pc.play(a, false);
    pc.toggleLoop(); // never set: switches on
    EXPECT_EQ(pc.players[0]->loop, true);
    EXPECT_EQ(rig.lastToast(), "LẶP: hết đoạn quay lại từ đầu, không tự dừng. Bấm L lần nữa để tắt");
    const double t0 = rig.t();
    rig.run(2.6);
    // 2.5 s cover the 1 s range twice and half of it again, which puts the file at 1.5 s.
    EXPECT_NEAR(rig.at(t0 + 2.5) * 100, 1.5, 0.02) << "third pass through 1..2 s";
    ASSERT_EQ(pc.players.size(), 1u);
    pc.toggleLoop();
    EXPECT_EQ(rig.lastToast(), "Đã tắt lặp: hết bài sẽ dừng");
    // The loop goes off 2.6 s in, at 1.6 s of the file, so the out point at 2 comes 0.4 s later.
    rig.run(1.2);
    EXPECT_TRUE(pc.players.empty()) << "without loop it ends at its out point";
}

TEST_F(Stops, PreviousRestartsAfterThreeSecondsElseGoesToThePreviousTrack)
{
    pc.setQueue({a, b});
    pc.go(false);
    rig.run(3.5);
    const double t0 = rig.t();
    pc.previousOrRestart(); // 3.5 s in: back to the start, lock ignored
    EXPECT_EQ(rig.lastToast(), "Về đầu bài. Nhầm thì bấm nút ↶ để về chỗ cũ");
    EXPECT_NEAR(pc.lastCut->pos, 3.5, 0.04);
    rig.run(0.2);
    EXPECT_NEAR(rig.at(t0 + 0.1) * 100, 0.1, 0.02);

    rig.wait(1000);
    pc.go(false); // B
    EXPECT_EQ(pc.history, (std::vector<TrackRef>{a, b}));
    pc.previousOrRestart(); // within the lock: nothing at all
    EXPECT_EQ(pc.players.back()->item, b);
    rig.wait(1000);
    // Set by hand with no tick after it, so the position is exactly 3 s; the restart needs more
    // than that.
    pc.players.back()->pos = pc.players.back()->inP + 3.0; // exactly 3 s: not a restart
    pc.previousOrRestart();
    EXPECT_EQ(pc.players.back()->item, a);
    // Going back removes B's entry and reuses A's, so pressing again would not bounce between the
    // two.
    EXPECT_EQ(pc.history, std::vector<TrackRef>{a}) << "A is not added again";
    EXPECT_EQ(pc.nextInQueue(), b) << "B comes next again";
    // Going back to a track sets the GO lock anew, 1000 ms from now.
    EXPECT_DOUBLE_EQ(pc.goLock(), rig.clockMs + 1000);
}

TEST_F(Stops, PreviousWithoutHistorySaysSo)
{
    pc.play(a, false);
    rig.wait(1000);
    // The playing track is not its own predecessor; the second part checks a history with no entry
    // at all.
    pc.previousOrRestart();
    EXPECT_EQ(rig.lastToast(), "Chưa có bài trước");
    pc.stopNow();
    pc.history.clear();
    pc.previousOrRestart();
    EXPECT_EQ(rig.lastToast(), "Chưa có bài trước");
}

TEST_F(Stops, ReplayBringsTheCutTrackBackWhereItWasCut)
{
    pc.replayLastCut();
    EXPECT_EQ(rig.lastToast(), "Chưa có bài nào vừa bị tắt");
    a->inP = 2;
    pc.play(a, false);
    rig.run(3); // cut at 5 s of the file
    pc.panic();
    pc.play(b, false);
    rig.run(0.5);
    pc.lastCut = CutInfo{a, 5.0, std::nullopt}; // B's start cut nothing; the stop-all cut A
    const double t0 = rig.t();
    pc.replayLastCut();
    // The toast counts from the in point, 5 - 2 = 3 s, while the cut itself holds the file
    // position.
    EXPECT_EQ(rig.lastToast(), "Phát lại “A” từ 00:03, lên dần 1 giây");
    EXPECT_EQ(pc.players[0]->fade, FadeReason::replace) << "the other deck fades over 1 s";
    // The replay cuts B in its turn, so another Backspace would bring B back.
    EXPECT_EQ(pc.lastCut->item, b);
    rig.run(1.3);
    EXPECT_GT(rig.at(t0 + 0.01), 0.45) << "B fades rather than stops";
    // 5 s plus the 1.1 s played since gives 6.1; a remainder of B would push the sum up.
    EXPECT_NEAR(rig.at(t0 + 1.1) * 100, 6.1, 0.03) << "from 5 s of the file, at full level after 1 s";
    EXPECT_EQ(pc.players.size(), 1u);
    EXPECT_EQ(pc.history.back(), a);
}

TEST_F(Stops, ReplayOfAMissingFileKeepsTheCut)
{
    TrackRef gone = Rig::track(rig.dir + "/gone.wav", "G", 10);
    pc.lastCut = CutInfo{gone, 3, std::nullopt};
    pc.replayLastCut();
    EXPECT_EQ(rig.lastToast(), "“G” thiếu file nên chưa phát được");
    EXPECT_TRUE(pc.lastCut);
    // Unlike a refused GO, a refused replay does not flag the track.
    EXPECT_FALSE(gone->missing);
}

// A session restored at the start holds the last cut: Backspace while the
// output still opens waits for it as a GO does, and once its second has run
// out it must not leave a deck that sounds once the output has opened.
TEST_F(Stops, ReplayIsRefusedWhileTheOutputOpensAndNeverSoundsLater)
{
    pc.lastCut = CutInfo{a, 3, std::nullopt};
    pc.setOutputOpening(true);
    pc.replayLastCut();
    EXPECT_TRUE(pc.players.empty());
    // Longer than the one second a replay waits for the output, so the refusal has been given by
    // now.
    rig.run(1.1);
    EXPECT_EQ(rig.lastToast(), "Output chưa mở xong nên chưa phát. Bấm lại khi Output đã mở");
    EXPECT_TRUE(pc.lastCut) << "the cut is kept to replay once the output is open";
    pc.setOutputOpening(false);
    rig.run(0.5);
    EXPECT_TRUE(pc.players.empty()) << "a refused replay is not kept for later";
    pc.replayLastCut();
    EXPECT_EQ(pc.players.size(), 1u);
}

TEST_F(Stops, SeekStaysInsideTheRange)
{
    a->inP = 2;
    a->outP = 8;
    pc.play(a, false);
    rig.run(0.5);
    const PlayerRef d = pc.players[0];
    struct {
        // Inside 2..8, 1 is raised to the in point and 9 lowered to half a second before the out
        // point, so that a seek cannot end the track at once.
        double to, expect;
    } cases[] = {{1, 2}, {9, 7.5}, {5, 5}};
    for (auto& c : cases) {
        const double t0 = rig.t();
        pc.seek(d, false, c.to);
        // The position is right straight after the call, before a tick has read it from the
        // engine.
        EXPECT_DOUBLE_EQ(d->pos, c.expect);
        rig.run(0.2);
        EXPECT_NEAR(rig.at(t0 + 0.1) * 100, c.expect + 0.1, 0.02) << c.to;
    }
}

TEST_F(Stops, StopTrackRefusesAYoungDeckAndIgnoresFadingOnes)
{
    pc.play(a, false);
    rig.run(0.4);
    // After 0.4 s the deck is too young and the call returns false; after 1.1 s it is stopped.
    EXPECT_FALSE(pc.stopTrack(a));
    EXPECT_EQ(pc.players.size(), 1u);
    rig.run(0.7);
    EXPECT_TRUE(pc.stopTrack(a));
    EXPECT_TRUE(pc.players.empty());
    EXPECT_EQ(rig.lastToast(), "Đã dừng “A”. Bấm ⌫ để phát lại từ chỗ vừa dừng");
    pc.play(b, false);
    pc.fadeOutOrQuick();
    // True does not mean that a deck was stopped: a track that is only fading also gives true, and
    // its deck stays to finish the fade.
    EXPECT_TRUE(pc.stopTrack(b));
    EXPECT_EQ(pc.players.size(), 1u);
}

TEST_F(Stops, CancelBringsAFadingDeckBackUp)
{
    TrackRef f = Rig::track(rig.flat("f.wav", 10, 0.1f), "F", 10);
    pc.play(f, false);
    rig.run(0.5);
    pc.fadeOutOrQuick();
    rig.run(1.5);
    const double t0 = rig.t();
    pc.cancelFades();
    EXPECT_FALSE(pc.lastCut) << "the cut was this track's fade";
    EXPECT_EQ(pc.players[0]->fade, FadeReason::none);
    EXPECT_EQ(rig.lastToast(), "Đã hủy tắt dần, nhạc lên lại");
    rig.run(3);
    // The level climbs back rather than jumping: not yet full after 0.2 s, full by 0.6.
    EXPECT_LT(rig.at(t0 + 0.2), 0.099);
    EXPECT_NEAR(rig.at(t0 + 0.6), 0.1, 1e-3);
    // The cancelled fade had 1.5 s to go, so this sample lies well after the point where it would
    // have reached silence.
    EXPECT_NEAR(rig.at(t0 + 2.9), 0.1, 1e-3) << "the fade does not come back";
}

} // namespace
