// What the library column shows: a chip's tracks, narrowed by the search
// words, in the chip's own order. Read only, main thread.
#include "library/MusicLibrary.h"

#include "library/TextUtil.h"

#include <QDateTime>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr int64_t kNewWindowMs = 86'400'000; // "new": imported within the last 24 hours

struct Chip {
    enum Kind { All, NoGroup, Fav, Recent, New, Group } kind = All;
    QString key;
    int64_t now = 0;

    explicit Chip(const QString& k)
        : key(k)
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
        case All: return true;
        case NoGroup: return t.tags.isEmpty();
        case Fav: return t.fav;
        case Recent: return t.lastPlayed > 0;
        case New: return t.imported > 0 && t.imported > now - kNewWindowMs;
        case Group: return t.tags.contains(key);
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

// Plain code-unit order: on folded keys this is alphabetical without accents.
bool keyLess(const TrackRef& a, const TrackRef& b)
{
    return view(a->searchKey) < view(b->searchKey);
}

} // namespace

std::vector<TrackRef> groupOrderSorted(std::vector<TrackRef> tracks, const QList<int64_t>& ids)
{
    QHash<int64_t, qsizetype> place;
    place.reserve(ids.size());
    // Walked backwards so that an id listed twice keeps its first place.
    for (qsizetype i = ids.size() - 1; i >= 0; --i)
        place.insert(ids[i], i);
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

const MusicLibrary::SearchIndex& MusicLibrary::searchIndex() const
{
    SearchIndex& ix = searchIndex_;
    const size_t n = tracks_.size();
    const uint64_t renames = Track::renameCount();
    bool current = ix.renames == renames && ix.owners.size() == n;
    for (size_t i = 0; current && i < n; ++i)
        current = !ix.owners[i].owner_before(tracks_[i]) && !tracks_[i].owner_before(ix.owners[i]);
    if (current)
        return ix;

    ix.renames = renames;
    ix.owners.assign(tracks_.begin(), tracks_.end());
    // Sorted on a flat copy in library order, for the same reason the scan
    // uses one.
    std::u16string flat;
    std::vector<uint32_t> at(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        flat.append(view(tracks_[i]->searchKey));
        at[i + 1] = uint32_t(flat.size());
    }
    auto keyOf = [&](uint32_t i) { return std::u16string_view(flat.data() + at[i], at[i + 1] - at[i]); };
    ix.byKey.resize(n);
    for (size_t i = 0; i < n; ++i)
        ix.byKey[i] = uint32_t(i);
    std::stable_sort(ix.byKey.begin(), ix.byKey.end(), [&](uint32_t a, uint32_t b) { return keyOf(a) < keyOf(b); });
    ix.text.clear();
    ix.text.reserve(flat.size());
    ix.offsets.assign(1, 0);
    ix.offsets.reserve(n + 1);
    ix.units.clear();
    ix.units.reserve(n);
    for (const uint32_t p : ix.byKey) {
        ix.text.append(keyOf(p));
        ix.offsets.push_back(uint32_t(ix.text.size()));
        ix.units.push_back(unitMask(keyOf(p)));
    }
    return ix;
}

std::vector<TrackRef> MusicLibrary::filtered(const QString& search, const QString& chipKey,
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

    // Walked in key order (equal keys in library order), so every list comes
    // out already in search-key order.
    struct Hit {
        uint32_t rank, pos;
    };
    std::vector<Hit> hits;
    const uint64_t* units = ix.units.data();
    const bool anyTrack = chip.kind == Chip::All;
    for (size_t r = 0; r < ix.byKey.size(); ++r) {
        if ((units[r] & wanted) != wanted)
            continue;
        const uint32_t p = ix.byKey[r];
        if ((wordViews.empty() || matchesAll(keyAtRank(r), wordViews)) && (anyTrack || chip.holds(*tracks_[p])))
            hits.push_back({uint32_t(r), p});
    }

    if (chip.kind == Chip::Recent) {
        std::sort(hits.begin(), hits.end(), [this](const Hit& a, const Hit& b) {
            const int64_t la = tracks_[a.pos]->lastPlayed, lb = tracks_[b.pos]->lastPlayed;
            return la != lb ? la > lb : a.pos < b.pos;
        });
    } else if (chip.kind == Chip::New) {
        std::sort(hits.begin(), hits.end(), [this](const Hit& a, const Hit& b) {
            const int64_t ia = tracks_[a.pos]->imported, ib = tracks_[b.pos]->imported;
            return ia != ib ? ia > ib : a.rank < b.rank;
        });
    } else if (!wordViews.empty()) {
        const std::u16string_view first = wordViews.front();
        std::stable_partition(hits.begin(), hits.end(),
                              [&](const Hit& h) { return keyAtRank(h.rank).starts_with(first); });
    }

    std::vector<TrackRef> out;
    out.reserve(hits.size());
    for (const Hit& h : hits)
        out.push_back(tracks_[h.pos]);
    if (chip.kind != Chip::Recent && chip.kind != Chip::New && wordViews.empty() && order)
        out = groupOrderSorted(std::move(out), *order);
    return out;
}

int MusicLibrary::countForChip(const QString& chipKey) const
{
    const Chip chip(chipKey);
    int n = 0;
    for (const TrackRef& t : tracks_)
        if (chip.holds(*t))
            ++n;
    return n;
}

TrackRef MusicLibrary::trackForHash(const QString& hash) const
{
    return byHash_.value(hash);
}
