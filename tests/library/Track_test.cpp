/*
 * Checks what a track derives from its fields (search key, edited state), how sets tell tracks
 * apart, and how tracks made on several threads live and die. The edit cases write the fields
 * directly and then ask for the answer, while names go through setName, which cleans the name and
 * renews the search key in one call. The threaded test joins its makers before reading their
 * tracks, and only then lets other threads free them.
 */
#include "library/Track.h"

#include "support/library_qt_print.h"

#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>
#include <vector>

TEST(Track, NewTrackHoldsConstructionValues)
{
    const Track t;
    EXPECT_EQ(t.id, 0);
    EXPECT_TRUE(t.filePath.isEmpty() && t.fileName.isEmpty() && t.searchKey.isEmpty() && t.name.isEmpty()
                && t.note.isEmpty() && t.quickHash.isEmpty());
    EXPECT_TRUE(t.tags.isEmpty());
    EXPECT_EQ(t.warn, 10);
    EXPECT_TRUE(t.loud);
    EXPECT_FALSE(t.lufs || t.truePeakDb || t.outP || t.watchRoot || t.wave);
    EXPECT_FALSE(t.fav || t.edited || t.junk || t.autoTrim || t.analyzed || t.analyzing || t.missing);
    EXPECT_EQ(t.dur, 0);
    EXPECT_EQ(t.inP + t.fadeIn + t.fadeOut + t.vol, 0);
    EXPECT_EQ(t.lastPlayed + t.imported, 0);
}

TEST(Track, SetsHoldObjectsNotContents)
{
    auto a = std::make_shared<Track>();
    auto b = std::make_shared<Track>();
    // Both tracks still have equal default contents, so a set comparing contents would hold 1 and
    // one that kept repeats would hold 3.
    TrackSet set{a, b, a};
    EXPECT_EQ(set.size(), 2u);

    // The ids change after insertion, and trackSetIds must give the current ones.
    a->id = 7;
    b->id = 9;
    auto ids = trackSetIds(set);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int64_t>{7, 9}));
}

TEST(Track, SetNameKeepsSearchKey)
{
    Track t;
    t.setName(QStringLiteral("Đường Về"));
    EXPECT_EQ(t.searchKey, QStringLiteral("duong ve"));
}

// Whatever hands a track its name (a package, the operator, a row an older
// version stored), the name holds no control characters.
TEST(Track, SetNameDropsControlCharacters)
{
    Track t;
    // The line break pair becomes one space, the control characters at the end leave none behind,
    // and the printable rest of the escape sequence stays.
    t.setName(QString::fromUtf8("\x1b[2JĐường\r\nVề\u0085\x07"));
    EXPECT_EQ(t.name, QString::fromUtf8("[2JĐường Về"));
    EXPECT_EQ(t.searchKey, QStringLiteral("[2jduong ve"));
}

TEST(Track, HasEditsTable)
{
    const struct {
        const char* what;
        void (*set)(Track&);
        bool edited;
    } cases[] = {
        {"plain", [](Track&) {}, false},
        {"inP exactly 0.05", [](Track& t) { t.inP = 0.05; }, false},
        {"inP 0.06", [](Track& t) { t.inP = 0.06; }, true},
        {"inP 0.3 set by analysis",
         [](Track& t) {
             // An in point of 0.3 would count as an edit by itself; autoTrim marks it as not the
             // operator's.
             t.inP = 0.3;
             t.autoTrim = true;
         },
         false},
        {"outP while dur is 0", [](Track& t) { t.outP = 100; }, true},
        {"outP exactly dur - 0.05",
         [](Track& t) {
             // The limit is 100 - 0.05 = 99.95 and the comparison is strict, so 99.95 is unedited
             // while 99.9 below is an edit.
             t.dur = 100;
             t.outP = 99.95;
         },
         false},
        {"outP below dur - 0.05",
         [](Track& t) {
             t.dur = 100;
             t.outP = 99.9;
         },
         true},
        {"outP beyond dur",
         [](Track& t) {
             t.dur = 100;
             t.outP = 120;
         },
         false},
        {"fadeIn", [](Track& t) { t.fadeIn = 0.06; }, true},
        {"fadeOut", [](Track& t) { t.fadeOut = 0.06; }, true},
        {"fadeOut 0.05", [](Track& t) { t.fadeOut = 0.05; }, false},
        {"vol -0.06", [](Track& t) { t.vol = -0.06; }, true},
        {"vol 0.05", [](Track& t) { t.vol = 0.05; }, false},
        {"note and star only",
         [](Track& t) {
             t.note = QStringLiteral("x");
             t.fav = true;
         },
         false},
    };
    for (const auto& c : cases) {
        Track t;
        c.set(t);
        EXPECT_EQ(t.hasEdits(), c.edited) << c.what;
    }
}

TEST(Track, PathDotExtensionTable)
{
    // Only a dot in the last path component counts, the last such dot wins, and a dot with nothing
    // after it gives no extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/x/Song.MP3", ".mp3"},  {"/x/Song", ""},  {"/x.dir/Song", ""},
        {"/x/a.b.FLAC", ".flac"}, {"/x/Song.", ""}, {"Bài.Mp4", ".mp4"},
    };
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(pathDotExtension(QString::fromUtf8(path)), QString::fromUtf8(ext)) << path;
}

TEST(Track, MadeTracksAreDistinctAndFreedFromAnyThread)
{
    // Tracks come and go on the main thread, the import's threads and
    // whichever thread drops the last reference.
    constexpr int kThreads = 4, kEach = 5000;
    // Sized before the threads start, and each thread touches only its own inner list, so no lock
    // is needed.
    std::vector<std::vector<TrackRef>> made(kThreads);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&made, k] {
            for (int i = 0; i < kEach; ++i) {
                made[size_t(k)].push_back(Track::make());
                // Ids are unique across threads, for example 2 * 5000 + 3 = 10003, so two tracks
                // sharing memory would show up as a wrong id below.
                made[size_t(k)].back()->id = k * kEach + i;
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Every track is still held by its list here, so equal addresses could only mean one object
    // handed out twice.
    std::unordered_set<const Track*> seen;
    for (const auto& list : made)
        for (const TrackRef& t : list)
            seen.insert(t.get());
    EXPECT_EQ(seen.size(), size_t(kThreads * kEach));
    for (int k = 0; k < kThreads; ++k)
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(made[size_t(k)][size_t(i)]->id, k * kEach + i);

    // A weak reference keeps nothing alive, so it expires once the list drops the only owner.
    std::weak_ptr<Track> watch = made[0][0];
    threads.clear();
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&made, k] { made[size_t(k)].clear(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(watch.expired());
    TrackRef again = Track::make();
    EXPECT_EQ(again->id, 0) << "a reused place holds a fresh track";
    EXPECT_TRUE(again->name.isEmpty());
}
