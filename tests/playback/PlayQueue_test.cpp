// The play queue: what comes next, the cursor, remove-played and loop, the
// NEXT choice, the operations that change the queue, and edits of a playing
// track reaching its deck.
#include "support/player_rig.h"

#include <gtest/gtest.h>

namespace {

using playrig::Rig;
using Tracks = std::vector<TrackRef>;

// Each test gets a fresh fixture, so flags set on a track don't leak into the next test. The four
// tracks share one 10 s file, so tests tell them apart by reference and not by audio. `rig` must
// stay declared before `pc`, which binds to the controller inside it.
struct Queue : ::testing::Test {
    Rig rig{"queue"};
    PlayerController& pc = *rig.pc;
    std::string file = rig.ramp("q.wav", 10);
    TrackRef a = Rig::track(file, "A", 10), b = Rig::track(file, "B", 10), c = Rig::track(file, "C", 10),
             d = Rig::track(file, "D", 10);
};

TEST_F(Queue, NextFollowsTheCursorWrapsWithLoopAndSkipsMissingTracks)
{
    pc.setQueue({a, b, c});
    EXPECT_EQ(pc.nextInQueue(), a);
    pc.markPlayed(a);
    EXPECT_EQ(pc.queueAt, a);
    EXPECT_EQ(pc.nextInQueue(), b);
    EXPECT_FALSE(pc.isUpcoming());
    // Marking C jumps the cursor over B, so the search starts from the last entry and has to wrap
    // to A.
    pc.markPlayed(c);
    EXPECT_EQ(pc.nextInQueue(), a);
    EXPECT_TRUE(pc.isUpcoming()) << "wrapped around";
    pc.loopQueue = false;
    EXPECT_EQ(pc.nextInQueue(), nullptr);

    pc.loopQueue = true;
    pc.setQueueCursor(b);
    // From B the search passes the missing C, wraps and lands on A.
    c->missing = true;
    EXPECT_EQ(pc.nextInQueue(), a);
    // C is still missing here, so no entry is playable. The search has to stop after one round and
    // give null even with loop on.
    a->missing = b->missing = true;
    EXPECT_EQ(pc.nextInQueue(), nullptr);
    a->missing = b->missing = false;
    pc.setQueue({a});
    pc.markPlayed(a);
    EXPECT_EQ(pc.nextInQueue(), a) << "a queue of one repeats it";
}

TEST_F(Queue, RemovePlayedTakesPlayedEntriesOutOrToTheEnd)
{
    // `afterPlay` starts from {a, b, c} with A played. `afterSwitch` starts from {a, b, c, d} with
    // the cursor on B: everything up to and including the cursor counts as played, so A and B go
    // to the end with loop on, or leave the queue with it off.
    struct {
        bool loop;
        Tracks afterPlay, afterSwitch;
    } cases[] = {
        {true, {b, c, a}, {c, d, a, b}},
        {false, {b, c}, {c, d}},
    };
    for (auto& k : cases) {
        pc.loopQueue = k.loop;
        pc.setRemovePlayed(false);
        pc.setQueue({a, b, c});
        pc.setRemovePlayed(true);
        pc.markPlayed(a);
        EXPECT_EQ(pc.queue, k.afterPlay) << k.loop;
        EXPECT_EQ(pc.queueAt, nullptr);

        // The mode must be off while the cursor is placed, because it holds no cursor when on.
        // Only the switch from off to on then sweeps out the played entries.
        pc.setRemovePlayed(false);
        pc.setQueue({a, b, c, d});
        pc.setQueueCursor(b);
        pc.setRemovePlayed(true);
        EXPECT_EQ(pc.queue, k.afterSwitch) << k.loop;
        EXPECT_EQ(pc.queueAt, nullptr);
        pc.setQueueCursor(c);
        EXPECT_EQ(pc.queueAt, nullptr) << "no cursor under remove-played";
    }
    pc.setQueue({a, b});
    pc.setRemovePlayed(false);
    EXPECT_EQ(pc.queue, (Tracks{a, b})) << "switching off leaves the queue";
    const int changes = rig.changes;
    pc.setRemovePlayed(false);
    EXPECT_EQ(rig.changes, changes) << "no change, no call";
}

TEST_F(Queue, EnqueueTellsThePlaceAndNeverAddsTwice)
{
    pc.setQueue({a, b, c});
    // C is already queued, so nothing is added and the message gives its existing place, counted
    // from 1.
    pc.enqueue(c);
    EXPECT_EQ(pc.queue.size(), 3u);
    EXPECT_EQ(rig.lastToast(), "Đã xếp “C” vào hàng chờ, thứ 3");
    pc.enqueue(d);
    EXPECT_EQ(pc.queue.back(), d);
    EXPECT_EQ(rig.lastToast(), "Đã xếp “D” vào hàng chờ, thứ 4");
}

TEST_F(Queue, MoveToHeadPutsTheTrackRightAfterTheCursor)
{
    pc.setQueue({a, b, c});
    pc.setQueueCursor(a);
    pc.setPick(d);
    pc.moveToQueueHead(c);
    EXPECT_EQ(pc.queue, (Tracks{a, c, b}));
    EXPECT_EQ(pc.pick, nullptr);
    EXPECT_EQ(rig.lastToast(), "Đã đưa “C” lên làm bài chờ kế tiếp. Bấm Space để phát");

    pc.setQueue({a, b, c});
    // The cursor survives `setQueue` when its track is in the new list, so A would still hold it
    // without this explicit reset.
    pc.setQueueCursor(nullptr);
    pc.moveToQueueHead(c);
    EXPECT_EQ(pc.queue, (Tracks{c, a, b}));
    EXPECT_EQ(rig.lastToast(), "Đã đưa “C” lên đầu hàng chờ. Bấm Space để phát");

    pc.setQueue({a, b, c});
    pc.setQueueCursor(c);
    // The moved track is the cursor itself. The cursor steps back to B and C goes in right after
    // it, which leaves the order as it was.
    pc.moveToQueueHead(c);
    EXPECT_EQ(pc.queueAt, b);
    EXPECT_EQ(pc.queue, (Tracks{a, b, c}));
}

TEST_F(Queue, MoveItemDropsAtAPositionAndIgnoresItsOwnPlace)
{
    // `to` is a gap counted before B is taken out. Gaps 1 and 2 both touch B at index 1, so
    // neither moves it. For 3, taking B out shifts the target to 2, giving {a, c, b}. Values
    // outside the queue are clamped to its ends.
    struct {
        int to;
        Tracks expect;
    } cases[] = {
        {1, {a, b, c}}, {2, {a, b, c}}, {0, {b, a, c}}, {3, {a, c, b}}, {99, {a, c, b}}, {-5, {b, a, c}},
    };
    for (auto& k : cases) {
        pc.setQueue({a, b, c});
        const int changes = rig.changes;
        pc.moveQueueItem(b, k.to);
        EXPECT_EQ(pc.queue, k.expect) << k.to;
        if (k.to == 1 || k.to == 2) {
            EXPECT_EQ(rig.changes, changes);
        }
    }
    pc.setQueue({a, b});
    pc.moveQueueItem(d, 1);
    EXPECT_EQ(pc.queue, (Tracks{a, d, b})) << "a track from outside is inserted";
    pc.insertIntoQueue(0, a);
    EXPECT_EQ(pc.queue, (Tracks{a, a, d, b})) << "insert does not check";
    pc.insertIntoQueue(99, c);
    EXPECT_EQ(pc.queue.back(), c);
}

TEST_F(Queue, RemovingTheCursorsEntryMovesTheCursorBack)
{
    pc.setQueue({a, b, c});
    pc.setQueueCursor(b);
    // Stepping back to A keeps C as the next track; removing the first entry below leaves nothing
    // to step back to, so the cursor becomes null.
    pc.removeQueueItem(1);
    EXPECT_EQ(pc.queueAt, a);
    EXPECT_EQ(pc.queue, (Tracks{a, c}));
    pc.removeQueueItem(0);
    EXPECT_EQ(pc.queueAt, nullptr);
    const int changes = rig.changes;
    pc.removeQueueItem(5);
    pc.removeQueueItem(-1);
    EXPECT_EQ(pc.queue, Tracks{c});
    EXPECT_EQ(rig.changes, changes);
}

TEST_F(Queue, PickingTheSameTrackTwiceClearsTheChoice)
{
    pc.setPick(a);
    EXPECT_EQ(pc.pick, a);
    pc.setPick(a);
    EXPECT_EQ(pc.pick, nullptr);
    pc.setPick(b);
    pc.clearPickIf(a);
    EXPECT_EQ(pc.pick, b);
    pc.clearPickIf(b);
    EXPECT_EQ(pc.pick, nullptr);
}

TEST_F(Queue, SetQueueDropsACursorThatLeftIt)
{
    pc.setQueue({a, b});
    pc.setQueueCursor(b);
    pc.setPick(c);
    // B moves from index 1 to 0 and keeps the cursor, which follows the track and not the
    // position.
    pc.setQueue({b, c});
    EXPECT_EQ(pc.queueAt, b);
    pc.setQueue({c, d});
    EXPECT_EQ(pc.queueAt, nullptr);
    EXPECT_EQ(pc.pick, c) << "the choice is not touched";
}

TEST_F(Queue, ForgettingTracksCleansEveryPlaceAndReleasesTheirVoices)
{
    pc.setQueue({a, b, c, d});
    pc.play(a, false);
    // The cursor is moved off the playing track, so that deleting B and C forces it to walk back
    // over two entries.
    pc.setQueueCursor(c);
    pc.setPick(d);
    pc.lastCut = CutInfo{b, 1, std::nullopt};
    pc.history = {b, a, c};
    rig.run(0.1);
    ASSERT_EQ(pc.prepared().size(), 1u); // D: both the choice and the next queued track
    pc.forgetTracks({b, c, d});
    EXPECT_EQ(pc.queueAt, a) << "back past both deleted entries";
    EXPECT_EQ(pc.queue, Tracks{a});
    EXPECT_EQ(pc.history, Tracks{a});
    EXPECT_EQ(pc.pick, nullptr);
    EXPECT_FALSE(pc.lastCut);
    EXPECT_TRUE(pc.prepared().empty());
    EXPECT_FALSE(pc.armed());
    rig.run(0.1); // A is next again (queue loop): prepared anew
    // Every voice in use must belong to a playing, prepared or draining player; a higher count
    // would mean that a forgotten track still holds one.
    EXPECT_EQ(rig.voicesInUse(), int(pc.players.size() + pc.prepared().size() + pc.draining().size()));
}

TEST_F(Queue, AutomaticLoudnessSwitchReachesThePlayingDeck)
{
    TrackRef f = Rig::track(rig.flat("f.wav", 5, 0.05f), "F", 5);
    f->loud = true;
    f->lufs = -22;
    pc.setAutoLoud(false);
    pc.play(f, false);
    rig.run(0.3);
    EXPECT_NEAR(rig.at(rig.t() - 0.1), 0.05, 1e-4);
    pc.setAutoLoud(true);
    rig.run(0.5);
    // A gain of 6 dB is a factor of about 1.995, so the level rises from 0.05 to about 0.0998
    // without restarting the track.
    EXPECT_NEAR(20 * std::log10(rig.at(rig.t() - 0.1) / 0.05), 6, 0.05);
}

TEST_F(Queue, EditsReachThePlayingDeckOnlyWhereThePositionStaysInside)
{
    a->inP = 0;
    pc.play(a, false);
    rig.run(2); // at 2 s of the file
    const PlayerRef deck = pc.players[0];
    a->inP = 3;    // after the play position: kept
    a->outP = 2.5; // less than 1 s after it: kept
    a->name = "A mới";
    a->fadeOut = 1;
    // Each field is judged separately: the two refused points don't stop the name and the fade
    // from reaching the deck.
    pc.applyTrackEdits(a);
    EXPECT_DOUBLE_EQ(deck->inP, 0);
    EXPECT_DOUBLE_EQ(deck->outP, 10);
    EXPECT_EQ(deck->name, QString("A mới"));
    EXPECT_DOUBLE_EQ(deck->fadeOut, 1);
    // At 2 s, an in point of 1 lies behind the position and an out point of 4 is 2 s ahead, so
    // both are accepted.
    a->inP = 1;
    a->outP = 4;
    pc.applyTrackEdits(a);
    EXPECT_DOUBLE_EQ(deck->inP, 1);
    EXPECT_DOUBLE_EQ(deck->outP, 4);
    // 2 s plus 2.2 s passes the new out point at 4 s, while the old one at 10 s would have kept
    // the deck playing.
    rig.run(2.2);
    EXPECT_TRUE(pc.players.empty()) << "the deck ended at its new out point";
}

} // namespace
