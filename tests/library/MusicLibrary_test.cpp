/*
 * Tests a MusicLibrary in two ways: with its analysis thread stopped and hand-made engine results
 * passed to applyAnalysis, or with the thread measuring real files in a temporary folder. The
 * library tests work on a database of their own, opened by Store. Rows must be inserted before the
 * library is created, because it takes its tracks and its analysis queue from the store at that
 * moment. The last test checks a static file helper and needs no library.
 */
#include "library/MusicLibrary.h"

#include "support/audio_fixtures.h"
#include "support/library_qt_print.h"
#include "support/musiclib_access.h"
#include "support/musiclib_loop.h"
#include "support/musiclib_media.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace musiclib_test;

namespace {

TrackRef makeTrack(const QString& path, const QString& hash, bool analyzed)
{
    auto t = std::make_shared<Track>();
    t->filePath = path;
    // A path without a slash gives -1 + 1 = 0, so the whole path becomes the file name.
    t->fileName = path.mid(path.lastIndexOf('/') + 1);
    t->setName(t->fileName);
    t->quickHash = hash;
    t->analyzed = analyzed;
    return t;
}

// Members are destroyed in reverse order: the store reference is let go before the folder holding
// its database is deleted.
struct Store {
    QTemporaryDir dir;
    LibraryStoreRef store;
    Store()
    {
        app();
        store = LibraryStore::open(dir.filePath("kho_nhac.db"));
    }
};

// A library whose thread is stopped at once, so that results are applied only
// by the test.
MusicLibraryRef idleLibrary(const LibraryStoreRef& store)
{
    MusicLibraryRef lib = MusicLibrary::create(store, musiclib_test::copyFolder());
    // Rows stored unanalysed stay queued and marked as analyzing after the stop; the counter test
    // relies on it.
    lib->stopAnalysis();
    return lib;
}

engine_analysis_result result(double dur, double lufs, double leadIn)
{
    engine_analysis_result r{};
    r.duration_s = dur;
    r.integrated_lufs = lufs;
    // Fixed, because LoudnessFloorAndFailures expects this very value back.
    r.true_peak_db = -1.5;
    r.lead_in_s = leadIn;
    return r;
}

// The start point rule, case by case.
TEST(ApplyAnalysis, StartPointRule)
{
    Store s;
    MusicLibraryRef lib = idleLibrary(s.store);
    struct Case {
        const char* what;
        bool edited;
        double inP;
        bool autoTrim;
        double dur, leadIn;
        double wantInP;
        bool wantAutoTrim;
    };
    // Rounding: 1.234 s is 123.4 hundredths, so 1.23; 0.305 s is 30.5, so 0.31. On 10 s the limit
    // is 10 - 1 = 9, and 9.0 is not below it, so the start stays 0. In the last two cases a start
    // is already set and does not move: a lead-in 0.01 away only turns autoTrim on, one 0.02 away
    // changes nothing.
    const Case cases[] = {
        {"0.3 s exactly is trimmed", false, 0, false, 10, 0.3, 0.3, true},
        {"9.0 s on 10 s is not below dur - 1", false, 0, false, 10, 9.0, 0, false},
        {"rounded to hundredths", false, 0, false, 10, 1.234, 1.23, true},
        {"halves away from zero", false, 0, false, 10, 0.305, 0.31, true},
        {"below 0.3 s is kept", false, 0, false, 10, 0.29, 0, false},
        {"an edited track is left alone", true, 0, false, 10, 2.0, 0, false},
        {"a start equal to the lead-in is adopted", false, 0.25, false, 10, 0.26, 0.25, true},
        {"a start 0.02 away is not", false, 0.25, false, 10, 0.27, 0.25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackRef t = makeTrack("/x.wav", "H", false);
        t->edited = c.edited;
        t->inP = c.inP;
        t->autoTrim = c.autoTrim;
        // The second argument is the engine's return code, 0 for success; the last one says
        // whether the file is gone.
        lib->applyAnalysis(t, 0, result(c.dur, -14, c.leadIn), std::vector<float>(1200, 0.5f), false);
        EXPECT_DOUBLE_EQ(t->inP, c.wantInP);
        EXPECT_EQ(t->autoTrim, c.wantAutoTrim);
        EXPECT_TRUE(t->analyzed);
        EXPECT_EQ(t->dur, c.dur);
    }
}

TEST(ApplyAnalysis, LoudnessFloorAndFailures)
{
    Store s;
    MusicLibraryRef lib = idleLibrary(s.store);
    TrackRef t = makeTrack("/x.wav", "H", false);
    // The floor is inclusive: -69.9 counts as no loudness at all, -69.8 is kept. Without waveform
    // points the track still gets a wave, an empty one and not null.
    lib->applyAnalysis(t, 0, result(5, -69.9, 0), std::nullopt, false);
    EXPECT_EQ(t->lufs, std::nullopt);
    EXPECT_EQ(t->truePeakDb, -1.5);
    ASSERT_TRUE(t->wave);
    EXPECT_TRUE(t->wave->empty());
    lib->applyAnalysis(t, 0, result(5, -69.8, 0), std::nullopt, false);
    EXPECT_EQ(t->lufs, -69.8);
    // The same track is measured again, so this also shows that a NaN clears the -69.8 stored
    // before.
    lib->applyAnalysis(t, 0, result(5, std::nan(""), 0), std::nullopt, false);
    EXPECT_EQ(t->lufs, std::nullopt);

    // A failure keeps what was measured; only a file that is gone is missing.
    TrackRef u = makeTrack("/y.wav", "I", false);
    u->dur = 7;
    // The failed result carries a duration of 0; dur staying 7 shows that its fields are not
    // copied.
    lib->applyAnalysis(u, -5, result(0, 0, 0), std::nullopt, false);
    EXPECT_FALSE(u->missing);
    EXPECT_FALSE(u->analyzed);
    EXPECT_EQ(u->dur, 7);
    lib->applyAnalysis(u, -4, result(0, 0, 0), std::nullopt, true);
    EXPECT_TRUE(u->missing);
    EXPECT_EQ(u->dur, 7);
    // Failures mark the track for saving just as successes do.
    EXPECT_TRUE(s.store->dirty.count(t) && s.store->dirty.count(u));
}

TEST(MusicLibraryState, CountersAndCallbacksOverThreeResults)
{
    Store s;
    s.store->insert({makeTrack("/a.wav", "A", false), makeTrack("/b.wav", "B", false), makeTrack("/c.wav", "C", false),
                     makeTrack("/d.wav", "D", true)});
    MusicLibraryRef lib = idleLibrary(s.store);
    ASSERT_EQ(lib->tracks().size(), 4u);
    QStringList calls;
    // Captured by reference: a copy of the shared pointer inside the library's own callback would
    // keep the library alive for good.
    lib->onAnalysisProgress = [&] { calls << QString("p%1/%2").arg(lib->analysisDone()).arg(lib->analysisTotal()); };
    lib->onUpdated = [&] { calls << "u"; };
    EXPECT_EQ(lib->analysisTotal(), 3) << "only the unanalysed rows are queued";
    EXPECT_EQ(lib->analysisDone(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lib->tracks()[i]->analyzing);
        lib->applyAnalysis(lib->tracks()[i], 0, result(5, -14, 0), std::nullopt, false);
        EXPECT_FALSE(lib->tracks()[i]->analyzing);
    }
    // Progress is reported before the update. The total stays 3 while the batch runs; the third
    // result ends it and resets both counters before the callback, hence p0/0 and not p3/3.
    EXPECT_EQ(calls, (QStringList{"p1/3", "u", "p2/3", "u", "p0/0", "u"}));
    EXPECT_FALSE(lib->tracks()[3]->analyzing);
}

TEST(MusicLibraryState, TheLaterOfTwoEqualHashesIsIndexed)
{
    Store s;
    s.store->insert(
        {makeTrack("/a.wav", "SAME", true), makeTrack("/b.wav", "SAME", true), makeTrack("/c.wav", "", true)});
    MusicLibraryRef lib = idleLibrary(s.store);
    EXPECT_EQ(MusicLibraryTestAccess::byHash(*lib).size(), 1) << "no entry for the empty hash";
    EXPECT_EQ(lib->trackForHash("SAME"), lib->tracks()[1]);
    EXPECT_EQ(lib->analysisTotal(), 0);
}

// The thread measures what was stored unanalysed: a real file, a file that
// does not decode, and a file that is gone.
TEST(AnalysisThread, FillsTheFieldsAndTellsUnreadableFromMissing)
{
    Store s;
    QTemporaryDir d;
    const int rate = 48000;
    // 0.5 s of silence, then 3 s of tone.
    std::vector<float> sig(size_t(rate), 0.0f); // 0.5 s of stereo frames
    const std::vector<float> tone = fixtures::tone(rate, 2, 3.0, 1000, 0.5);
    sig.insert(sig.end(), tone.begin(), tone.end());
    const QString good = d.filePath("good.wav");
    ASSERT_TRUE(fixtures::writeSignal(good.toStdString(), fixtures::Format::Wav, rate, 2, sig));
    const QString broken = d.filePath("broken.wav");
    ASSERT_TRUE(writeBytes(broken, QByteArray(3000, 'q')));
    s.store->insert(
        {makeTrack(good, "G", false), makeTrack(broken, "B", false), makeTrack(d.filePath("gone.wav"), "X", false)});

    MusicLibraryRef lib = MusicLibrary::create(s.store, musiclib_test::copyFolder());
    int progress = 0;
    lib->onAnalysisProgress = [&] { ++progress; };
    // Failed tracks leave the analyzing state too, so the wait ends for all three files.
    ASSERT_TRUE(runUntil([&] {
        return std::none_of(lib->tracks().begin(), lib->tracks().end(), [](const TrackRef& t) { return t->analyzing; });
    }));
    lib->stopAnalysis();
    EXPECT_EQ(progress, 3);
    EXPECT_EQ(lib->analysisTotal(), 0);

    const TrackRef g = lib->tracks()[0];
    EXPECT_TRUE(g->analyzed);
    EXPECT_FALSE(g->missing);
    EXPECT_NEAR(g->dur, 3.5, 0.01);
    // The engine's own measurement of the file is what the track must hold.
    engine_analysis_result direct{};
    std::vector<float> wave(1200);
    ASSERT_EQ(engine_analyze_file(good.toUtf8().constData(), &direct, wave.data(), 1200, nullptr), 0);
    ASSERT_TRUE(g->lufs);
    EXPECT_EQ(*g->lufs, direct.integrated_lufs);
    // A sine of amplitude 0.5 has a mean square of 0.125 in each channel, 0.25 in sum, which is
    // about -6 LUFS; the bounds leave room around that.
    EXPECT_GT(*g->lufs, -12.0);
    EXPECT_LT(*g->lufs, -3.0);
    ASSERT_TRUE(g->truePeakDb);
    EXPECT_NEAR(*g->truePeakDb, 20 * std::log10(0.5), 0.3);
    ASSERT_TRUE(g->wave);
    // The engine's raw floats go through the same conversion first, since the track holds the
    // converted form.
    EXPECT_EQ(*g->wave, Waveform::fromPoints(wave)) << "held as the database will hold it";
    ASSERT_EQ(g->wave->size(), 1200u);
    // The silence is 0.5 of 3.5 s, about the first 171 of 1200 points, so the first point lies
    // well inside it and the last one in the tone.
    EXPECT_NEAR(g->wave->point(0), 0.0, 0.01) << "the silent start";
    EXPECT_GT(g->wave->point(1199), 0.2) << "the tone";
    EXPECT_NEAR(g->inP, 0.5, 0.011) << "the lead-in becomes the start";
    EXPECT_EQ(std::round(g->inP * 100), g->inP * 100) << "rounded to hundredths";
    EXPECT_TRUE(g->autoTrim);

    const TrackRef b = lib->tracks()[1];
    EXPECT_FALSE(b->analyzed);
    EXPECT_FALSE(b->missing) << "a file that is there is never missing";
    const TrackRef x = lib->tracks()[2];
    EXPECT_FALSE(x->analyzed);
    EXPECT_TRUE(x->missing);

    // The results reach the database with the next flush.
    s.store->flush();
    // Waits for the writes queued before it, so that loadAll reads the saved rows.
    s.store->writes.sync([] {});
    const std::vector<TrackRef> rows = s.store->loadAll();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0]->analyzed);
    EXPECT_NEAR(rows[0]->inP, g->inP, 1e-9);
}

TEST(AnalysisThread, QuitLeavesQueuedTracksWaiting)
{
    Store s;
    MusicLibraryRef lib = idleLibrary(s.store);
    // Wait until the thread has really ended, then queue: nothing is taken.
    ASSERT_TRUE(runUntil([&] { return lib.use_count() == 1; }));
    TrackRef t = makeTrack("/nowhere.wav", "N", false);
    lib->queueForAnalysis(t);
    // Gives a result, had there been one, the chance to arrive before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(t->analyzing);
    EXPECT_EQ(lib->analysisTotal(), 1);
    EXPECT_EQ(MusicLibraryTestAccess::queuedForAnalysis(*lib), 1u);
}

TEST(FileUtilities, MissingIndices)
{
    QTemporaryDir d;
    ASSERT_TRUE(writeBytes(d.filePath("a"), "1"));
    ASSERT_TRUE(writeBytes(d.filePath("b"), "2"));
    // The result holds positions in the given list, counted from 0: "zz" is at 1 and "yy" at 3.
    EXPECT_EQ(MusicLibrary::missingIndices({d.filePath("a"), d.filePath("zz"), d.filePath("b"), d.filePath("yy")}),
              (QSet<int>{1, 3}));
}

} // namespace
