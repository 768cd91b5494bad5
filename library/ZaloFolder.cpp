/*
 * Finds the folder where received chat files arrive and gives it a title.
 * defaultChatFolderPlaces() supplies the candidates in order and resolveChatFolder() picks one by
 * existence alone; isWatchableFolder() is the separate test that a path is a directory fit for
 * watching.
 */
#include "library/ZaloFolder.h"

#include "library/WatcherTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

ChatFolderPlaces defaultChatFolderPlaces()
{
    ChatFolderPlaces p;
    const QString xdg = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString home = QDir::homePath() + QStringLiteral("/Downloads");
    // Without a download folder of its own XDG names the home folder, where
    // the application never saves.
    if (!xdg.isEmpty() && QDir::cleanPath(xdg) != QDir::cleanPath(QDir::homePath()))
        p.downloadFolders.append(xdg);
    // When XDG already gives Downloads in the home folder, it is listed once; the comparison is by
    // exact text.
    if (!p.downloadFolders.contains(home))
        p.downloadFolders.append(home);
    return p;
}

std::optional<QString> resolveChatFolder(const std::optional<QString>& zaloDir, const ChatFolderPlaces& places)
{
    if (zaloDir && !zaloDir->isEmpty())
        return *zaloDir;
    for (const QString& d : places.downloadFolders) {
        const QString candidate = d + QStringLiteral("/Zalo Received Files");
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString chatSourceTitle(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    return clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1) == QLatin1String("Downloads")
        ? watcherTexts::chatDownloadsTitle()
        : watcherTexts::chatTitle();
}

bool isWatchableFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // The canonical path has its links resolved, so a link that leads to the root is refused as
    // well.
    return info.isDir() && info.canonicalFilePath() != QLatin1String("/");
}
