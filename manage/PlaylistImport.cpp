// Opening a playlist for import: the file panel, the read off the main
// thread, and the preview that asks how to import it.
#include "manage/PlaylistImport.h"

#include "manage/PackageIoTexts.h"
#include "model/FilePanels.h"
#include "packages/Playlist.h"

namespace {

struct ReadResult {
    PlaylistRef playlist;
    QString error;
};

// Runs on a pool thread, so a PlaylistError is turned into a value here: a null playlist marks the
// failure and error carries the text for the toast.
ReadResult readForImport(const QString& path)
{
    try {
        return {readPlaylistFile(path), QString()};
    } catch (const PlaylistError& e) {
        return {nullptr, e.message};
    }
}

} // namespace

PlaylistImport::PlaylistImport(const ModelCore& core, Hooks hooks)
    : lib_(core.lib), C(&core.player), dialogs_(core.dialogs), bump_(core.bump), life_(core.life),
      hooks_(std::move(hooks))
{
}

void PlaylistImport::choosePlaylistToImport()
{
    const QStringList chosen =
        chooseFiles(packageIoTexts::choosePlaylist(), false,
                    {QStringLiteral(".quorlist"), QStringLiteral(".m3u"), QStringLiteral(".m3u8")});
    if (chosen.isEmpty())
        return;
    loadPlaylistForImport(chosen.front());
}

Task<void> PlaylistImport::loadPlaylistForImport(QString path)
{
    // Copied into the coroutine before the wait: the model may be gone when the read ends, and no
    // member may be touched until modelGone has been asked.
    const ModelLifeRef life = life_;
    ReadResult r = co_await bg(readForImport, path);
    if (modelGone(life))
        co_return;
    if (!r.playlist) {
        dialogs_.showToast(r.error, ToastKind::warn);
        co_return;
    }
    // Done before the preview opens, so the dialog gets a list whose items already point at
    // library files where a match exists.
    resolvePlaylistItems(*r.playlist);
    dialogs_.openModal(modal::Preview{r.playlist, QStringLiteral("library"), true}, modalWidth::preview);
}
