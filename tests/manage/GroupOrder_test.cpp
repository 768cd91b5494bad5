// The group order functions on the lists where their rules show: an id
// listed twice, unlisted ties, ids of tracks held by an undoable delete,
// drops from above and below, clamped positions and selected runs.
#include "manage/GroupOrder.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct Tracks {
    std::map<char, TrackRef> byLetter;
    // a=1, b=2, … ; the name sets the search key
    TrackRef operator[](char c)
    {
        TrackRef& t = byLetter[c];
        if (!t) {
            t = std::make_shared<Track>();
            t->id = c - 'a' + 1;
            t->setName(QString(QChar(c)));
        }
        return t;
    }
    std::vector<TrackRef> list(const char* letters)
    {
        std::vector<TrackRef> out;
        for (const char* p = letters; *p; ++p)
            out.push_back((*this)[*p]);
        return out;
    }
};

std::string letters(const std::vector<TrackRef>& list)
{
    std::string s;
    for (const TrackRef& t : list)
        s += t->name.toStdString();
    return s;
}

} // namespace

TEST(GroupOrder, SortedByStoredOrder)
{
    Tracks t;
    // d is listed twice: its first place counts; c and a are unlisted and
    // follow by search key.
    EXPECT_EQ(letters(groupOrderSorted(t.list("abcd"), {4, 2, 4})), "dbac");
    EXPECT_EQ(letters(groupOrderSorted(t.list("cadb"), {4, 2, 4})), "dbac");
    EXPECT_EQ(letters(groupOrderSorted(t.list("dcba"), {})), "abcd");

    // Equal search keys of unlisted tracks keep their input order.
    TrackRef x = std::make_shared<Track>(), y = std::make_shared<Track>();
    x->id = 10;
    y->id = 11;
    x->setName("Same");
    y->setName("same");
    const std::vector<TrackRef> sorted = groupOrderSorted({y, x}, {99});
    EXPECT_EQ(sorted[0], y);
    EXPECT_EQ(sorted[1], x);
}

TEST(GroupOrder, MergeKeepsIdsOutsideTheLibraryNearTheirPlace)
{
    Tracks t;
    const QList<int64_t> old{7, 5, 9};
    std::vector<TrackRef> edited{std::make_shared<Track>(), std::make_shared<Track>()};
    edited[0]->id = 9;
    edited[1]->id = 7;
    EXPECT_EQ(mergeGroupOrder(edited, old, {5, 7, 9}), (QList<int64_t>{9, 7}));
    EXPECT_EQ(mergeGroupOrder(edited, old, {7, 9}), (QList<int64_t>{9, 5, 7}));
    // An id repeated in the old order comes back once.
    EXPECT_EQ(mergeGroupOrder(edited, {5, 5, 8}, {7, 9}), (QList<int64_t>{5, 9, 8, 7}));
    EXPECT_EQ(idsInSet({3, 1, 3, 2, 4}, {1, 3, 4}), (QList<int64_t>{3, 1, 4}));
}

TEST(GroupOrder, InsertItemsAt)
{
    struct Case {
        const char* list;
        const char* items;
        std::optional<int> position;
        const char* want;
    } cases[] = {
        {"abcd", "d", 1, "adbc"}, // from below
        {"abcd", "a", 3, "bcad"}, // from above: b and c lie before place 3
        {"abcd", "a", std::nullopt, "bcda"},
        {"abcd", "dc", -5, "dcab"}, // clamped to the start
        {"abcd", "b", 99, "acdb"},  // clamped to the end
        {"abc", "xax", 1, "xabc"},  // new items, one repeated, with a member
        {"", "ab", 0, "ab"},
    };
    for (const Case& k : cases) {
        Tracks t;
        EXPECT_EQ(letters(insertItemsAt(t.list(k.list), t.list(k.items), k.position)), k.want)
            << k.list << " + " << k.items;
    }
}

TEST(GroupOrder, MoveSelectedBy)
{
    struct Case {
        const char* list;
        const char* selected;
        int step;
        const char* want;
    } cases[] = {
        {"abcd", "bc", 1, "adbc"}, {"abc", "bc", 1, "abc"},    // a run at the end stays
        {"bac", "bc", -1, "bca"},  {"abcd", "ad", -3, "abdc"}, // a at the start stays; only the sign counts
        {"abcd", "a", 0, "bacd"},  {"a", "a", 1, "a"},
    };
    for (const Case& k : cases) {
        Tracks t;
        const std::vector<TrackRef> sel = t.list(k.selected);
        EXPECT_EQ(letters(moveSelectedBy(t.list(k.list), TrackSet(sel.begin(), sel.end()), k.step)), k.want)
            << k.list << " " << k.selected << " " << k.step;
    }
}
