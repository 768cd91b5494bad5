/*
 * Checks which tracks the library lists for a search text, a chip and an optional group order, and
 * in which sequence. The fixture opens a fresh store and library for each test and puts hand-made
 * tracks straight into the library's track list and hash index, so no import or audio file is
 * involved. The tests then compare the names that filtered() returns, and the chip counts, with
 * lists written out by hand or with a reference sort. Some tests change tracks between two
 * queries, to show that the second one sees their present state.
 */
#include "library/MusicLibrary.h"

#include "support/library_qt_print.h"
#include "support/musiclib_access.h"
#include "support/musiclib_loop.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace musiclib_test;

namespace {

class QueryTest : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last: the store and library references are dropped before
    // the folder holding the database is removed.
    QTemporaryDir dir;
    LibraryStoreRef store;
    MusicLibraryRef lib;
    // Taken once per test, so the offsets between the times of its tracks are exact.
    int64_t now = QDateTime::currentMSecsSinceEpoch();

    void SetUp() override
    {
        app();
        store = LibraryStore::open(dir.filePath("kho_nhac.db"));
        lib = MusicLibrary::create(store, musiclib_test::copyFolder());
        // The tracks added below have no file behind them, so there is nothing to analyse.
        lib->stopAnalysis();
    }

    // Without an id the track gets the list size plus one, so the first is 1. The quick hash is
    // the id as text, so ids within a test must differ or two tracks would share one index entry.
    TrackRef add(const QString& name, int64_t id = 0)
    {
        auto t = std::make_shared<Track>();
        t->setName(name);
        t->id = id ? id : int64_t(lib->tracks().size() + 1);
        t->quickHash = QString::number(t->id);
        MusicLibraryTestAccess::tracks(*lib).push_back(t);
        MusicLibraryTestAccess::byHash(*lib).insert(t->quickHash, t);
        return t;
    }

    // An absent order and an empty one are different arguments; AGroupChipFollowsTheGroupOrder
    // passes both.
    QStringList names(const QString& search, const QString& chip,
                      const std::optional<QList<int64_t>>& order = std::nullopt) const
    {
        QStringList out;
        for (const TrackRef& t : lib->filtered(search, chip, order))
            out << t->name;
        return out;
    }
};

TEST_F(QueryTest, ChipsHoldTheirTracksAndCount)
{
    TrackRef plain = add("Plain");
    TrackRef grouped = add("Grouped");
    grouped->tags = {"g1", "g2"};
    TrackRef fav = add("Starred");
    fav->fav = true;
    // g10 begins with g1, so a chip that compared only the start of a key would wrongly list this
    // track under g1.
    fav->tags = {"g10"};
    TrackRef played = add("Played");
    played->lastPlayed = now - 1000;
    played->tags = {"g2"};
    TrackRef fresh = add("Fresh");
    fresh->imported = now - 23 * 3600 * 1000LL;
    TrackRef old = add("Old");
    // One millisecond past 24 hours. Time only moves on before the query, so this track stays
    // outside "new", while Fresh has an hour to spare.
    old->imported = now - 24 * 3600 * 1000LL - 1;
    TrackRef gone = add("Gone");
    gone->missing = true;

    struct Case {
        const char* chip;
        QStringList names; // by search key, the no-search order of these chips
    };
    // Group keys match whole and with their case: "g" finds nothing beside g1, and "ALL" is an
    // unknown group, not "all". An unknown chip gives an empty list, not the full one.
    const Case cases[] = {
        {"all", {"Fresh", "Gone", "Grouped", "Old", "Plain", "Played", "Starred"}},
        {"none", {"Fresh", "Gone", "Old", "Plain"}},
        {"fav", {"Starred"}},
        {"recent", {"Played"}},
        {"new", {"Fresh"}},
        {"g1", {"Grouped"}},
        {"g2", {"Grouped", "Played"}},
        {"g", {}},
        {"g10", {"Starred"}},
        {"nosuchgroup", {}},
        {"ALL", {}},
    };
    grouped->tags = {"g1", "g2", "g1"}; // a key listed twice still counts the track once
    const MusicLibrary::ChipCounts counts = lib->chipCounts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        EXPECT_EQ(names("", c.chip), c.names);
        EXPECT_EQ(counts.of(c.chip), c.names.size());
    }
    EXPECT_EQ(counts.of("all"), int(lib->tracks().size())) << "missing tracks count too";
}

TEST_F(QueryTest, SearchFoldsAccentsAndPutsPrefixMatchesFirst)
{
    add("Nhạc bản");
    add("Bản nhạc hay");
    add("Anh ba");
    add("Bài ca");
    add("Đường xưa");
    // Words may stand in any order, so both names match. "Bản nhạc hay" folds to "ban nhac hay",
    // which starts with the whole search, and so precedes the other.
    EXPECT_EQ(names("ban nhac", "all"), (QStringList{"Bản nhạc hay", "Nhạc bản"}));
    // The same words turned round reverse the result, and neither letter case nor extra blanks
    // matter.
    EXPECT_EQ(names("  nhac   BAN\t", "all"), (QStringList{"Nhạc bản", "Bản nhạc hay"}));
    // Two groups, each in key order: names starting with "ba", then names that hold it further on.
    EXPECT_EQ(names("ba", "all"), (QStringList{"Bài ca", "Bản nhạc hay", "Anh ba", "Nhạc bản"}));
    EXPECT_EQ(names("duong", "all"), QStringList{"Đường xưa"});
    EXPECT_EQ(names("đường", "all"), QStringList{"Đường xưa"});
    // One word that is found nowhere is enough to reject a name.
    EXPECT_EQ(names("ban khong", "all"), QStringList{});
    EXPECT_EQ(names(" \t ", "all"), names("", "all")) << "only blanks is no search";
}

TEST_F(QueryTest, RecentAndNewKeepTheirOrderWhateverTheSearch)
{
    TrackRef a = add("Ban A");
    TrackRef b = add("Ban B");
    TrackRef c = add("Ca C");
    a->lastPlayed = now - 3000;
    b->lastPlayed = now - 1000;
    c->lastPlayed = now - 2000;
    EXPECT_EQ(names("", "recent"), (QStringList{"Ban B", "Ca C", "Ban A"}));
    // All three names contain "a" and none starts with it, so a search order would give Ban A, Ban
    // B, Ca C. The latest played still leads.
    EXPECT_EQ(names("a", "recent"), (QStringList{"Ban B", "Ca C", "Ban A"}));

    a->imported = now - 5000;
    b->imported = now - 5000;
    c->imported = now - 1000;
    EXPECT_EQ(names("", "new"), (QStringList{"Ca C", "Ban A", "Ban B"}));
    EXPECT_EQ(names("ban", "new"), (QStringList{"Ban A", "Ban B"}));
}

TEST_F(QueryTest, AGroupChipFollowsTheGroupOrder)
{
    TrackRef x = add("Xa", 10);
    TrackRef y = add("Ya", 20);
    TrackRef z = add("Za", 30);
    TrackRef w = add("Wa", 40);
    for (const TrackRef& t : {x, y, z, w})
        t->tags = {"party"};
    EXPECT_EQ(names("", "party", QList<int64_t>{30, 10, 30, 20}), (QStringList{"Za", "Xa", "Ya", "Wa"}))
        << "an id's first place counts; an unlisted track comes last";
    // An empty order leaves all four tracks unlisted, which gives the same key order as no order
    // at all.
    EXPECT_EQ(names("", "party", QList<int64_t>{}), (QStringList{"Wa", "Xa", "Ya", "Za"}));
    EXPECT_EQ(names("", "party"), (QStringList{"Wa", "Xa", "Ya", "Za"}));
    EXPECT_EQ(names("a", "party", QList<int64_t>{30, 10}), (QStringList{"Wa", "Xa", "Ya", "Za"}))
        << "with words the search order wins";
}

TEST_F(QueryTest, EqualKeysKeepLibraryOrder)
{
    TrackRef first = add("Same");
    TrackRef second = add("Same");
    const TrackList out = lib->filtered("", "all");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], first);
    EXPECT_EQ(out[1], second);
}

// Large enough to be sorted in shares and merged: the order is the one
// stable sort of the library's keys, equal keys on either side of a share's
// edge included.
TEST_F(QueryTest, ALargeLibraryIsInTheOrderOfOneStableSort)
{
    std::vector<TrackRef> added;
    // The factor shares no divisor with 97, so the names run through 97 values in mixed order (0,
    // 62, 27 and so on). Each value occurs about 412 times, which leaves long runs of equal keys.
    for (int i = 0; i < 40000; ++i)
        added.push_back(add(QStringLiteral("Bài %1").arg((i * 7919) % 97)));
    std::vector<TrackRef> expected = added;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const TrackRef& a, const TrackRef& b) { return a->searchKey < b->searchKey; });
    const TrackList out = lib->filtered("", "all");
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(out[i], expected[i]) << "at " << i << ": " << out[i]->name.toStdString();
}

TEST_F(QueryTest, SearchFindsDigitsSignsAndOtherScripts)
{
    add("Live 2024 (Remix)");
    add("Giai điệu 20-24");
    add("Песня №7");
    add("東京 夜");
    add("a+b=c");
    const struct {
        const char* search;
        // Signs stay in the key: "0-2" is found inside "20-24". A word must occur in one piece, so
        // "京東" misses "東京", while "夜 東" is two words and matches in either order.
        QStringList names;
    } cases[] = {
        {"2024", {"Live 2024 (Remix)"}},
        {"20", {"Giai điệu 20-24", "Live 2024 (Remix)"}},
        {"(remix)", {"Live 2024 (Remix)"}},
        {"0-2", {"Giai điệu 20-24"}},
        {"ПЕСНЯ №7", {"Песня №7"}},
        {"京", {"東京 夜"}},
        {"夜 東", {"東京 夜"}},
        {"+b=", {"a+b=c"}},
        {"b+a", {}},
        {"京東", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(QString::fromUtf8(c.search), "all"), c.names) << c.search;
}

TEST_F(QueryTest, TheNextSearchSeesRenamesAndChangedTracks)
{
    TrackRef a = add("Alpha");
    add("Beta");
    ASSERT_EQ(names("alpha", "all"), QStringList{"Alpha"});

    // The rename must replace the search key too, or the old name would still be found.
    a->setName("Gamma");
    EXPECT_EQ(names("alpha", "all"), QStringList{});
    EXPECT_EQ(names("", "all"), (QStringList{"Beta", "Gamma"}));

    add("Alphabet");
    EXPECT_EQ(names("alpha", "all"), QStringList{"Alphabet"});

    // Out of the library and freed, then a fresh track that was never named
    // takes its place: the old key must not come back with it.
    MusicLibraryTestAccess::byHash(*lib).remove(a->quickHash);
    // Drops the test's own reference; the erase below then removes the library's.
    a.reset();
    MusicLibraryTestAccess::tracks(*lib).erase(lib->tracks().begin());
    auto fresh = std::make_shared<Track>();
    MusicLibraryTestAccess::tracks(*lib).insert(lib->tracks().begin(), fresh);
    EXPECT_EQ(names("gamma", "all"), QStringList{});
    // A track never named has an empty key, which sorts before the others.
    EXPECT_EQ(lib->filtered("", "all").front(), fresh);

    // Same tracks, other places: the chip must read the right one.
    std::swap(MusicLibraryTestAccess::tracks(*lib)[1], MusicLibraryTestAccess::tracks(*lib)[2]);
    ASSERT_EQ(lib->tracks()[2]->name, "Beta");
    // Set directly on the track with no call to the library, so the next query has to read the
    // field itself.
    lib->tracks()[2]->fav = true;
    EXPECT_EQ(names("", "fav"), QStringList{"Beta"});
    lib->tracks()[2]->tags.append("g5");
    EXPECT_EQ(names("", "g5"), QStringList{"Beta"});
    EXPECT_EQ(lib->chipCounts().of("g5"), 1);
    lib->tracks()[2]->tags.removeAll("g5");
    EXPECT_EQ(names("", "g5"), QStringList{});
    // Beta is starred but has no group left, so it counts under "none" with the other two.
    EXPECT_EQ(lib->chipCounts().of("none"), 3);
    EXPECT_EQ(names("", "all"), (QStringList{"", "Alphabet", "Beta"}));
}

TEST_F(QueryTest, TrackForHash)
{
    EXPECT_EQ(lib->trackForHash("1"), nullptr);
    TrackRef t = add("One");
    EXPECT_EQ(lib->trackForHash("1"), t);
    EXPECT_EQ(lib->trackForHash("2"), nullptr);
}

} // namespace
