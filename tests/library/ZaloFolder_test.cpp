/*
 * Checks how the chat folder is chosen, titled and accepted for watching. The choice takes a
 * non-empty setting as it stands, and otherwise searches the download folders in their given
 * order. The title depends on the path's text alone, whereas the watch check looks at the real
 * file system, so its cases are built in a temporary folder.
 */
#include "library/ZaloFolder.h"

#include "support/library_qt_print.h"
#include "support/watcher_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using watcher_test::mkpath;
using watcher_test::writeFile;

namespace {

TEST(ChatFolder, TheSettingWinsThenTheFirstDownloadFolderHoldingTheAppsFolder)
{
    QTemporaryDir tmp;
    const QString xdg = tmp.path() + QStringLiteral("/Tải xuống");
    const QString home = tmp.path() + QStringLiteral("/Downloads");
    ASSERT_TRUE(mkpath(xdg));
    ASSERT_TRUE(mkpath(home + QStringLiteral("/Zalo Received Files")));
    // The first place exists but lacks the app's folder at this point, so the search has to move
    // on to the second.
    const ChatFolderPlaces places{{xdg, home}};
    const QString homeChat = home + QStringLiteral("/Zalo Received Files");

    struct Case {
        const char* name;
        // An absent setting and an empty string are separate inputs here, and both must lead to
        // the default.
        std::optional<QString> zaloDir;
        std::optional<QString> want;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, homeChat},
        {"empty counts as absent", QString(), homeChat},
        // Not tested for existence: a missing folder leaves no chat source,
        // it does not fall back to the default.
        {"setting", tmp.path() + QStringLiteral("/nowhere"), tmp.path() + QStringLiteral("/nowhere")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveChatFolder(c.zaloDir, places), c.want);
    }

    // Now both places hold the folder, and the earlier one wins.
    ASSERT_TRUE(mkpath(xdg + QStringLiteral("/Zalo Received Files")));
    EXPECT_EQ(resolveChatFolder(std::nullopt, places), xdg + QStringLiteral("/Zalo Received Files"));
    // With no setting and no place that holds the folder, the answer is no folder at all, not a
    // guessed path.
    EXPECT_EQ(resolveChatFolder(std::nullopt, ChatFolderPlaces{{tmp.path() + QStringLiteral("/none")}}), std::nullopt);
}

TEST(ChatFolder, TitleNamesTheWholeDownloadFolderOnlyForExactlyDownloads)
{
    // The last component decides, with case respected and a trailing slash ignored; the parent
    // folder does not matter.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("/home/u/Downloads"), QStringLiteral("Zalo / Tải về")},
        {QStringLiteral("/home/u/Downloads/"), QStringLiteral("Zalo / Tải về")},
        {QStringLiteral("/home/u/downloads"), QStringLiteral("Zalo")},
        {QStringLiteral("/home/u/Downloads/Zalo Received Files"), QStringLiteral("Zalo")},
        {QStringLiteral("/home/u/Music/Downloads"), QStringLiteral("Zalo / Tải về")},
    };
    for (const auto& [folder, title] : cases)
        EXPECT_EQ(chatSourceTitle(folder), title) << folder.toStdString();
}

TEST(ChatFolder, OnlyRealFoldersOtherThanTheRootAreWatchable)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(mkpath(tmp.path() + QStringLiteral("/dir")));
    ASSERT_TRUE(writeFile(tmp.path() + QStringLiteral("/file"), "x"));
    // Links are judged by where they lead: toRoot is refused as the root itself, while toDir
    // passes as a real folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), tmp.path() + QStringLiteral("/toRoot")));
    ASSERT_TRUE(QFile::link(tmp.path() + QStringLiteral("/dir"), tmp.path() + QStringLiteral("/toDir")));
    // The root must be recognised in its other spellings too, such as a doubled slash or a path
    // that climbs with .. until it can go no higher, since the parent of the root is the root.
    const std::vector<std::pair<QString, bool>> cases = {
        {tmp.path() + QStringLiteral("/dir"), true},
        {tmp.path() + QStringLiteral("/toDir"), true},
        {tmp.path() + QStringLiteral("/file"), false},
        {tmp.path() + QStringLiteral("/missing"), false},
        {tmp.path() + QStringLiteral("/toRoot"), false},
        {QStringLiteral("/"), false},
        {QStringLiteral("//"), false},
        {tmp.path() + QStringLiteral("/dir/../../../../../../.."), false},
        {QString(), false},
    };
    for (const auto& [path, want] : cases)
        EXPECT_EQ(isWatchableFolder(path), want) << path.toStdString();
}

} // namespace
