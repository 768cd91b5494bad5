// A fresh controller, its questions about the decks, and its shutdown
// releasing every voice it holds.
#include "support/player_rig.h"

#include <gtest/gtest.h>

namespace {

using playrig::Rig;

// Checks the controller at the start and the end of its life, and the two questions it answers
// about fading decks. State is read straight from its public members after each call. The shutdown
// test puts voices in a deck, a pad, the prepared list and the draining list, then asks the engine
// for its own count, so a voice the controller merely forgot would still show.
TEST(PlayerController, StartsWithNineSilentGreenPadsAndTheUsualOptions)
{
    Rig rig("pcfresh");
    const PlayerController& pc = *rig.pc;
    ASSERT_EQ(pc.fx.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pc.fx[size_t(i)]->index, i);
        EXPECT_EQ(pc.fx[size_t(i)]->color, QString("green"));
        EXPECT_FALSE(pc.fx[size_t(i)]->isPlaying());
    }
    EXPECT_DOUBLE_EQ(pc.fadeLen, 3.0);
    EXPECT_DOUBLE_EQ(pc.xfade, 0);
    EXPECT_DOUBLE_EQ(pc.goLockLen(), 1000);
    EXPECT_TRUE(pc.autoLoud && pc.autoQueue && pc.loopQueue);
    EXPECT_FALSE(pc.removePlayed || pc.duckOn || pc.jackLost);
    EXPECT_TRUE(pc.allFading()) << "no deck at all";
    EXPECT_TRUE(playerListIsEmpty(pc.players));
    EXPECT_DOUBLE_EQ(pc.now(), rig.clockMs);
}

TEST(PlayerController, DefaultClockIsMonotonicMilliseconds)
{
    auto engine = AudioEngine::create(true);
    PlayerController pc(*engine);
    const double a = pc.now();
    EXPECT_GT(a, 0);
    // Two reads may fall on the same clock value, so equality passes and only a step back fails.
    EXPECT_GE(pc.now(), a);
    engine_destroy(engine->h);
}

TEST(PlayerController, FadingQuestionsTellUserFadesFromReplacements)
{
    Rig rig("pcfade");
    PlayerController& pc = *rig.pc;
    TrackRef a = Rig::track(rig.ramp("a.wav", 5), "A", 5);
    pc.xfade = 2;
    pc.play(a, false);
    pc.play(a, false); // the first deck fades for the second
    EXPECT_FALSE(pc.allFading());
    EXPECT_TRUE(pc.fadingPlayers().empty()) << "a replaced deck is not a user fade";
    pc.fadeOutOrQuick();
    // Both decks fade now, but for different reasons: the operator faded only players[1], so
    // fadingPlayers has one entry while allFading holds for the pair.
    EXPECT_TRUE(pc.allFading());
    ASSERT_EQ(pc.fadingPlayers().size(), 1u);
    EXPECT_EQ(pc.fadingPlayers()[0], pc.players[1]);
    EXPECT_TRUE(pc.isPlaying(a));
}

TEST(PlayerController, ShutdownReleasesEveryHandleOnce)
{
    Rig rig("pcshut");
    PlayerController& pc = *rig.pc;
    TrackRef a = Rig::track(rig.ramp("a.wav", 5), "A", 5);
    TrackRef b = Rig::track(rig.ramp("b.wav", 5), "B", 5);
    TrackRef c = Rig::track(rig.ramp("c.wav", 5), "C", 5);
    double dur = 0;
    pc.fx[0]->filePath = QString::fromStdString(rig.ramp("p.wav", 5));
    pc.setPadClip(0, engine_clip_load(rig.e(), (rig.dir + "/p.wav").c_str(), &dur, 600));
    pc.setQueue({a, b});
    pc.go(true);
    rig.run(0.1); // B prepared
    pc.playFx(0);
    pc.dropVoice(pc.openVoice(c, 0));
    pc.dropVoice(pc.openVoice(c, 1));
    // One voice for A's deck, one prepared for B, one for the pad and two dropped ones still
    // draining make five.
    EXPECT_EQ(rig.voicesInUse(), 5);
    pc.shutdown();
    EXPECT_TRUE(pc.players.empty());
    EXPECT_TRUE(pc.draining().empty());
    EXPECT_TRUE(pc.prepared().empty());
    EXPECT_FALSE(pc.armed());
    EXPECT_FALSE(pc.fx[0]->isPlaying());
    std::vector<float> block(512);
    engine_render_offline(rig.e(), block.data(), 256); // the engine takes the releases at its next block
    EXPECT_EQ(rig.voicesInUse(), 0);
    EXPECT_EQ(pc.queue.size(), 2u) << "the queue stays";
    // Shutdown ended the pad's voice but left its clip loaded, so the test gives that back itself.
    engine_clip_release(pc.fx[0]->sample);
}

} // namespace
