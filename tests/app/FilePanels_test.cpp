// The three panel helpers over a scripted panel: what each asks, and that a
// cancelled panel, a folder from a file panel or a file from a folder panel
// never reach the caller.
#include "model/FilePanels.h"

#include "support/audio_fixtures.h"
#include "support/scripted_panels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <filesystem>

namespace {

struct FilePanels : ::testing::Test {
    std::shared_ptr<panels_test::ScriptedPanels> panel = std::make_shared<panels_test::ScriptedPanels>();
    std::shared_ptr<FilePanelHost> before;
    QString dir = QString::fromStdString(fixtures::tempDir("panels"));
    QString file = dir + QStringLiteral("/a.mp3");
    QString folder = dir + QStringLiteral("/sub");

    void SetUp() override
    {
        before = setFilePanelHost(panel);
        QFile(file).open(QIODevice::WriteOnly);
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        setFilePanelHost(before);
        std::filesystem::remove_all(dir.toStdString());
    }
};

} // namespace

TEST_F(FilePanels, WhatEachPanelAsks)
{
    chooseFiles(QStringLiteral("Chọn danh sách phát"), false,
                {QStringLiteral(".quorlist"), QStringLiteral(".m3u"), QStringLiteral(".m3u8")});
    chooseFolders(QStringLiteral("Chọn thư mục nhạc"), true);
    chooseSaveURL(QStringLiteral("Lưu file danh sách phát"), QStringLiteral("Tiệc.quorlist"),
                  QStringLiteral("quorlist"));
    ASSERT_EQ(panel->asked.size(), 3u);
    EXPECT_EQ(panel->asked[0].kind, PanelRequest::Kind::files);
    EXPECT_EQ(panel->asked[0].message, QStringLiteral("Chọn danh sách phát"));
    EXPECT_FALSE(panel->asked[0].multiple);
    EXPECT_EQ(panel->asked[0].types, (QStringList{"quorlist", "m3u", "m3u8"})) << "extensions without their dot";
    EXPECT_EQ(panel->asked[1].kind, PanelRequest::Kind::folders);
    EXPECT_TRUE(panel->asked[1].multiple);
    EXPECT_EQ(panel->asked[2].kind, PanelRequest::Kind::save);
    EXPECT_EQ(panel->asked[2].proposedName, QStringLiteral("Tiệc.quorlist"));
    EXPECT_EQ(panel->asked[2].types, QStringList{"quorlist"});

    EXPECT_EQ(mediaExtensions(),
              (QStringList{".mp3", ".wav", ".flac", ".m4a", ".aac", ".aif", ".aiff", ".caf", ".mp4", ".m4v", ".mov",
                           ".3gp"}));
}

TEST_F(FilePanels, OnlyWhatThePanelKindAllowsReachesTheCaller)
{
    struct Case {
        const char* what;
        QStringList answer;
        QStringList files, folders;
        std::optional<QString> saved;
    };
    const Case cases[] = {
        {"cancelled", {}, {}, {}, std::nullopt},
        {"a file and a folder", {file, folder}, {file}, {folder}, file},
        {"a save panel without a path", {QString()}, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        panel->answer = c.answer;
        EXPECT_EQ(chooseFiles(QStringLiteral("m"), true, mediaExtensions()), c.files) << c.what;
        EXPECT_EQ(chooseFolders(QStringLiteral("m"), true), c.folders) << c.what;
        EXPECT_EQ(chooseSaveURL(QStringLiteral("m"), QStringLiteral("x"), QStringLiteral("quorlist")), c.saved)
            << c.what;
    }
    panel->answer = {file, file};
    EXPECT_EQ(chooseFiles(QStringLiteral("m"), false, mediaExtensions()).size(), 1) << "one item when one is asked";

    setFilePanelHost(nullptr);
    EXPECT_TRUE(chooseFiles(QStringLiteral("m"), true, mediaExtensions()).isEmpty()) << "no panel: cancelled";
}
