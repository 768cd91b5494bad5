#include "packages/Playlist.h"

#include <QFileInfo>
#include <QSet>

#include <cmath>

namespace {

// Times in seconds and gains in dB closer than this are the same edit.
constexpr double tolerance = 0.05;

bool close(double a, double b)
{
    return std::fabs(a - b) < tolerance;
}

} // namespace

bool PlaylistItem::editsEqual(const Track& track, const PlaylistItem& item)
{
    // Both absent end points stand for the track's own end, as the track's
    // length is the one that was measured on this machine.
    return close(track.inP, item.inP) && close(track.outP.value_or(track.dur), item.outP.value_or(track.dur))
        && close(track.fadeIn, item.fadeIn) && close(track.fadeOut, item.fadeOut) && close(track.vol, item.vol)
        && track.warn == item.warn && track.loud == item.loud
        && track.note.normalized(QString::NormalizationForm_C) == item.note.normalized(QString::NormalizationForm_C);
}

void PlaylistItem::applyEdits(Track& track, const PlaylistItem& item)
{
    track.inP = item.inP;
    track.outP = item.outP;
    track.fadeIn = item.fadeIn;
    track.fadeOut = item.fadeOut;
    track.vol = item.vol;
    track.warn = item.warn;
    track.loud = item.loud;
    track.note = item.note;
    track.autoTrim = item.autoTrim && item.inP > 0;
    track.edited = true;
}

uint64_t Playlist::totalFileBytes(const std::vector<TrackRef>& tracks, const QList<PackagePad>& pads)
{
    QStringList paths;
    for (const TrackRef& t : tracks)
        paths.append(t->filePath);
    for (const PackagePad& p : pads)
        if (p.filePath && !p.filePath->isEmpty())
            paths.append(*p.filePath);
    // Exact comparison: on this system two spellings are two files.
    QSet<QString> seen;
    uint64_t total = 0;
    for (const QString& path : paths) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        const QFileInfo info(path);
        if (info.isFile())
            total += uint64_t(info.size());
    }
    return total;
}
