#include "app/AppModel.h"
#include "packages/Playlist.h"

#include <QHash>

std::vector<TrackRef> AppModel::findLibraryTracks(const QList<PlaylistItemRef>& items) const
{
    std::vector<TrackRef> found(size_t(items.size()));
    // Items left to match by name: index into items.
    std::vector<qsizetype> byName;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PlaylistItem& item = *items[i];
        if (!item.hash.isEmpty()) {
            if (TrackRef t = lib->trackForHash(item.hash)) {
                found[size_t(i)] = std::move(t);
                continue;
            }
            // As findLibraryTrack: a packed file the library never saw is
            // not a library song that shares its name.
            if (item.entry)
                continue;
        }
        byName.push_back(i);
    }
    if (byName.empty())
        return found;
    // Each key names the first track, in library order, whose file name or
    // title folds to it: the track findLibraryTrack's scan stops at. Filled
    // from the end, so an earlier track overwrites a later one.
    const std::vector<TrackRef>& tracks = lib->tracks();
    QHash<QString, size_t> first;
    first.reserve(qsizetype(2 * tracks.size()));
    for (size_t k = tracks.size(); k-- > 0;) {
        first.insert(fileNameKey(tracks[k]->fileName), k);
        first.insert(tracks[k]->searchKey, k);
    }
    for (qsizetype i : byName) {
        const auto it = first.constFind(fileNameKey(items[i]->file));
        if (it != first.constEnd())
            found[size_t(i)] = tracks[*it];
    }
    return found;
}
