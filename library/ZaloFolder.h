// Where the Zalo chat application saves the files it receives. The setting
// "ZaloDir" wins; otherwise the application's own folder in the usual
// download folders. The application has no official Linux client, so its
// configuration file and bundle, which name the folder elsewhere, do not
// exist here and are not looked for.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The download folders the chat application's folder is looked for in, first
// match wins.
struct ChatFolderPlaces {
    QStringList downloadFolders;
};

// The user's download folder (XDG, possibly named in the user's language),
// then "Downloads" in the home folder.
ChatFolderPlaces defaultChatFolderPlaces();

// The setting when present and not empty, unchecked; else the first download
// folder holding something named "Zalo Received Files". None otherwise.
std::optional<QString> resolveChatFolder(const std::optional<QString>& zaloDir, const ChatFolderPlaces& places);

// "Zalo / Tải về" when the folder's last component is exactly "Downloads",
// else "Zalo".
QString chatSourceTitle(const QString& folder);

// Whether a folder may be watched at all: an existing directory that is not
// the root of the file system.
bool isWatchableFolder(const QString& path);
