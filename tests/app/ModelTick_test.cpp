// The tick's duties with a controlled clock: meters, the duck display, toast
// expiry, the stop-all hold, the wall clock every 15 ticks, the flush and the
// session save every 60, and redraw signals only for what changed.
#include "support/model_fixture.h"

#include "app/ModelTexts.h"
#include "engine/engine_internal.h"

#include <cmath>
#include <limits>

using namespace modeltest;

namespace {

// A snapshot of the model's redraw counters. The defaulted comparison covers every field, so a
// single equality check proves that neither the window's rev nor any ticker listed here moved.
struct Frames {
    int rev, wave, time, go, fx, row, clock, panic;
    bool operator==(const Frames&) const = default;
};

// The initialiser is positional: its values must stay in the order in which Frames declares its
// fields, or a check would silently read another ticker's counter.
Frames framesOf(const AppModel& m)
{
    return {m.rev,          m.tkWave.frame(), m.tkTime.frame(),  m.tkGo.frame(),
            m.tkFx.frame(), m.tkRow.frame(),  m.tkClock.frame(), m.tkPanic.frame()};
}

// Writes the raw meter values straight into the engine handle, so a test can feed values such as
// NaN or 1.3 without playing audio.
void setPeaks(AppModel& m, float l, float r)
{
    m.engine->h->meter_l.store(l);
    m.engine->h->meter_r.store(r);
}

// Puts a deck straight into the player list without going through play(). The returned reference
// shares the deck with the model, so later changes to pos or paused are seen by the next
// signature. The warning time is copied here, so it must be set on the track before the call.
PlayerRef addDeck(AppModel& m, const TrackRef& t, double pos, double inP, double outP)
{
    auto d = std::make_shared<Player>(t);
    d->pos = pos;
    d->inP = inP;
    d->outP = outP;
    d->warn = t->warn;
    m.C->players.push_back(d);
    return d;
}

} // namespace

TEST_F(ModelTest, MetersStayInRangeAndFallAsTheyShould)
{
    AppModel& m = make();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Step {
        float l, r;
        double lvlL, lvlR, peakL, peakR;
    };
    // Each row builds on the levels the row before left behind, so the order matters. On the left,
    // 0.5 falls to 0.5 × 0.86 = 0.43 while the hold falls to 0.5 − 0.006 = 0.494; the next silent
    // row gives 0.3698 and 0.488.
    const Step steps[] = {
        {0.5f, 1.3f, 0.5, 1.0, 0.5, 1.0},                   // above full scale shows as full
        {0.0f, 0.0f, 0.43, 0.86, 0.494, 0.994},             // level × 0.86, hold − 0.006
        {nan, inf, 0.43 * 0.86, 0.86 * 0.86, 0.488, 0.988}, // no number counts as silence
        {-0.4f, nan, 0.43 * 0.86 * 0.86, 0.86 * 0.86 * 0.86, 0.482, 0.982},
    };
    std::vector<std::array<double, 4>> fed;
    QObject::connect(&m, &AppModel::metersUpdated, [&](double a, double b, double c, double d) {
        fed.push_back({a, b, c, d});
    });
    for (const Step& s : steps) {
        setPeaks(m, s.l, s.r);
        m.tick();
        EXPECT_NEAR(m.lvl[0], s.lvlL, 1e-6);
        EXPECT_NEAR(m.lvl[1], s.lvlR, 1e-6);
        EXPECT_NEAR(m.peak[0], s.peakL, 1e-6);
        EXPECT_NEAR(m.peak[1], s.peakR, 1e-6);
        // The list is emptied after each step, so this proves that this very tick sent the signal
        // and that no older values are being checked.
        ASSERT_FALSE(fed.empty());
        for (double v : fed.back()) {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
        }
        fed.clear();
    }
    // With silence the hold, while above the level, falls to 0 in about 5.6 s.
    setPeaks(m, 0, 0);
    int ticks = 0;
    // The right hold starts at 0.982 and loses 0.006 a tick, so it needs about 0.981 / 0.006 =
    // 163.5 ticks to reach 0.001. The cap of 1000 makes a hold that never falls fail instead of
    // hanging the test.
    while (m.peak[1] > 0.001 && ticks < 1000) {
        m.tick();
        ++ticks;
    }
    EXPECT_NEAR(ticks, 0.981 / 0.006, 2);
}

TEST_F(ModelTest, DuckDisplayEasesAndNeverJumps)
{
    AppModel& m = make();
    m.C->duckOn = true;
    int ticks = 0;
    while (m.duckVisual < 1 && ticks < 100) {
        m.tick();
        ++ticks;
    }
    // A rise of 0.066 a tick stands at 0.99 after 15 ticks and reaches 1 on the 16th.
    EXPECT_EQ(ticks, 16);
    m.C->duckOn = false;
    // Ten ticks leave the display part of the way down, with room for a full 0.066 step up before
    // it would meet the limit of 1.
    for (int i = 0; i < 10; ++i)
        m.tick();
    const double midway = m.duckVisual;
    m.C->duckOn = true;
    m.tick();
    EXPECT_NEAR(m.duckVisual, midway + 0.066, 1e-9) << "turns from where it is";
    m.C->duckOn = false;
    ticks = 0;
    // Set to full by hand so that the count below covers the whole fall. 46 ticks fit a step of
    // about 0.022, a third of the rise.
    m.duckVisual = 1;
    while (m.duckVisual > 0 && ticks < 100) {
        m.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 46);
}

TEST_F(ModelTest, ToastsAndWarningsExpireOnTheirOwn)
{
    AppModel& m = make();
    // Lets the first tick's own redraws happen before rev is read, so that later differences come
    // from the expiries alone.
    m.tick();
    m.showToast(QStringLiteral("đã lưu"), ToastKind::normal); // 3600 ms
    m.showToast(QStringLiteral("cẩn thận"), ToastKind::warn); // 4500 ms
    const double t0 = nowMs;
    int rev = m.rev;

    nowMs = t0 + 3599;
    m.tick();
    EXPECT_TRUE(m.toast());
    EXPECT_EQ(m.rev, rev) << "nothing expired, nothing redrawn";
    // The limit is inclusive: the toast is gone at exactly 3600 ms, while the warning, held
    // separately, stays until 4500 ms. Each expiry costs one rev.
    nowMs = t0 + 3600;
    m.tick();
    EXPECT_FALSE(m.toast());
    EXPECT_TRUE(m.warnPop());
    EXPECT_EQ(m.rev, rev + 1);
    nowMs = t0 + 4500;
    m.tick();
    EXPECT_FALSE(m.warnPop());
    EXPECT_EQ(m.rev, rev + 2);
}

// A hold of the stop-all button stops everything at 500 ms only while the
// button is still pressed; a release lost to a dialog or the window stops
// nothing.
TEST_F(ModelTest, StopAllHold)
{
    AppModel& m = make();
    int panics = 0;
    m.C->onPanic = [&] { ++panics; };
    bool held = true;
    // The tick asks this callback whether the button is still down; held is captured by reference,
    // so the test can let go later.
    m.panicButtonDown = [&] { return held; };

    const double t0 = nowMs;
    m.panicHoldStart = t0;
    nowMs = t0 + 499;
    m.tick();
    EXPECT_EQ(panics, 0);
    // The hold's progress is signalled in 60 steps over 500 ms: 499 / 500 × 60 = 59.88, cut to 59.
    EXPECT_EQ(m.sigs[6], int64_t(499.0 / 500 * 60));
    m.panicHoldHint(true);
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, modelTexts::panicHint);
    EXPECT_FALSE(m.panicHoldStart);

    // Removes the hint shown above; otherwise the check after the stop could find that old one.
    m.dialogs().clearWarn();
    m.panicHoldStart = nowMs;
    nowMs += 500;
    m.tick();
    EXPECT_EQ(panics, 1);
    EXPECT_FALSE(m.panicHoldStart);
    m.panicHoldHint(true);
    EXPECT_TRUE(!m.warnPop() || m.warnPop()->text != modelTexts::panicHint) << "the release after a stop shows no hint";

    held = false; // the release never came, but the button is up
    m.panicHoldStart = nowMs;
    // 800 ms is well past the limit, so only the button's state can keep the stop from firing.
    nowMs += 800;
    m.tick();
    EXPECT_EQ(panics, 1);
    EXPECT_FALSE(m.panicHoldStart);

    m.panicHoldStart = nowMs; // a dialog opening ends the hold at once
    m.openModal(modal::Help{}, modalWidth::help);
    EXPECT_FALSE(m.panicHoldStart);
}

TEST_F(ModelTest, ClockEvery15TicksFlushAndSessionEvery60)
{
    TrackRef t = makeTrack("Cũ", "/nhac/cu.wav");
    seedLibrary({t});
    AppModel& m = make();
    TrackRef mine = libraryTrack(t->id);
    ASSERT_TRUE(mine);
    m.C->appendToQueue(mine);
    mine->setName(QStringLiteral("Mới"));
    // The new name is only in memory so far; marking the track dirty puts it in line for the flush
    // at tick 60.
    m.lib->markDirty(mine);

    // A marker no clock text can equal, so any write by the tick shows. It must survive 14 ticks
    // and be replaced on the 15th.
    m.clock = QStringLiteral("xx");
    for (int i = 1; i < 15; ++i)
        m.tick();
    EXPECT_EQ(m.clock, QStringLiteral("xx"));
    const int clockFrames = m.tkClock.frame();
    m.tick();
    EXPECT_NE(m.clock, QStringLiteral("xx"));
    EXPECT_EQ(m.tkClock.frame(), clockFrames + 1);

    while (m.tickCount < 59)
        m.tick();
    EXPECT_FALSE(m.store->getValue("phien"));
    m.tick();
    const std::optional<QString> saved = m.store->getValue("phien"); // waits for the queued writes
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->contains(QStringLiteral("\"Queue\":[%1]").arg(mine->id)));
    // A second store on the same file reads what was really written, not the model's copy in
    // memory.
    LibraryStoreRef reader = LibraryStore::open(libraryPath());
    const std::vector<TrackRef> rows = reader->loadAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->name, QStringLiteral("Mới"));
}

// Only what changed is signalled: a quiet tick signals nothing at all, and
// each change reaches its one ticker (or the whole window for coarse ones).
TEST_F(ModelTest, RedrawSignalsOnlyForWhatChanged)
{
    TrackRef t = makeTrack("Bài", "/nhac/bai.wav", 200);
    seedLibrary({t});
    AppModel& m = make();
    m.tick();
    const int goFrames = m.tkGo.frame();
    EXPECT_EQ(goFrames, 1) << "the GO value without a lock is -1, signalled once";
    Frames quiet = framesOf(m);
    m.tick();
    EXPECT_EQ(framesOf(m), quiet) << "a tick with nothing changing bumps nothing";

    TrackRef track = libraryTrack(t->id);
    PlayerRef d = addDeck(m, track, 10, 10, 200);
    // Takes in the changes made by adding the deck, so the first row below is measured against a
    // settled state. updateTickers leaves lastCoarseSig alone, so the test stores it itself, here
    // and in the loop.
    m.updateTickers();
    m.lastCoarseSig = m.coarseSignature();
    quiet = framesOf(m);

    struct Change {
        const char* what;
        std::function<void()> apply;
        bool coarse, wave, time, go, fx, row, panic;
    };
    // The rows are cumulative and must keep their order. The GO lock is signalled in 40 ms steps:
    // 1000 ms left gives 25, 999 gives 24, 960 still 24, and 959 gives 23. Going from 13.0 to
    // 13.01 leaves 186.99 s instead of 187 without a time redraw, so the remaining time is not cut
    // down to whole seconds.
    const Change changes[] = {
        {"less than a waveform step", [&] { d->pos = 10.1; }, false, false, false, false, false, false, false},
        {"a waveform step", [&] { d->pos = 10.3; }, false, true, false, false, false, false, false},
        {"a row step", [&] { d->pos = 10.4; }, false, true, false, false, false, true, false},
        {"3.0 s past the in point", [&] { d->pos = 13.0; }, false, true, true, false, false, true, false},
        {"just past 3 s", [&] { d->pos = 13.01; }, true, false, false, false, false, false, false},
        {"a whole second less", [&] { d->pos = 14.2; }, false, true, true, false, false, true, false},
        {"paused", [&] { d->paused = true; }, true, true, true, false, false, false, false},
        {"GO lock", [&] { m.C->holdGo(1000); }, false, false, false, true, false, false, false},
        {"GO lock 1 ms later", [&] { nowMs += 1; }, false, false, false, true, false, false, false},
        {"39 ms more", [&] { nowMs += 39; }, false, false, false, false, false, false, false},
        {"1 ms more", [&] { nowMs += 1; }, false, false, false, true, false, false, false},
        {"stop-all held", [&] { m.panicHoldStart = nowMs - 100; }, false, false, false, false, false, false, true},
        {"pad sounds",
         [&] {
             // A made-up voice number is enough for the pad to count as sounding; the engine never
             // started it, so it is reset at the end.
             m.C->fx[4]->voice = 77;
             m.C->fx[4]->dur = 5;
         },
         true, false, false, false, true, false, false},
        {"editor on a track no deck plays", [&] { m.openEditor(makeTrack("x", "/x")); }, false, false, false, false,
         false, true, false},
        {"duck on", [&] { m.C->duckOn = true; }, true, false, true, false, false, false, false},
    };
    for (const Change& c : changes) {
        const Frames before = framesOf(m);
        c.apply();
        // Read after the change and compared with the value stored by the previous row, so a
        // coarse change is blamed on the row that caused it.
        const int64_t coarse = m.coarseSignature();
        m.updateTickers();
        EXPECT_EQ(coarse != m.lastCoarseSig, c.coarse) << c.what;
        m.lastCoarseSig = coarse;
        const Frames after = framesOf(m);
        EXPECT_EQ(after.wave != before.wave, c.wave) << c.what;
        EXPECT_EQ(after.time != before.time, c.time) << c.what;
        EXPECT_EQ(after.go != before.go, c.go) << c.what;
        EXPECT_EQ(after.fx != before.fx, c.fx) << c.what;
        EXPECT_EQ(after.row != before.row, c.row) << c.what;
        EXPECT_EQ(after.panic != before.panic, c.panic) << c.what;
    }
    m.C->fx[4]->voice = 0;
    m.C->players.clear();
}

// The remaining-time warning blinks in 300 ms phases during the last
// min(warn, 5) seconds, never while looping or paused.
TEST_F(ModelTest, RemainingTimeBlinks)
{
    AppModel& m = make();
    struct Case {
        int warn;
        double left;
        bool loop, paused, blinks;
    };
    // With warn 10 the limit is min(10, 5) = 5, so 5.0 s left blinks and 5.5 does not; with warn 3
    // it is 3. The limit is inclusive, so warn 0 still blinks at exactly 0 s left.
    const Case cases[] = {
        {10, 5.0, false, false, true}, {10, 5.5, false, false, false}, {3, 3.0, false, false, true},
        {3, 3.5, false, false, false}, {0, 0.0, false, false, true},   {0, 0.5, false, false, false},
        {10, 2.0, true, false, false}, {10, 2.0, false, true, false},
    };
    for (const Case& c : cases) {
        m.C->players.clear();
        TrackRef t = makeTrack("b", "/b");
        t->warn = c.warn;
        PlayerRef d = addDeck(m, t, 100 - c.left, 0, 100);
        d->loop = c.loop;
        d->paused = c.paused;
        // 3000 / 300 = 10 is an even phase and 3300 / 300 = 11 an odd one. No tick runs between
        // the two readings and the deck stays where it is, so only the blink can make them differ.
        nowMs = 3000; // phase 0
        const int64_t a = m.timeSignature();
        nowMs = 3300; // phase 1
        const int64_t b = m.timeSignature();
        EXPECT_EQ(a != b, c.blinks) << "warn " << c.warn << " left " << c.left << " loop " << c.loop;
    }
    m.C->players.clear();
}
