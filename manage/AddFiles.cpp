#include "app/AppModel.h"

// The least route for now: every set of paths goes to the library's import.
// Packages and M3U lists join this route when their import exists.
void AppModel::openFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    importPaths(paths);
}

Task<void> AppModel::importPaths(QStringList paths)
{
    QPointer<AppModel> self(this);
    MusicLibraryRef library = lib;
    co_await library->importFiles(paths, false);
    if (!self)
        co_return;
    chip = QStringLiteral("new");
    sel = 0;
    refreshView(true);
}
