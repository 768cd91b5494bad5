// The controller under an operator in a hurry and under bad files: random
// operations leave no voice or clip behind, and nothing stops what plays.
#include "support/player_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

using playrig::Rig;

// Puts the controller under load and under broken files, then checks what it still holds. The
// random test draws its operations from one generator, seeded from the environment or else from
// the random device, and at the end removes whatever could keep a voice before it counts. The
// BadInput tests share a rig and one steady track on the right channel; each spoils a file, a
// queue or the timing of GO, and checks the flags, the decks or the sound that has to go on.
uint32_t seedFromEnv()
{
    // The variable is read as a decimal number; text that does not begin with one gives seed 0.
    if (const char* s = std::getenv("QUORLA_PLAYER_SEED"))
        return uint32_t(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

TEST(PlayerStress, ThousandTracksAtRandomLeaveNoVoiceAndNoClipBehind)
{
    const uint32_t seed = seedFromEnv();
    std::printf("seed %u (QUORLA_PLAYER_SEED=%u repeats this run)\n", seed, seed);
    SCOPED_TRACE(testing::Message() << "QUORLA_PLAYER_SEED=" << seed);
    std::mt19937 rnd(seed);
    // n must be above 0, as a modulo by zero is undefined; the cases below test for empty players
    // and an empty queue before they draw an index.
    auto pickInt = [&](int n) { return int(rnd() % uint32_t(n)); };

    Rig rig("stress");
    PlayerController& pc = *rig.pc;
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i)
        files.push_back(rig.ramp("f" + std::to_string(i) + ".wav", 1 + i * 0.5, 0.1f * float(i % 3)));
    std::vector<TrackRef> tracks;
    for (int i = 0; i < 1000; ++i) {
        // There are six files, so i % 6 picks both the file and its true length: T8 plays f2,
        // which is 2 s long.
        auto t = Rig::track(files[size_t(i) % files.size()], QString("T%1").arg(i), 1 + double(i % 6) * 0.5);
        if (i % 7 == 0)
            t->inP = 0.3;
        // The shortest file lasts 1 s, so 0.8 fits them all; T77 has both points set and plays 0.3
        // to 0.8.
        if (i % 11 == 0)
            t->outP = 0.8;
        tracks.push_back(t);
    }
    // The other six pads stay without a clip, so the random playFx also hits empty ones.
    for (int n : {0, 4, 8}) {
        FxSlot& pad = *pc.fx[size_t(n)];
        pad.filePath = QString::fromStdString(files[size_t(n) % files.size()]);
        double dur = 0;
        pc.setPadClip(n, engine_clip_load(rig.e(), pad.filePath->toUtf8().constData(), &dur, 600));
        ASSERT_NE(pad.sample, nullptr);
    }
    pc.setQueue(std::vector<TrackRef>(tracks.begin(), tracks.begin() + 50));

    int started = 0;
    PlayerRef newest;
    // The step limit ends the run if tracks stop starting; the count below then fails instead of
    // the test hanging.
    for (int step = 0; started < 1000 && step < 20000; ++step) {
        const TrackRef any = tracks[size_t(pickInt(1000))];
        switch (pickInt(16)) {
        case 0:
        case 1:
        case 2:
            pc.go(true);
            break;
        case 3:
            pc.play(any, pickInt(2) == 0);
            break;
        case 4:
            pc.stopNow();
            break;
        case 5:
            pc.fadeOutOrQuick();
            break;
        case 6:
            if (pickInt(8) == 0)
                pc.panic();
            break;
        case 7:
            // The targets are 0, 1.25, 2.5 and 3.75 s, the last beyond the end of even the longest
            // file (3.5 s).
            if (!pc.players.empty())
                pc.seek(pc.players[size_t(pickInt(int(pc.players.size())))], pickInt(2), 5.0 * pickInt(4) / 4);
            break;
        case 8:
            if (!pc.queue.empty())
                pc.removeQueueItem(pickInt(int(pc.queue.size())));
            else
                pc.setQueue({any});
            break;
        case 9:
            pc.enqueue(any);
            break;
        case 10:
            pc.setPick(any);
            break;
        case 11:
            pc.xfade = std::array{0.0, 0.05, 0.5, 2.0}[size_t(pickInt(4))];
            break;
        case 12:
            pc.replayLastCut();
            break;
        case 13:
            pc.playFx(pickInt(9));
            break;
        case 14:
            if (pickInt(2))
                pc.toggleLoop();
            else
                pc.togglePause();
            break;
        case 15:
            pc.previousOrRestart();
            break;
        }
        if (pickInt(5) == 0)
            pc.setRemovePlayed(!pc.removePlayed);
        if (pickInt(4) == 0)
            pc.autoQueue = !pc.autoQueue;
        rig.wait(pickInt(600));
        rig.run(1.0 / 30 * (1 + pickInt(3)));
        // A new last deck counts as a start whether a command or an automatic segue made it, at
        // most one a step.
        if (!pc.players.empty() && pc.players.back() != newest) {
            newest = pc.players.back();
            ++started;
        }
    }
    EXPECT_GE(started, 1000);
    int stamped = 0;
    for (auto& t : tracks)
        stamped += t->lastPlayed > 0;
    EXPECT_GT(stamped, 300) << "the run reached many different tracks";

    // The order matters: stop-all ends decks and pads, then the empty queue and pick leave no next
    // track to prepare, and the run gives the ticks and the engine time to let the remaining
    // voices go.
    pc.panic();
    pc.setQueue({});
    pc.pick = nullptr;
    rig.run(0.5);
    EXPECT_TRUE(pc.players.empty());
    EXPECT_TRUE(pc.draining().empty());
    EXPECT_TRUE(pc.prepared().empty());
    EXPECT_EQ(rig.voicesInUse(), 0);
    for (int n : {0, 4, 8}) {
        EXPECT_EQ(pc.fx[size_t(n)]->sample->refcount.load(), 1) << "pad " << n << ": only the pad holds its clip";
        pc.releasePadClip(n);
    }
}

struct BadInput : ::testing::Test {
    // Members are initialised in this order, and both pc and music need the rig, so it has to stay
    // first.
    Rig rig{"bad"};
    PlayerController& pc = *rig.pc;
    // The music under test plays on the left; what must go on, on the right.
    TrackRef music = Rig::track(rig.stereo("m.wav", 10, 0, 0.1f), "Nhạc", 10);
};

TEST_F(BadInput, AQueuedFileDeletedBeforeGoIsRefusedAndTheMusicPlaysOn)
{
    TrackRef gone = Rig::track(rig.stereo("g.wav", 5, 0.1f, 0), "Mất", 5);
    pc.setQueue({music, gone});
    pc.go(true);
    rig.run(0.2);
    std::filesystem::remove(gone->filePath.toStdString());
    pc.go(true);
    EXPECT_TRUE(gone->missing);
    EXPECT_EQ(rig.lastToast(), "“Mất” thiếu file nên chưa phát được");
    const double t0 = rig.t();
    rig.run(0.5);
    EXPECT_NEAR(rig.level(t0, t0 + 0.45, 1), 0.1, 1e-4);
}

TEST_F(BadInput, AFileThatBreaksMidPlayEndsItsDeckWithAWarningAndNothingElse)
{
    const std::string path = rig.stereo("b.wav", 20, 0.1f, 0);
    TrackRef broken = Rig::track(path, "Hỏng", 20);
    pc.play(music, false);
    pc.xfade = 1;
    rig.run(0.2);
    pc.play(broken, false);
    pc.xfade = 0;
    pc.fx[1]->filePath = QString::fromStdString(rig.stereo("p.wav", 12, 0, 0.1f));
    double dur = 0;
    pc.setPadClip(1, engine_clip_load(rig.e(), pc.fx[1]->filePath->toUtf8().constData(), &dur, 600));
    pc.playFx(1);
    rig.run(0.2);
    // Cut short rather than removed, the file still exists when decoding fails, so the track must
    // not be flagged missing.
    std::filesystem::resize_file(path, 44 + 8 * 48000); // the medium goes: only the buffered part remains
    rig.run(8);
    // The track lasts 20 s and only about 8 have run, so the deck left because of the failure, not
    // at its end.
    EXPECT_TRUE(pc.players.empty());
    EXPECT_TRUE(rig.toasted("Không phát được “Hỏng”"));
    EXPECT_FALSE(broken->missing) << "the file is still there: a decoding error is not a missing file";
    // The music shared this channel but faded out over 1 s long ago, so the 0.1 can only be the
    // pad, whose file lasts 12 s.
    EXPECT_NEAR(rig.level(rig.t() - 1, rig.t() - 0.1, 1), 0.1, 1e-4) << "the pad plays on";
    pc.releasePadClip(1);
}

TEST_F(BadInput, AFileOfAFifthOfASecondPlaysAndHandsOver)
{
    TrackRef tiny = Rig::track(rig.stereo("t.wav", 0.2, 0.1f, 0), "Ngắn", 0.2);
    pc.xfade = 2;
    pc.loopQueue = false;
    pc.setQueue({tiny, music});
    pc.go(true);
    rig.run(0.1);
    // 0.2 s less the crossfade of 2 s would be -1.8, so the middle of the range, 0.1, wins.
    EXPECT_NEAR(pc.armed()->at, 0.1, 1e-9) << "never before the middle of the range";
    rig.run(3);
    ASSERT_EQ(pc.players.size(), 1u);
    EXPECT_EQ(pc.players[0]->item, music);
    EXPECT_NEAR(rig.at(rig.t() - 0.1, 1), 0.1, 1e-4);
}

TEST_F(BadInput, AQueueOfTenThousandEntriesStaysQuick)
{
    std::vector<TrackRef> many;
    for (int i = 0; i < 10000; ++i) {
        many.push_back(Rig::track(rig.dir + "/none.wav", QString::number(i), 10));
        // Entries 0 to 9997 are flagged, 9998 gets a real file below, and 9999 points to no file
        // but is not flagged.
        many.back()->missing = i < 9998;
    }
    many[9998]->filePath = music->filePath;
    pc.setQueue(many);
    EXPECT_EQ(pc.nextInQueue(), many[9998]);
    pc.go(true);
    EXPECT_EQ(pc.queueCursorIndex(), 9998);
    EXPECT_EQ(pc.nextInQueue(), many[9999]) << "not flagged yet, so it comes next";
    rig.run(0.2); // preparing it finds the file gone
    EXPECT_TRUE(many[9999]->missing);
    EXPECT_EQ(pc.nextInQueue(), many[9998]) << "round again to the only playable entry";
}

TEST_F(BadInput, GoPressedAHundredTimesInOneSecondStartsOneTrack)
{
    std::vector<TrackRef> q;
    for (int i = 0; i < 5; ++i)
        q.push_back(Rig::track(music->filePath.toStdString(), QString::number(i), 10));
    pc.setQueue(q);
    // The last press comes at 99 × 9.9 = 980.1 ms, still inside the 1000 ms lock that the first
    // one set.
    for (int i = 0; i < 100; ++i) {
        pc.go(false);
        rig.wait(9.9);
    }
    EXPECT_EQ(rig.pressed, 1);
    EXPECT_EQ(rig.denied, 99);
    EXPECT_EQ(pc.players.size(), 1u);
    rig.run(0.2);
    EXPECT_EQ(rig.voicesInUse(), 1 + int(pc.prepared().size()));
}

} // namespace
