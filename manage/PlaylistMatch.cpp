// Matching a playlist's items to the library's tracks: by the file's quick
// hash first, then by a name folded for search.
#include "manage/FileNameKey.h"
#include "manage/PlaylistImport.h"
#include "packages/Playlist.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

namespace {

// A library this large is matched by name off the main thread: folding
// every name of 100,000 tracks takes a good part of a second.
constexpr size_t kMatchOffMainFrom = 5000;

// Background. For each wanted file name, the position of the first track,
// in library order, whose file name or title folds to the same key; -1 for
// none.
std::vector<qsizetype> firstByName(const QStringList& fileNames, const QStringList& searchKeys,
                                   const QStringList& wanted)
{
    QHash<QString, qsizetype> first;
    first.reserve(2 * fileNames.size());
    for (qsizetype k = fileNames.size(); k-- > 0;) { // an earlier track overwrites a later one
        first.insert(fileNameKey(fileNames[k]), k);
        first.insert(searchKeys[k], k);
    }
    std::vector<qsizetype> at;
    at.reserve(size_t(wanted.size()));
    for (const QString& w : wanted)
        at.push_back(first.value(fileNameKey(w), -1));
    return at;
}

} // namespace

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

Task<std::vector<TrackRef>> PlaylistImport::matchLibraryTracks(QList<PlaylistItemRef> items) const
{
    const MusicLibraryRef lib = lib_;
    const ModelLifeRef life = life_;
    if (lib->tracks().size() < kMatchOffMainFrom)
        co_return findLibraryTracks(items);
    std::vector<TrackRef> found(size_t(items.size()));
    std::vector<qsizetype> byName;
    QStringList wanted;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PlaylistItem& item = *items[i];
        if (!item.hash.isEmpty()) {
            if (TrackRef t = lib->trackForHash(item.hash)) {
                found[size_t(i)] = std::move(t);
                continue;
            }
            if (item.entry)
                continue;
        }
        byName.push_back(i);
        wanted.append(item.file);
    }
    if (byName.empty())
        co_return found;
    // The names are copied here (shared strings, no work per letter) and
    // folded on the pool.
    const std::vector<TrackRef> tracks = lib->tracks();
    QStringList fileNames, searchKeys;
    fileNames.reserve(qsizetype(tracks.size()));
    searchKeys.reserve(qsizetype(tracks.size()));
    for (const TrackRef& t : tracks) {
        fileNames.append(t->fileName);
        searchKeys.append(t->searchKey);
    }
    const std::vector<qsizetype> at = co_await bg(firstByName, fileNames, searchKeys, wanted);
    if (modelGone(life))
        co_return found;
    for (size_t j = 0; j < byName.size(); ++j) {
        if (at[j] < 0)
            continue;
        const TrackRef& t = tracks[size_t(at[j])];
        // The library may have changed meanwhile: a track it no longer holds
        // (or renamed) is looked up again, here and now.
        const bool current = !t->quickHash.isEmpty() && lib->trackForHash(t->quickHash) == t
            && t->fileName == fileNames[at[j]] && t->searchKey == searchKeys[at[j]];
        found[size_t(byName[j])] = current ? t : findLibraryTrack(*items[byName[j]]);
    }
    co_return found;
}
