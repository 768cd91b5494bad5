#include "app/AppModel.h"
#include "model/FilePanels.h"
#include "manage/PackageIoTexts.h"
#include "packages/Playlist.h"

#include <QFileInfo>

namespace {

struct ReadResult {
    PlaylistRef playlist;
    QString error;
};

ReadResult readForImport(const QString& path)
{
    try {
        return {readPlaylistFile(path), QString()};
    } catch (const PlaylistError& e) {
        return {nullptr, e.message};
    }
}

} // namespace

void AppModel::choosePlaylistToImport()
{
    const QStringList chosen =
        chooseFiles(pkgTexts::choosePlaylist(), false,
                    {QStringLiteral(".quorlist"), QStringLiteral(".m3u"), QStringLiteral(".m3u8")});
    if (chosen.isEmpty())
        return;
    loadPlaylistForImport(chosen.front());
}

Task<void> AppModel::loadPlaylistForImport(QString path)
{
    QPointer<AppModel> self(this);
    ReadResult r = co_await bg(readForImport, path);
    if (!self)
        co_return;
    if (!r.playlist) {
        showToast(r.error, ToastKind::warn);
        co_return;
    }
    resolvePlaylistItems(*r.playlist);
    openModal(modal::Preview{r.playlist, QStringLiteral("library"), true}, modalWidth::preview);
}

void AppModel::resolvePlaylistItems(Playlist& playlist) const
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

TrackRef AppModel::findLibraryTrack(const PlaylistItem& item) const
{
    if (!item.hash.isEmpty()) {
        if (TrackRef t = lib->trackForHash(item.hash))
            return t;
        // The list carries this very file and the library has never seen
        // it: a library song that merely shares its name is another song.
        if (item.entry)
            return nullptr;
    }
    const QString key = fileNameKey(item.file);
    for (const TrackRef& t : lib->tracks())
        if (fileNameKey(t->fileName) == key || t->searchKey == key)
            return t;
    return nullptr;
}
