#include "model/Settings.h"

#include "model/DataDir.h"
#include "support/library_qt_print.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/small_disk.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace {

QString settingsPath()
{
    return dataPath(kSettingsFileName);
}

void writeFile(const QByteArray& bytes)
{
    QFile f(settingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile()
{
    QFile f(settingsPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void expectDefaults(const Settings& s)
{
    EXPECT_EQ(s.theme, QStringLiteral("dark"));
    EXPECT_FALSE(s.exclusive);
    EXPECT_FALSE(s.exclusiveChosen);
    EXPECT_FALSE(s.deviceName);
    EXPECT_EQ(s.fadeLen, 3.0);
    EXPECT_EQ(s.xfade, 0);
    EXPECT_EQ(s.fxFade, 0);
    EXPECT_EQ(s.masterDb, 0);
    EXPECT_TRUE(s.autoLoud);
    EXPECT_TRUE(s.autoQueue);
    EXPECT_FALSE(s.queueRemovePlayed);
    EXPECT_TRUE(s.queueLoop);
    EXPECT_FALSE(s.zaloDir);
    EXPECT_TRUE(s.watchFolders.isEmpty());
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dataDir()).removeRecursively();
        Settings::ensureFolders();
    }
};

} // namespace

TEST_F(SettingsTest, FoldersAreCreated)
{
    EXPECT_TRUE(QFileInfo(dataPath(kCopiedMusicFolderName)).isDir());
    EXPECT_TRUE(QFileInfo(dataPath(kFxFolderName)).isDir());
    Settings::ensureFolders(); // existing folders are fine
    EXPECT_TRUE(QFileInfo(dataPath(kFxFolderName)).isDir());
}

TEST_F(SettingsTest, NoFileGivesDefaultsAndCreatesNothing)
{
    expectDefaults(*Settings::load());
    expectDefaults(Settings());
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

TEST_F(SettingsTest, FileFormIsPrettySortedAndOmitsAbsentTexts)
{
    Settings s;
    s.save();
    EXPECT_EQ(readFile(),
              QByteArray("{\n"
                         "    \"AutoLoud\": true,\n"
                         "    \"AutoQueue\": true,\n"
                         "    \"Exclusive\": false,\n"
                         "    \"ExclusiveChosen\": false,\n"
                         "    \"FadeLen\": 3,\n"
                         "    \"FxFade\": 0,\n"
                         "    \"MasterDb\": 0,\n"
                         "    \"QueueLoop\": true,\n"
                         "    \"QueueRemovePlayed\": false,\n"
                         "    \"Theme\": \"dark\",\n"
                         "    \"WatchFolders\": [\n"
                         "    ],\n"
                         "    \"Xfade\": 0\n"
                         "}\n"));

    s.deviceName = QStringLiteral("Loa \"ngoài\"");
    s.zaloDir = QStringLiteral("/home/op/Zalo Received Files");
    s.watchFolders = {QStringLiteral("/media/usb/Nhạc")};
    s.fadeLen = 2.5;
    s.masterDb = -6;
    s.save();
    const QByteArray saved = readFile();
    EXPECT_TRUE(saved.startsWith("{\n    \"AutoLoud\": true,\n    \"AutoQueue\": true,\n"
                                 "    \"DeviceName\": \"Loa \\\"ngoài\\\"\",\n"));
    EXPECT_TRUE(saved.contains("    \"FadeLen\": 2.5,\n"));
    EXPECT_TRUE(saved.contains("    \"MasterDb\": -6,\n"));
    EXPECT_TRUE(saved.contains("    \"WatchFolders\": [\n        \"/media/usb/Nhạc\"\n    ],\n"));
    EXPECT_TRUE(saved.endsWith("    \"ZaloDir\": \"/home/op/Zalo Received Files\"\n}\n"));
    EXPECT_FALSE(QFile::exists(settingsPath() + QStringLiteral(".tmp")));

    const auto back = Settings::load();
    EXPECT_EQ(back->deviceName, s.deviceName);
    EXPECT_EQ(back->zaloDir, s.zaloDir);
    EXPECT_EQ(back->watchFolders, s.watchFolders);
    EXPECT_EQ(back->fadeLen, 2.5);
    EXPECT_EQ(back->masterDb, -6);
}

TEST_F(SettingsTest, EveryKeyIsReadOnItsOwn)
{
    const struct {
        const char* json;
        void (*check)(const Settings&);
    } cases[] = {
        {R"({"Exclusive": true})", [](const Settings& s) { EXPECT_FALSE(s.exclusive); }},
        {R"({"Exclusive": true, "ExclusiveChosen": true})",
         [](const Settings& s) { EXPECT_TRUE(s.exclusive && s.exclusiveChosen); }},
        {R"({"FadeLen": "5", "Xfade": 2, "Theme": "light"})",
         [](const Settings& s) {
             EXPECT_EQ(s.fadeLen, 3.0);
             EXPECT_EQ(s.xfade, 2);
             EXPECT_EQ(s.theme, QStringLiteral("light"));
         }},
        {R"({"FadeLen": 5})", [](const Settings& s) { EXPECT_EQ(s.fadeLen, 5.0); }},
        {R"({"WatchFolders": ["/a", 3, "/b"], "AutoLoud": false})",
         [](const Settings& s) {
             EXPECT_TRUE(s.watchFolders.isEmpty());
             EXPECT_FALSE(s.autoLoud);
         }},
        {R"({"WatchFolders": "/a"})", [](const Settings& s) { EXPECT_TRUE(s.watchFolders.isEmpty()); }},
        {R"({"DeviceName": null, "ZaloDir": 7, "QueueLoop": false})",
         [](const Settings& s) {
             EXPECT_FALSE(s.deviceName);
             EXPECT_FALSE(s.zaloDir);
             EXPECT_FALSE(s.queueLoop);
         }},
        {R"({"Theme": "hong", "Unknown": 1, "MasterDb": -3.5, "AutoQueue": "yes"})",
         [](const Settings& s) {
             EXPECT_EQ(s.theme, QStringLiteral("hong"));
             EXPECT_EQ(s.masterDb, -3.5);
             EXPECT_TRUE(s.autoQueue);
         }},
        {R"({"QueueRemovePlayed": true, "FxFade": 1, "ExclusiveChosen": 1})",
         [](const Settings& s) {
             EXPECT_TRUE(s.queueRemovePlayed);
             EXPECT_EQ(s.fxFade, 1);
             EXPECT_FALSE(s.exclusiveChosen);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        writeFile(c.json);
        c.check(*Settings::load());
    }
}

TEST_F(SettingsTest, DamagedFileReadsAsDefaultsAndStaysUntilNextSave)
{
    const QByteArray damaged[] = {"[1, 2]", "", "{\"Theme\": \"light\",", "\xff\xfe garbage", "\"text\""};
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        writeFile(bytes);
        const auto s = Settings::load();
        expectDefaults(*s);
        EXPECT_EQ(readFile(), bytes) << "reading never writes";
    }
    auto s = Settings::load();
    s->theme = QStringLiteral("light");
    s->save();
    EXPECT_EQ(Settings::load()->theme, QStringLiteral("light"));
}

TEST_F(SettingsTest, UnkeyedMembersDisappearAtTheNextSave)
{
    writeFile(R"({"Old": 1, "Theme": "light"})");
    Settings::load()->save();
    const QByteArray saved = readFile();
    EXPECT_FALSE(saved.contains("Old"));
    EXPECT_TRUE(saved.contains("\"Theme\": \"light\""));
}

TEST_F(SettingsTest, NumberThatCannotBeWrittenLeavesFileUnchanged)
{
    Settings s;
    s.save();
    const QByteArray before = readFile();
    s.fadeLen = std::numeric_limits<double>::infinity();
    s.theme = QStringLiteral("light");
    s.save();
    EXPECT_EQ(readFile(), before);
}

// A save the full disk refuses is remembered, leaves the old file whole, and
// the next save once there is space clears it.
TEST(SettingsFullDisk, RefusedSaveIsRememberedUntilASaveSucceeds)
{
    QDir(dataDir()).removeRecursively();
    small_disk::SmallDisk disk(dataDir(), "1m");
    if (!disk.mounted())
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    Settings s;
    s.save();
    ASSERT_EQ(s.unsaved(), Settings::Trouble::none);
    const QByteArray before = readFile();

    ASSERT_TRUE(disk.fill());
    s.theme = QStringLiteral("light");
    s.save();
    EXPECT_EQ(s.unsaved(), Settings::Trouble::diskFull);
    EXPECT_EQ(readFile(), before);
    EXPECT_FALSE(QFile::exists(dataPath(kSettingsFileName) + QStringLiteral(".tmp")));

    disk.release();
    s.save();
    EXPECT_EQ(s.unsaved(), Settings::Trouble::none);
    EXPECT_EQ(Settings::load()->theme, QStringLiteral("light"));
}

int main(int argc, char** argv)
{
    // The data folder is fixed at first use: point it at a scratch folder
    // before anything asks for it.
    QTemporaryDir scratch;
    qputenv("QUORLA_DATA", scratch.filePath(QStringLiteral("QuorlaPlayer")).toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
