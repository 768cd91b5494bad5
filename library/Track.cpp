#include "library/Track.h"

#include "library/TextUtil.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<uint64_t> renames{0};
}

void Track::setName(const QString& title)
{
    name = title;
    searchKey = foldForSearch(title);
    renames.fetch_add(1, std::memory_order_relaxed);
}

uint64_t Track::renameCount()
{
    return renames.load(std::memory_order_relaxed);
}

bool Track::hasEdits() const
{
    // 0.05 s slack: values the operator cannot tell from zero are no edit.
    if (inP > 0.05 && !autoTrim)
        return true;
    if (outP && (dur <= 0 || *outP < dur - 0.05))
        return true;
    if (fadeIn > 0.05 || fadeOut > 0.05)
        return true;
    return std::fabs(vol) > 0.05;
}

QList<int64_t> trackSetIds(const TrackSet& tracks)
{
    QList<int64_t> ids;
    ids.reserve(qsizetype(tracks.size()));
    for (const TrackRef& t : tracks)
        ids.append(t->id);
    return ids;
}

QString pathDotExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView last = QStringView(path).mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == last.size() - 1)
        return QString();
    return QLatin1Char('.') + last.mid(dot + 1).toString().toLower();
}
