// Matching a playlist's items to the library's tracks: by the file's quick
// hash first, then by a name folded for search.
#include "manage/FileNameKey.h"
#include "manage/PlaylistImport.h"
#include "packages/Playlist.h"

#include <QFileInfo>
#include <QHash>

void PlaylistImport::resolvePlaylistItems(Playlist& playlist) const
{
    QList<PlaylistItemRef> open;
    for (const PlaylistItemRef& item : playlist.items)
        if (!item->resolvedPath)
            open.append(item);
    if (open.isEmpty())
        return;
    // One pass over the library for all of them: item by item, a long list
    // of names the library lacks held the window for seconds.
    const std::vector<TrackRef> found = findLibraryTracks(open);
    for (qsizetype i = 0; i < open.size(); ++i) {
        const TrackRef& t = found[size_t(i)];
        if (t && QFileInfo(t->filePath).isFile())
            open[i]->resolvedPath = t->filePath;
    }
}

TrackRef PlaylistImport::findLibraryTrack(const PlaylistItem& item) const
{
    if (!item.hash.isEmpty()) {
        if (TrackRef t = lib_->trackForHash(item.hash))
            return t;
        // The list carries this very file and the library has never seen
        // it: a library song that merely shares its name is another song.
        if (item.entry)
            return nullptr;
    }
    const QString key = fileNameKey(item.file);
    for (const TrackRef& t : lib_->tracks())
        if (fileNameKey(t->fileName) == key || t->searchKey == key)
            return t;
    return nullptr;
}

std::vector<TrackRef> PlaylistImport::findLibraryTracks(const QList<PlaylistItemRef>& items) const
{
    std::vector<TrackRef> found(size_t(items.size()));
    // Items left to match by name: index into items.
    std::vector<qsizetype> byName;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PlaylistItem& item = *items[i];
        if (!item.hash.isEmpty()) {
            if (TrackRef t = lib_->trackForHash(item.hash)) {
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
    const std::vector<TrackRef>& tracks = lib_->tracks();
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
