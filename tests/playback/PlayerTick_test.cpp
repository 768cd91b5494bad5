// The tick: automatic advance through the engine's segue, its adoption as a
// deck, the voices opened ahead of time and the armed segue following the
// situation, and the ends of decks, measured on the rendered output.
#include "support/player_rig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using playrig::kRate;
using playrig::Rig;

// Follows the automatic change from one track to the next. A tick opens the next track's voice
// ahead of time and arms a segue on the current deck; the engine starts that voice by itself while
// rendering, and a later tick adopts it as a deck and drops the one that ended. Tests go forward
// with rig.run, which ticks as it renders, or render a block by hand to look between the engine's
// start and the adoption. Changes to loop, queue or in point take effect at a tick, so the tests
// run or tick before they check them.
struct Tick : ::testing::Test {
    Rig rig{"tick"};
    PlayerController& pc = *rig.pc;
    // A on the left channel, B on the right: each deck is heard apart.
    TrackRef a = Rig::track(rig.stereo("a.wav", 8, 0.2f, 0), "A", 8);
    TrackRef b = Rig::track(rig.stereo("b.wav", 8, 0, 0.2f), "B", 8);
    // C shares the right channel with B, so tests that use both tell them apart by item and not by
    // level.
    TrackRef c = Rig::track(rig.stereo("c.wav", 8, 0, 0.2f), "C", 8);
};

// One range of A with the crossfade and the expected start of B, in seconds after GO: the end less
// the crossfade, or the middle of the range if that is later.
struct SegueCase {
    double outP, xfade, expectAt;
    // GoogleTest finds this by argument lookup and prints it for a failing case.
    friend void PrintTo(const SegueCase& k, std::ostream* os)
    {
        *os << "range 0.." << k.outP << " s, crossfade " << k.xfade << " s";
    }
};
// Tick already derives from testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
struct SegueTime : Tick, ::testing::WithParamInterface<SegueCase> {};

TEST_P(SegueTime, NextTrackStartsAtTheEndLessTheCrossfadeButNotBeforeTheMiddle)
{
    const SegueCase& k = GetParam();
    a->outP = k.outP;
    pc.xfade = k.xfade;
    // With the queue looping, A could return within the run: in the 2 s case B starts at 1 s and,
    // with a crossfade of 5 s, would reach its own segue 4 s later, before the 6.5 s are over.
    pc.loopQueue = false;
    pc.setQueue({a, b});
    rig.run(0.1);
    const double t0 = rig.t();
    pc.go(false);
    rig.run(std::max(k.outP, k.expectAt + k.xfade) + 0.5);
    // The tolerance is one and a half frames, so a start rounded to a block or a tick would fail.
    EXPECT_NEAR(rig.firstSound(t0, 0, 1), t0 + k.expectAt, 1.5 / kRate);
    if (k.xfade > 0) {
        EXPECT_GT(rig.at(t0 + k.expectAt + 0.3 * (k.outP - k.expectAt), 0), 0.01) << "A fades out over the crossfade";
        // B rises over the whole crossfade, even where the range cut it short.
        EXPECT_NEAR(rig.at(t0 + k.expectAt + k.xfade + 0.01, 1), 0.2, 1e-3);
        EXPECT_LT(rig.at(t0 + k.expectAt + k.xfade * 0.5, 1), 0.19);
    }
    EXPECT_EQ(rig.at(t0 + k.outP + 0.01, 0), 0.f);
    ASSERT_EQ(pc.players.size(), 1u) << "the old deck left after its voice ended";
    EXPECT_EQ(pc.players[0]->item, b);
}

// 6 - 0 gives 6 and 6 - 2 gives 4, while 2 - 5 is negative, so the middle, 1, applies.
INSTANTIATE_TEST_SUITE_P(Ranges, SegueTime,
                         ::testing::Values(SegueCase{6, 0, 6}, SegueCase{6, 2, 4}, SegueCase{2, 5, 1}));

// The ramp files rise by 0.01 a second, Y's from 0.5, so a sample's value tells which file and
// which position it comes from.
TEST_F(Tick, WithoutCrossfadeTheJoinIsSampleExact)
{
    TrackRef x = Rig::track(rig.ramp("x.wav", 5, 0.0f), "X", 5);
    TrackRef y = Rig::track(rig.ramp("y.wav", 5, 0.5f), "Y", 5);
    x->outP = 3;
    y->inP = 1;
    pc.setQueue({x, y});
    rig.run(0.1);
    const double t0 = rig.t();
    pc.go(false);
    rig.run(3.3);
    const long first = std::lround((t0 + 3.0) * kRate);
    int joins = 0;
    for (long i = first - 200; i < first + 200; ++i) {
        const float p = rig.at(double(i) / kRate), n = rig.at(double(i + 1) / kRate);
        // X ends near 0.03 and Y enters at 0.51, so a jump across 0.3 is the join. Elsewhere two
        // neighbouring frames must differ by exactly one frame's rise, which a gap, a repeat or an
        // overlap would break.
        if (n > 0.3f && p < 0.3f) {
            ++joins;
            EXPECT_NEAR(p, (3.0 - 1.0 / kRate) / 100, 1e-6) << "X's last frame";
            EXPECT_NEAR(n, 0.5 + 0.01, 1e-6) << "Y's first frame, at its in point, right after";
        } else {
            EXPECT_NEAR(n - p, 1e-2 / kRate, 1e-6) << "frame " << i;
        }
    }
    EXPECT_EQ(joins, 1);
}

TEST_F(Tick, TheNextTickAdoptsTheStartedTrackAndTheOneAfterDropsTheOldDeck)
{
    a->outP = 2;
    pc.setQueue({a, b, c});
    pc.go(false);
    // Render up to just past the segue, without ticking, then tick step by step.
    rig.run(1.9);
    const PlayerRef old = pc.players[0];
    EXPECT_TRUE(pc.armed());
    std::vector<float> block(2 * 9600);
    engine_wait_idle(rig.e(), playrig::kWaitMs);
    // A stands at 1.9 s and ends at 2, so this one block holds both its end and B's start.
    engine_render_offline(rig.e(), block.data(), 9600); // 0.2 s: A ends, B starts
    const int64_t before = QDateTime::currentMSecsSinceEpoch();
    pc.tick();
    ASSERT_EQ(pc.players.size(), 1u) << "A's voice ended in the same block: adopted B, dropped A";
    EXPECT_EQ(pc.players[0]->item, b);
    EXPECT_EQ(pc.queueAt, b);
    EXPECT_EQ(pc.history, (std::vector<TrackRef>{a, b}));
    // The stamp is wall-clock milliseconds, so it shows that the adoption by this tick marked B as
    // played.
    EXPECT_GE(b->lastPlayed, before);
    EXPECT_TRUE(old->autoFired);
    EXPECT_EQ(old->fade, FadeReason::none) << "no crossfade: the old deck is not marked replaced";
    pc.tick();
    EXPECT_EQ(pc.prepared().size(), 1u);
    EXPECT_EQ(pc.prepared()[0].track, c);
    EXPECT_TRUE(pc.armed()) << "C is armed on B";
}

TEST_F(Tick, CrossfadedOldDeckIsReplacedAndCutAndNotTheTargetOfCommands)
{
    a->outP = 3;
    pc.xfade = 2;
    pc.setQueue({a, b});
    pc.go(false);
    rig.run(1.2); // the segue fires at 1.5 s (middle of the range)
    // 1.7 s in, the crossfade that began at 1.5 is under way, so both decks are still there.
    rig.run(0.5);
    ASSERT_EQ(pc.players.size(), 2u);
    EXPECT_EQ(pc.players[0]->fade, FadeReason::replace);
    EXPECT_TRUE(pc.players[0]->autoFired);
    // An automatic crossfade records the outgoing track as the last cut, as a manual one does.
    EXPECT_EQ(pc.lastCut->item, a);
    EXPECT_EQ(pc.current(), pc.players[1]);
    pc.togglePause();
    EXPECT_FALSE(pc.players[0]->paused);
    EXPECT_TRUE(pc.players[1]->paused);
}

TEST_F(Tick, ALoopingDeckNeverSeguesAndLoopOffArmsAgain)
{
    a->outP = 1;
    pc.setQueue({a, b});
    pc.go(false);
    rig.run(0.1);
    EXPECT_TRUE(pc.armed());
    pc.toggleLoop();
    rig.run(0.1);
    EXPECT_FALSE(pc.armed());
    // Two more seconds take A past its 1 s end at least twice, so a segue left in the engine would
    // have fired.
    rig.run(2);
    EXPECT_EQ(pc.players.size(), 1u);
    EXPECT_EQ(rig.level(rig.t() - 1, rig.t(), 1), 0.0) << "B never started";
    pc.toggleLoop();
    rig.run(0.1);
    EXPECT_TRUE(pc.armed());
}

TEST_F(Tick, AutoQueueOffWithdrawsTheSegueButKeepsTheVoiceReady)
{
    a->outP = 1;
    pc.setQueue({a, b});
    pc.go(false);
    rig.run(0.1);
    pc.autoQueue = false;
    rig.run(0.1);
    EXPECT_FALSE(pc.armed());
    ASSERT_EQ(pc.prepared().size(), 1u);
    rig.run(1.2);
    EXPECT_TRUE(pc.players.empty()) << "A ended and nothing followed";
    EXPECT_EQ(pc.prepared().size(), 1u);
    rig.wait(1000);
    // The same handle on the new deck proves that GO took the waiting voice instead of opening
    // another.
    const engine_voice_handle ready = pc.prepared()[0].voice;
    pc.go(false);
    EXPECT_EQ(pc.players[0]->voice, ready);
}

TEST_F(Tick, ANextChoiceIsPreparedButTheSegueGoesToTheQueue)
{
    a->outP = 1;
    pc.setQueue({a, b});
    pc.go(false);
    pc.setPick(c);
    rig.run(0.1);
    EXPECT_EQ(pc.prepared().size(), 2u);
    rig.run(1.2);
    ASSERT_EQ(pc.players.size(), 1u);
    EXPECT_EQ(pc.players[0]->item, b);
    EXPECT_EQ(pc.pick, c);
}

TEST_F(Tick, EditingTheNextTracksInPointReplacesItsPreparedVoice)
{
    TrackRef y = Rig::track(rig.ramp("y.wav", 5, 0.5f), "Y", 5);
    a->outP = 2;
    pc.setQueue({a, y});
    pc.go(false);
    rig.run(0.1);
    ASSERT_TRUE(pc.armed());
    const engine_voice_handle stale = pc.prepared()[0].voice;
    // The prepared voice was opened for the old in point; unless the tick replaces it and arms the
    // new one, the segue would start Y at 0.
    y->inP = 2;
    pc.tick();
    ASSERT_EQ(pc.prepared().size(), 1u);
    EXPECT_NE(pc.prepared()[0].voice, stale);
    EXPECT_NE(pc.armed()->next, stale);
    const double t0 = rig.t();
    rig.run(2.3);
    // A has 1.9 s left at t0, so 0.2 s of Y have played at t0 + 2.1: position 2.2, a sample of
    // 0.522.
    EXPECT_NEAR(rig.at(t0 + 2.1) * 100, 50 + 2.2, 0.05) << "Y from its new in point";
    // The engine's count must match what the controller lists, or the stale voice has leaked.
    EXPECT_EQ(rig.voicesInUse(), int(pc.players.size() + pc.prepared().size() + pc.draining().size()));
}

TEST_F(Tick, ATrackWithoutKnownLengthTakesItFromTheEngineBeforeArming)
{
    a->dur = 0;
    pc.setQueue({a, b});
    pc.go(false);
    EXPECT_DOUBLE_EQ(pc.players[0]->outP, 0);
    // The end is still unknown and stands at 0, so there is no time to arm; the ticks in the run
    // below fill it in first.
    pc.armSegue();
    EXPECT_FALSE(pc.armed());
    rig.run(0.2);
    EXPECT_NEAR(pc.players[0]->outP, 8, 1e-6);
    EXPECT_TRUE(pc.armed());
    EXPECT_DOUBLE_EQ(pc.armed()->at, 8);
}

TEST_F(Tick, ADeckWithoutAVoiceLeavesSilently)
{
    std::vector<engine_voice_handle> held;
    const QByteArray p = b->filePath.toUtf8();
    engine_voice_options o{};
    o.start_s = -1;
    // Takes voices until the engine returns 0, so that the play below finds none free and its deck
    // gets handle 0.
    for (engine_voice_handle v; (v = engine_voice_create(rig.e(), p.constData(), &o)) != 0;)
        held.push_back(v);
    EXPECT_EQ(held.size(), size_t(ENGINE_MAX_VOICES));
    pc.play(a, false);
    EXPECT_EQ(pc.players[0]->voice, 0);
    const size_t toasts = rig.toasts.size();
    rig.run(0.1);
    EXPECT_TRUE(pc.players.empty());
    EXPECT_EQ(rig.toasts.size(), toasts);
    for (auto v : held)
        engine_voice_release(rig.e(), v);
}

TEST_F(Tick, APreparedVoiceThatCannotOpenFlagsTheTrackAndIsSkipped)
{
    const std::string junk = rig.dir + "/junk.wav";
    std::ofstream(junk) << "not audio at all";
    TrackRef j = Rig::track(junk, "J", 8);
    a->outP = 2;
    pc.setQueue({a, j, b});
    pc.go(false);
    // The failure shows only after some ticks, so this polls for up to 1 s, which still leaves
    // time to arm B before A ends at 2 s.
    for (int i = 0; i < 30 && !j->unreadable; ++i)
        rig.run(1.0 / 30);
    EXPECT_TRUE(j->unreadable) << "the file is there";
    EXPECT_FALSE(j->missing);
    rig.run(0.1);
    EXPECT_EQ(pc.nextInQueue(), b);
    ASSERT_EQ(pc.prepared().size(), 1u);
    EXPECT_EQ(pc.prepared()[0].track, b);
    EXPECT_EQ(pc.armed()->next, pc.prepared()[0].voice);
    rig.run(2);
    EXPECT_EQ(pc.players.back()->item, b);
}

// The engine starts the next track on its own; a stop that comes before the
// tick has adopted it must silence it as well.
TEST_F(Tick, AStopBetweenTheSegueAndItsAdoptionSilencesTheStartedTrack)
{
    using Stop = std::function<void(PlayerController&, const TrackRef& other)>;
    // Z plays on the left, so whatever is heard on the right after a stop is Y.
    struct {
        const char* what;
        Stop stop;
    } cases[] = {
        {"stop-all", [](PlayerController& p, const TrackRef&) { p.panic(); }},
        {"stop now", [](PlayerController& p, const TrackRef&) { p.stopNow(); }},
        {"GO on another track", [](PlayerController& p, const TrackRef& other) { p.play(other, false); }},
    };
    // Each case needs its own rig, since the stop must fall in the gap between the engine's start
    // of Y and the tick.
    for (auto& k : cases) {
        Rig r("tickstop");
        TrackRef x = Rig::track(r.stereo("x.wav", 4, 0.2f, 0), "X", 4);
        TrackRef y = Rig::track(r.stereo("y.wav", 4, 0, 0.2f), "Y", 4);
        TrackRef z = Rig::track(r.stereo("z.wav", 4, 0.1f, 0), "Z", 4);
        x->outP = 1;
        r.pc->loopQueue = false;
        r.pc->setQueue({x, y});
        r.pc->go(true);
        r.run(0.9);
        ASSERT_TRUE(r.pc->armed()) << k.what;
        std::vector<float> block(2 * 9600);
        engine_wait_idle(r.e(), playrig::kWaitMs);
        engine_render_offline(r.e(), block.data(), 9600); // the segue fires; no tick yet
        // The last right-channel sample of the block, 0.1 s after X's end at 1 s; without it the
        // silence below would prove nothing.
        ASSERT_GT(std::fabs(block[2 * 9599 + 1]), 0.1f) << k.what << ": Y started";
        k.stop(*r.pc, z);
        r.run(0.5);
        EXPECT_EQ(r.level(r.t() - 0.4, r.t() - 0.1, 1), 0.0) << k.what << ": Y is silent";
        // Silence alone is not enough: a later tick must not make a deck of the started voice
        // either.
        for (auto& d : r.pc->players)
            EXPECT_NE(d->item, y) << k.what;
    }
}

} // namespace
