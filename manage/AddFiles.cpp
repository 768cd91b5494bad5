#include "app/AppModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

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

// The clipboard's file URLs, in their order; anything else on it is not ours.
void AppModel::pasteFileURLs()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls())
        return;
    QStringList paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (!paths.isEmpty())
        openFiles(paths);
}
