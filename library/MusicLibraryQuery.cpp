// What the library column shows: a chip's tracks_, narrowed by the search
// words, in the chip's own order. Read only, main thread.
#include "library/MusicLibrary.h"

#include "library/TextUtil.h"

#include <QDateTime>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int64_t kNewWindowMs = 86'400'000; // "new": imported within the last 24 hours

struct Chip {
    enum Kind { All, NoGroup, Fav, Recent, New, Group } kind = All;
    QString key;
    int64_t now = 0;

    explicit Chip(const QString& k) : key(k)
    {
        if (k == QLatin1String("all"))
            kind = All;
        else if (k == QLatin1String("none"))
            kind = NoGroup;
        else if (k == QLatin1String("fav"))
            kind = Fav;
        else if (k == QLatin1String("recent"))
            kind = Recent;
        else if (k == QLatin1String("new"))
            kind = New;
        else
            kind = Group;
        if (kind == New)
            now = QDateTime::currentMSecsSinceEpoch();
    }

    bool holds(const Track& t) const
    {
        switch (kind) {
        case All:
            return true;
        case NoGroup:
            return t.tags.isEmpty();
        case Fav:
            return t.fav;
        case Recent:
            return t.lastPlayed > 0;
        case New:
            return t.imported > 0 && t.imported > now - kNewWindowMs;
        case Group:
            return t.tags.contains(key);
        }
        return false;
    }
};

QStringList searchWords(const QString& search)
{
    return foldForSearch(trimBlanks(search)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The keys are compared as plain UTF-16 code units: Qt's own substring search
// is built for long texts and costs several times more on short keys.
std::u16string_view view(const QString& s)
{
    return {reinterpret_cast<const char16_t*>(s.constData()), size_t(s.size())};
}

bool matchesAll(std::u16string_view key, const std::vector<std::u16string_view>& words)
{
    for (const std::u16string_view w : words)
        if (key.find(w) == std::u16string_view::npos)
            return false;
    return true;
}

// The code units a text holds, as a set that may say yes wrongly but never
// no wrongly: a key whose set lacks one of a word's cannot contain the word.
uint64_t unitMask(std::u16string_view s)
{
    uint64_t m = 0;
    for (const char16_t c : s) {
        unsigned bit;
        if (c >= u'a' && c <= u'z')
            bit = c - u'a';
        else if (c >= u'0' && c <= u'9')
            bit = 26 + (c - u'0');
        else
            bit = 36 + c % 28;
        m |= uint64_t(1) << bit;
    }
    return m;
}

// Where [0, n) is cut to be worked on in up to four shares side by side:
// 100,000 tracks walked on one thread are tens of milliseconds of the start,
// mostly waiting for memory.
std::vector<size_t> shareBounds(size_t n)
{
    constexpr size_t kPerShare = 16384; // below this, one thread is as quick
    const size_t shares = std::min<size_t>(
        {4, std::max<size_t>(1, std::thread::hardware_concurrency()), std::max<size_t>(1, n / kPerShare)});
    std::vector<size_t> at(shares + 1);
    for (size_t k = 0; k <= shares; ++k)
        at[k] = n * k / shares;
    return at;
}

// work(from, to) for each share of the bounds, side by side.
template <class Work>
void inShares(const std::vector<size_t>& at, Work work)
{
    std::vector<std::thread> helpers;
    for (size_t k = 1; k + 1 < at.size(); ++k) {
        try {
            helpers.emplace_back(work, at[k], at[k + 1]);
        } catch (const std::system_error&) {
            work(at[k], at[k + 1]); // no thread to be had: this one does the share
        }
    }
    work(at[0], at[1]);
    for (std::thread& h : helpers)
        h.join();
}

// std::stable_sort of positions: the shares sorted side by side, then
// merged. Both steps keep equal keys in their order, so the result is the
// one stable sort's.
template <class Less>
void stableSortInShares(std::vector<uint32_t>& v, Less less)
{
    const std::vector<size_t> at = shareBounds(v.size());
    const auto it = [&v](size_t i) { return v.begin() + std::ptrdiff_t(i); };
    inShares(at, [&](size_t from, size_t to) { std::stable_sort(it(from), it(to), less); });
    const size_t shares = at.size() - 1;
    for (size_t width = 1; width < shares; width *= 2)
        for (size_t k = 0; k + width < shares; k += 2 * width)
            std::inplace_merge(it(at[k]), it(at[k + width]), it(at[std::min(k + 2 * width, shares)]), less);
}

// Plain code-unit order: on folded keys this is alphabetical without accents.
bool keyLess(const TrackRef& a, const TrackRef& b)
{
    return view(a->searchKey) < view(b->searchKey);
}

// Asks for a track's first bytes (the reference count before it and the
// fields every chip reads) ahead of their use, so that the reads of a walk
// over 100,000 tracks overlap instead of waiting for memory one after
// another. A hint never faults, whatever the address.
inline void prefetchTrack(const Track* t)
{
    const char* p = reinterpret_cast<const char*>(t);
    __builtin_prefetch(p - 16);
    __builtin_prefetch(p + 48);
}

// Tracks asked for ahead of the one being read.
constexpr size_t kAhead = 16;

// A group's id list as places: an id listed twice keeps its first place.
QHash<int64_t, qsizetype> placesOf(const QList<int64_t>& ids)
{
    QHash<int64_t, qsizetype> place;
    place.reserve(ids.size());
    for (qsizetype i = ids.size() - 1; i >= 0; --i)
        place.insert(ids[i], i);
    return place;
}

} // namespace

std::vector<TrackRef> groupOrderSorted(std::vector<TrackRef> tracks, const QList<int64_t>& ids)
{
    const QHash<int64_t, qsizetype> place = placesOf(ids);
    const qsizetype unlisted = ids.size();
    std::stable_sort(tracks.begin(), tracks.end(), [&](const TrackRef& a, const TrackRef& b) {
        const qsizetype pa = place.value(a->id, unlisted);
        const qsizetype pb = place.value(b->id, unlisted);
        if (pa != pb)
            return pa < pb;
        return keyLess(a, b);
    });
    return tracks;
}

bool MusicLibrary::SearchIndex::holdsTag(size_t pos, uint32_t id) const
{
    for (uint32_t k = tagsAt[pos]; k < tagsAt[pos + 1]; ++k)
        if (tagList[k] == id)
            return true;
    return false;
}

const MusicLibrary::SearchIndex& MusicLibrary::searchIndex() const
{
    return updated(searchIndex_, tracks_);
}

const MusicLibrary::SearchIndex& MusicLibrary::updated(SearchIndex& ix, const std::vector<TrackRef>& tracks)
{
    const size_t n = tracks.size();
    const uint64_t renames = Track::renameCount();
    const uint64_t tagChanges = TagList::changeCount();
    bool current = ix.renames == renames && ix.owners.size() == n && !ix.tagsAt.empty();
    for (size_t i = 0; current && i < n; ++i)
        current = !ix.owners[i].owner_before(tracks[i]) && !tracks[i].owner_before(ix.owners[i]);
    if (current && ix.tagChanges == tagChanges)
        return ix;

    ix.tagChanges = tagChanges;
    ix.tagIds.clear();
    ix.tagsAt.assign(1, 0);
    ix.tagsAt.reserve(n + 1);
    ix.tagList.clear();
    for (size_t i = 0; i < n; ++i) {
        for (const QString& key : tracks[i]->tags) {
            auto id = ix.tagIds.constFind(key);
            if (id == ix.tagIds.cend())
                id = ix.tagIds.insert(key, uint32_t(ix.tagIds.size()));
            ix.tagList.push_back(*id);
        }
        ix.tagsAt.push_back(uint32_t(ix.tagList.size()));
    }
    if (current)
        return ix;

    ix.renames = renames;
    ix.owners.assign(tracks.begin(), tracks.end());
    // Sorted on a flat copy in library order, for the same reason the scan
    // uses one. Each key's place is known from the lengths alone, so the
    // shares copy side by side.
    const std::vector<size_t> shares = shareBounds(n);
    std::vector<uint32_t> at(n + 1, 0);
    for (size_t i = 0; i < n; ++i)
        at[i + 1] = at[i] + uint32_t(tracks[i]->searchKey.size());
    std::u16string flat(at[n], u'\0');
    inShares(shares, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const std::u16string_view key = view(tracks[i]->searchKey);
            std::copy(key.begin(), key.end(), flat.begin() + at[i]);
        }
    });
    auto keyOf = [&](uint32_t i) { return std::u16string_view(flat.data() + at[i], at[i + 1] - at[i]); };
    ix.byKey.resize(n);
    for (size_t i = 0; i < n; ++i)
        ix.byKey[i] = uint32_t(i);
    stableSortInShares(ix.byKey, [&](uint32_t a, uint32_t b) { return keyOf(a) < keyOf(b); });
    ix.offsets.assign(n + 1, 0);
    for (size_t r = 0; r < n; ++r)
        ix.offsets[r + 1] = ix.offsets[r] + uint32_t(keyOf(ix.byKey[r]).size());
    ix.text.assign(flat.size(), u'\0');
    ix.units.assign(n, 0);
    auto sorted = std::make_shared<std::vector<TrackRef>>(n);
    inShares(shares, [&](size_t from, size_t to) {
        for (size_t r = from; r < to; ++r) {
            const uint32_t p = ix.byKey[r];
            const std::u16string_view key = keyOf(p);
            std::copy(key.begin(), key.end(), ix.text.begin() + ix.offsets[r]);
            ix.units[r] = unitMask(key);
            (*sorted)[r] = tracks[p];
        }
    });
    ix.sorted = std::move(sorted);
    return ix;
}

TrackList MusicLibrary::filtered(const QString& search, const QString& chipKey,
                                 const std::optional<QList<int64_t>>& order) const
{
    const QStringList words = searchWords(search);
    std::vector<std::u16string_view> wordViews;
    uint64_t wanted = 0;
    for (const QString& w : words) {
        wordViews.push_back(view(w));
        wanted |= unitMask(view(w));
    }
    const Chip chip(chipKey);
    const SearchIndex& ix = searchIndex();
    const char16_t* text = ix.text.data();
    auto keyAtRank = [&ix, text](size_t r) {
        return std::u16string_view(text + ix.offsets[r], ix.offsets[r + 1] - ix.offsets[r]);
    };
    const size_t n = tracks_.size();

    // The chip's test for every track, in library order (the order the tracks
    // were allocated in, so the reads run ahead well), with the time the
    // "recent" and "new" chips sort by.
    const bool anyTrack = chip.kind == Chip::All;
    const bool byTime = chip.kind == Chip::Recent || chip.kind == Chip::New;
    std::vector<uint8_t> onChip;
    std::vector<int64_t> when;
    if (chip.kind == Chip::NoGroup || chip.kind == Chip::Group) {
        onChip.resize(n);
        const auto id = ix.tagIds.constFind(chip.key);
        for (size_t p = 0; p < n; ++p)
            onChip[p] = chip.kind == Chip::NoGroup ? ix.tagsAt[p] == ix.tagsAt[p + 1]
                                                   : id != ix.tagIds.cend() && ix.holdsTag(p, *id);
    } else if (!anyTrack) {
        onChip.resize(n);
        if (byTime)
            when.resize(n);
        for (size_t p = 0; p < n; ++p) {
            if (p + kAhead < n)
                prefetchTrack(tracks_[p + kAhead].get());
            const Track& t = *tracks_[p];
            onChip[p] = chip.holds(t);
            if (byTime)
                when[p] = chip.kind == Chip::Recent ? t.lastPlayed : t.imported;
        }
    }

    // Walked in key order (equal keys in library order), so every list comes
    // out already in search-key order.
    struct Hit {
        uint32_t rank, pos;
    };
    std::vector<Hit> hits;
    const uint64_t* units = ix.units.data();
    for (size_t r = 0; r < ix.byKey.size(); ++r) {
        if ((units[r] & wanted) != wanted)
            continue;
        const uint32_t p = ix.byKey[r];
        if ((anyTrack || onChip[p]) && (wordViews.empty() || matchesAll(keyAtRank(r), wordViews)))
            hits.push_back({uint32_t(r), p});
    }

    if (chip.kind == Chip::Recent) {
        std::sort(hits.begin(), hits.end(), [&when](const Hit& a, const Hit& b) {
            return when[a.pos] != when[b.pos] ? when[a.pos] > when[b.pos] : a.pos < b.pos;
        });
    } else if (chip.kind == Chip::New) {
        std::sort(hits.begin(), hits.end(), [&when](const Hit& a, const Hit& b) {
            return when[a.pos] != when[b.pos] ? when[a.pos] > when[b.pos] : a.rank < b.rank;
        });
    } else if (!wordViews.empty()) {
        const std::u16string_view first = wordViews.front();
        std::stable_partition(hits.begin(), hits.end(),
                              [&](const Hit& h) { return keyAtRank(h.rank).starts_with(first); });
    } else if (order && !order->isEmpty()) {
        // The group's order first; the hits are in key order already, which a
        // stable sort keeps for tracks of one place (the unlisted ones).
        const QHash<int64_t, qsizetype> place = placesOf(*order);
        const qsizetype unlisted = order->size();
        std::vector<std::pair<qsizetype, Hit>> placed;
        placed.reserve(hits.size());
        for (const Hit& h : hits)
            placed.emplace_back(place.value(tracks_[h.pos]->id, unlisted), h);
        std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < placed.size(); ++i)
            hits[i] = placed[i].second;
    }

    std::vector<uint32_t> ranks(hits.size());
    for (size_t i = 0; i < hits.size(); ++i)
        ranks[i] = hits[i].rank;
    return TrackList(ix.sorted, std::move(ranks));
}

int MusicLibrary::ChipCounts::of(const QString& chipKey) const
{
    switch (Chip(chipKey).kind) {
    case Chip::All:
        return all;
    case Chip::NoGroup:
        return none;
    case Chip::Fav:
        return fav;
    case Chip::Recent:
        return recent;
    case Chip::New:
        return fresh;
    case Chip::Group:
        return groups.value(chipKey);
    }
    return 0;
}

MusicLibrary::ChipCounts MusicLibrary::chipCounts() const
{
    ChipCounts c;
    const SearchIndex& ix = searchIndex();
    const Chip fresh(QStringLiteral("new"));
    const size_t n = tracks_.size();
    c.all = int(n);
    std::vector<int> byTag(ix.tagIds.size(), 0);
    for (size_t p = 0; p < n; ++p) {
        if (p + kAhead < n)
            prefetchTrack(tracks_[p + kAhead].get());
        const uint32_t from = ix.tagsAt[p], to = ix.tagsAt[p + 1];
        c.none += from == to;
        for (uint32_t k = from; k < to; ++k)
            if (std::find(ix.tagList.begin() + from, ix.tagList.begin() + k, ix.tagList[k]) == ix.tagList.begin() + k)
                ++byTag[ix.tagList[k]]; // a track counts once per group
        const Track& t = *tracks_[p];
        c.fav += t.fav;
        c.recent += t.lastPlayed > 0;
        if (fresh.holds(t)) {
            ++c.fresh;
            c.freshUntil = std::min(c.freshUntil, t.imported + kNewWindowMs);
        }
    }
    for (auto it = ix.tagIds.cbegin(); it != ix.tagIds.cend(); ++it)
        c.groups.insert(it.key(), byTag[it.value()]);
    return c;
}

TrackRef MusicLibrary::trackForHash(const QString& hash) const
{
    return byHash_.value(hash);
}
