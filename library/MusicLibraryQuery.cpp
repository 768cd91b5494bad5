// What the library column shows: a chip's tracks, narrowed by the search
// words, in the chip's own order. Read only, main thread.
#include "library/MusicLibrary.h"

#include "library/TextUtil.h"

#include <QDateTime>

#include <algorithm>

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

bool matchesAll(const Track& t, const QStringList& words)
{
    for (const QString& w : words)
        if (!t.searchKey.contains(w))
            return false;
    return true;
}

bool keyLess(const TrackRef& a, const TrackRef& b)
{
    // Plain code-unit order: on folded keys this is alphabetical without accents.
    return QStringView(a->searchKey).compare(QStringView(b->searchKey), Qt::CaseSensitive) < 0;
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

std::vector<TrackRef> MusicLibrary::filtered(const QString& search, const QString& chipKey,
                                             const std::optional<QList<int64_t>>& order) const
{
    const QStringList words = searchWords(search);
    const Chip chip(chipKey);
    std::vector<TrackRef> out;
    for (const TrackRef& t : tracks)
        if (chip.holds(*t) && matchesAll(*t, words))
            out.push_back(t);

    if (chip.kind == Chip::Recent) {
        std::stable_sort(out.begin(), out.end(),
                         [](const TrackRef& a, const TrackRef& b) { return a->lastPlayed > b->lastPlayed; });
    } else if (chip.kind == Chip::New) {
        std::stable_sort(out.begin(), out.end(), [](const TrackRef& a, const TrackRef& b) {
            if (a->imported != b->imported)
                return a->imported > b->imported;
            return keyLess(a, b);
        });
    } else if (!words.isEmpty()) {
        const QString& first = words.front();
        std::stable_sort(out.begin(), out.end(), [&first](const TrackRef& a, const TrackRef& b) {
            const bool sa = a->searchKey.startsWith(first);
            const bool sb = b->searchKey.startsWith(first);
            if (sa != sb)
                return sa;
            return keyLess(a, b);
        });
    } else if (order) {
        out = groupOrderSorted(std::move(out), *order);
    } else {
        std::stable_sort(out.begin(), out.end(), keyLess);
    }
    return out;
}

int MusicLibrary::countForChip(const QString& chipKey) const
{
    const Chip chip(chipKey);
    int n = 0;
    for (const TrackRef& t : tracks)
        if (chip.holds(*t))
            ++n;
    return n;
}

TrackRef MusicLibrary::trackForHash(const QString& hash) const
{
    return byHash.value(hash);
}
