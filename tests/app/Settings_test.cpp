/*
 * Checks how Settings is read from and saved to one JSON file, using real files, links, FIFOs,
 * folders, a full disk and read-only mounts. The usual path is to put something at settingsPath(),
 * call Settings::load(), look at the fields and at unread(), then call save() and look at
 * unsaved() and at what now lies on disk. Loads and saves that might wait for ever are run in a
 * child process with a time limit. The tests share one data folder, fixed by main() before its
 * first use, so each test begins by emptying it. Cases that need a mount or a file flag are
 * skipped where the system does not grant it.
 */
#include "model/Settings.h"

#include "model/DataDir.h"
#include "model/SettingsTexts.h"
#include "support/library_qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/hostile_names.h"
#include "support/immutable_file.h"
#include "support/read_only_bind.h"
#include "support/small_disk.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {

QString settingsPath()
{
    return dataPath(kSettingsFileName);
}

// The file is closed when the QFile goes out of scope, so a load right after this call sees all
// the bytes.
void writeFile(const QByteArray& bytes)
{
    QFile f(settingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A missing file and an empty one both give an empty array here; tests that must tell them apart
// ask QFile::exists or lstat.
QByteArray readFileAt(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray readFile()
{
    return readFileAt(settingsPath());
}

// The device name and the Zalo folder have no value at all by default, which is not the same as an
// empty text: a save leaves their keys out of the file.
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

// The folder is emptied before each test and not after it, so the files of the last test stay
// until the next one starts. ensureFolders makes the folder again, without which writeFile could
// not open its file.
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
    // An object made without a file must agree with a load that found none, or the two ways to get
    // defaults would drift apart.
    expectDefaults(Settings());
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

TEST_F(SettingsTest, FileFormIsPrettySortedAndOmitsAbsentTexts)
{
    Settings s;
    s.save();
    // The whole text is compared, so a change of order, indent or number form shows up here. Keys
    // are sorted, whole numbers have no decimal point (3, not 3.0), and an empty list still takes
    // two lines.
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

    // The text holds both a quote and letters outside ASCII: the quote must be escaped, the
    // letters must stand in the file as plain UTF-8.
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
    // ZaloDir sorts last, so it is the member that must have no comma after it.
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
    // Each row holds only a few keys, so the keys it leaves out must come out as defaults. The
    // first two rows belong together: Exclusive counts only when ExclusiveChosen is true as well,
    // and alone it reads as false.
    const struct {
        const char* json;
        void (*check)(const Settings&);
    } cases[] = {
        {R"({"Exclusive": true})", [](const Settings& s) { EXPECT_FALSE(s.exclusive); }},
        {R"({"Exclusive": true, "ExclusiveChosen": true})",
         [](const Settings& s) { EXPECT_TRUE(s.exclusive && s.exclusiveChosen); }},
        {R"({"FadeLen": "5", "Xfade": 2, "Theme": "light"})",
         [](const Settings& s) {
             // A number in quotes is a text and is not converted: the default 3 stays, while the
             // two keys after it are still read.
             EXPECT_EQ(s.fadeLen, 3.0);
             EXPECT_EQ(s.xfade, 2);
             EXPECT_EQ(s.theme, QStringLiteral("light"));
         }},
        {R"({"FadeLen": 5})", [](const Settings& s) { EXPECT_EQ(s.fadeLen, 5.0); }},
        {R"({"WatchFolders": ["/a", 3, "/b"], "AutoLoud": false})",
         [](const Settings& s) {
             // One entry that is no text drops the whole list, not just that entry: "/a" and "/b"
             // are lost too.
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
             // The theme is not checked against a set of known names; any text is taken as it is.
             EXPECT_EQ(s.theme, QStringLiteral("hong"));
             EXPECT_EQ(s.masterDb, -3.5);
             EXPECT_TRUE(s.autoQueue);
         }},
        {R"({"QueueRemovePlayed": true, "FxFade": 1, "ExclusiveChosen": 1})",
         [](const Settings& s) {
             EXPECT_TRUE(s.queueRemovePlayed);
             EXPECT_EQ(s.fxFade, 1);
             // The number 1 does not count as true.
             EXPECT_FALSE(s.exclusiveChosen);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        writeFile(c.json);
        c.check(*Settings::load());
    }
}

// A number from the file is held to what its control can set, and one that
// is no finite number keeps the default; the other keys are read all the same.
TEST_F(SettingsTest, NumbersAreHeldToWhatTheirControlsCanSet)
{
    // The rows show the ranges: MasterDb -30 to 0, FadeLen and Xfade 0 to 8, FxFade 0 to 1. A
    // number outside goes to the nearer end, so -31 gives -30 and 9 gives 8. Null or quoted text
    // is no number and gives the default instead. FadeLen shows the difference best, as its
    // default 3 is neither end of its range.
    const struct {
        const char* key;
        // A pointer to the member, so one loop can check four different fields.
        double Settings::*field;
        const char* value; // JSON text
        double expected;
    } cases[] = {
        {"MasterDb", &Settings::masterDb, "1e308", 0},
        {"MasterDb", &Settings::masterDb, "1000", 0},
        {"MasterDb", &Settings::masterDb, "700", 0},
        {"MasterDb", &Settings::masterDb, "0.5", 0},
        {"MasterDb", &Settings::masterDb, "-1e308", -30},
        {"MasterDb", &Settings::masterDb, "-31", -30},
        {"MasterDb", &Settings::masterDb, "-30", -30},
        {"MasterDb", &Settings::masterDb, "-0.4", -0.4},
        {"MasterDb", &Settings::masterDb, "null", 0},
        {"MasterDb", &Settings::masterDb, "\"NaN\"", 0},
        {"MasterDb", &Settings::masterDb, "\"-inf\"", 0},
        {"FadeLen", &Settings::fadeLen, "1e308", 8},
        {"FadeLen", &Settings::fadeLen, "9", 8},
        {"FadeLen", &Settings::fadeLen, "-1e308", 0},
        {"FadeLen", &Settings::fadeLen, "-2", 0},
        {"FadeLen", &Settings::fadeLen, "0.05", 0.05},
        {"FadeLen", &Settings::fadeLen, "8", 8},
        {"FadeLen", &Settings::fadeLen, "null", 3},
        {"FadeLen", &Settings::fadeLen, "\"NaN\"", 3},
        {"Xfade", &Settings::xfade, "1e308", 8},
        {"Xfade", &Settings::xfade, "1000", 8},
        {"Xfade", &Settings::xfade, "-1e308", 0},
        {"Xfade", &Settings::xfade, "-3", 0},
        {"Xfade", &Settings::xfade, "5", 5},
        {"Xfade", &Settings::xfade, "\"Infinity\"", 0},
        {"FxFade", &Settings::fxFade, "1e308", 1},
        {"FxFade", &Settings::fxFade, "-1e308", 0},
        {"FxFade", &Settings::fxFade, "-1", 0},
        {"FxFade", &Settings::fxFade, "0.5", 0.5},
        {"FxFade", &Settings::fxFade, "null", 0},
    };
    for (const auto& c : cases) {
        // Theme comes after the number, so reading "light" proves that a bad number does not stop
        // the rest of the file.
        const QByteArray json = QByteArray("{\"") + c.key + "\": " + c.value + ", \"Theme\": \"light\"}";
        SCOPED_TRACE(json.toStdString());
        writeFile(json);
        const auto s = Settings::load();
        // Exact comparison is right here: a value in range is passed through unchanged and one out
        // of range becomes the limit itself.
        EXPECT_EQ((*s).*c.field, c.expected);
        EXPECT_EQ(s->theme, QStringLiteral("light"));
    }
    // NaN written bare is no JSON: the whole file gives the defaults.
    writeFile(R"({"MasterDb": NaN, "Theme": "light"})");
    expectDefaults(*Settings::load());
}

TEST_F(SettingsTest, DamagedFileReadsAsDefaultsAndStaysUntilNextSave)
{
    // The first and the last are valid JSON with no object at the top; the others are empty, cut
    // short or no text at all. All of them must end in the same defaults.
    const QByteArray damaged[] = {"[1, 2]", "", "{\"Theme\": \"light\",", "\xff\xfe garbage", "\"text\""};
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        writeFile(bytes);
        const auto s = Settings::load();
        expectDefaults(*s);
        EXPECT_EQ(readFile(), bytes) << "reading never writes";
    }
    // The last damaged bytes of the loop are still on disk, so this load starts from defaults and
    // the save has a damaged file to replace.
    auto s = Settings::load();
    s->theme = QStringLiteral("light");
    s->save();
    EXPECT_EQ(Settings::load()->theme, QStringLiteral("light"));
}

TEST_F(SettingsTest, UnkeyedMembersDisappearAtTheNextSave)
{
    // A save writes what the object holds and does not merge with the file, so a key that load
    // does not know is lost.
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
    // JSON has no way to write infinity. The save must then write nothing at all: the theme
    // changed beside it, though valid, does not reach the file either.
    s.fadeLen = std::numeric_limits<double>::infinity();
    s.theme = QStringLiteral("light");
    s.save();
    EXPECT_EQ(readFile(), before);
}

namespace {

// What Settings::load made of the file, run in a child process: a read that
// blocks or never ends cannot hang the test, it only runs out of time.
struct LoadOutcome {
    bool finished = false;
    QString theme;    // of the settings read
    QByteArray lines; // what the load wrote on standard error
};

// The child sends its standard error into a pipe and tells the theme through its exit status, 1
// for light and 0 for any other. The parent reads the pipe only after the child has ended, so this
// suits loads that write a few lines: a child that filled the pipe would block and count as not
// finished.
LoadOutcome loadInChild()
{
    LoadOutcome outcome;
    int err[2];
    if (::pipe(err) != 0)
        return outcome;
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it never returns into the test runner and does not flush
    // output buffers it copied from the parent.
    if (pid == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        const auto s = Settings::load();
        ::_exit(s->theme == QLatin1String("light") ? 1 : 0);
    }
    ::close(err[1]);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // With WNOHANG the call gives 0 while the child still runs, so the loop looks every 5 ms for
    // up to 5 s. A child past that is killed and then waited for, so that no zombie is left.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(err[0]);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    char buf[4096];
    // The parent closed its own write end and the child's went with the child, so read comes to an
    // end of file instead of waiting for more.
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
        outcome.lines.append(buf, n);
    ::close(err[0]);
    // A child ended by a signal counts as not finished, just like one that ran out of time.
    outcome.finished = WIFEXITED(status);
    outcome.theme = WIFEXITED(status) && WEXITSTATUS(status) == 1 ? QStringLiteral("light") : QStringLiteral("dark");
    return outcome;
}

// Spaces after the object are valid JSON, so the files at the limit and one byte over it differ in
// size alone. The object itself takes 18 bytes; the size asked for must not be less.
QByteArray lightPaddedTo(qint64 size)
{
    QByteArray bytes = R"({"Theme": "light"})";
    return bytes + QByteArray(size - bytes.size(), ' ');
}

} // namespace

// Only a regular file of a size a settings file can have is read: a huge
// file, a device, a FIFO or a folder gives the defaults and one line naming
// the file, without waiting, and is left as it is until the next save
// replaces it.
TEST_F(SettingsTest, OnlyARegularFileOfSettingsSizeIsRead)
{
    const QString path = settingsPath();
    const QByteArray name = QFile::encodeName(path);
    const QString other = dataPath("elsewhere.json");
    const QByteArray oversize = lightPaddedTo(Settings::kMaxFileBytes + 1);
    const QByteArray atLimit = lightPaddedTo(Settings::kMaxFileBytes);
    const struct {
        const char* what;
        std::function<void()> make;
        bool read; // the file's "light" theme is taken
        std::function<bool()> unchanged;
        // False only for the folder, which a save cannot replace with a file: it reports
        // writeFailed and the folder stays.
        bool saveReplaces;
    } cases[] = {
        {"no file", [] {}, false, [&] { return !QFileInfo::exists(path); }, true},
        {"a file of the largest size read", [&] { writeFile(atLimit); }, true, [&] { return readFile() == atLimit; },
         true},
        {"a link to a regular file",
         [&] {
             QFile f(other);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(R"({"Theme": "light"})");
             f.close();
             // The settings name becomes the link and elsewhere.json its target. The load follows
             // it, but the save below must replace the link itself.
             ASSERT_TRUE(QFile::link(other, path));
         },
         true, [&] { return QFileInfo(path).symLinkTarget() == other; }, true},
        {"a file one byte too large", [&] { writeFile(oversize); }, false, [&] { return readFile() == oversize; },
         true},
        {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", name.constData()), 0); }, false,
         [&] { return QFileInfo(path).symLinkTarget() == QLatin1String("/dev/zero"); }, true},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.constData(), 0644), 0); }, false,
         [&] {
             struct stat st {};
             return ::lstat(name.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
         },
         true},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, false, [&] { return QFileInfo(path).isDir(); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(name.constData());
        // unlink takes away files, links and FIFOs but not a folder, so the folder needs its own
        // removal. Anything left here would make the next mkfifo or symlink fail.
        QDir(path).removeRecursively();
        c.make();

        const LoadOutcome outcome = loadInChild();
        if (!outcome.finished) {
            // A failure without leaving the test, so the remaining kinds are still tried.
            ADD_FAILURE() << "the load did not come back";
            continue;
        }
        EXPECT_EQ(outcome.theme, c.read ? QStringLiteral("light") : QStringLiteral("dark"));
        // Having no file is no trouble and gets no line on standard error. The case is found by
        // its text, so renaming it in the table would change what is expected.
        const bool quiet = c.read || !std::strcmp(c.what, "no file");
        if (quiet) {
            EXPECT_EQ(outcome.lines, QByteArray());
        } else {
            EXPECT_EQ(outcome.lines.count('\n'), 1) << outcome.lines.toStdString();
            EXPECT_TRUE(outcome.lines.endsWith('\n'));
            EXPECT_TRUE(QString::fromUtf8(outcome.lines).contains(path)) << outcome.lines.toStdString();
        }
        EXPECT_TRUE(c.unchanged()) << "reading never changes the file";

        // This object has loaded nothing, so it knows of no unread file; the save deals only with
        // what lies at the name.
        Settings s;
        s.theme = QStringLiteral("light");
        s.save();
        if (c.saveReplaces) {
            EXPECT_EQ(s.unsaved(), Settings::Trouble::none);
            // isFile looks through a link to its target, so isSymLink has to be asked as well to
            // know that the link is gone.
            EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
            EXPECT_EQ(Settings::load()->theme, QStringLiteral("light"));
        } else {
            EXPECT_EQ(s.unsaved(), Settings::Trouble::writeFailed);
            EXPECT_TRUE(c.unchanged());
        }
    }
}

// The file as the issue's operator left it: a whole working set with one
// comma too many after the last member, as a hand edit leaves it.
const QByteArray kStrayComma = "{\n"
                               "    \"FadeLen\": 5,\n"
                               "    \"MasterDb\": -6,\n"
                               "    \"Theme\": \"light\",\n"
                               "    \"WatchFolders\": [\n"
                               "        \"/home/op/Zalo Received Files\"\n"
                               "    ],\n"
                               "    \"Xfade\": 2,\n"
                               "}\n";

// The names beside the settings file that keep an unread one.
QStringList keptAside()
{
    return QDir(dataDir()).entryList({QStringLiteral("tuy_chinh.json.hong-*")},
                                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A settings file the start did not take whole is moved aside as it is,
// never opened when it is no regular file, before anything is written over
// it; the save after it writes a regular file and leaves the copy alone.
TEST_F(SettingsTest, AnUnreadFileIsKeptAsideAsItIsBeforeASave)
{
    const QString path = settingsPath();
    const QByteArray name = QFile::encodeName(path);
    const QByteArray oversize = lightPaddedTo(Settings::kMaxFileBytes + 1);
    const QByteArray wrongTyped = R"({"FadeLen": "5", "Theme": "light", "WatchFolders": "/a"})";
    const struct {
        const char* what;
        std::function<void()> make;
        QString why;
        bool partly;
        // Given the path of the copy, tells whether it is still the same thing. The FIFO is judged
        // by its kind alone, since opening it to read could block.
        std::function<bool(const QString& aside)> asItWas;
    } cases[] = {
        {"one comma too many", [&] { writeFile(kStrayComma); }, settingsTexts::notJson(9), false,
         [&](const QString& aside) { return readFileAt(aside) == kStrayComma; }},
        {"a file one byte too large", [&] { writeFile(oversize); }, settingsTexts::tooLarge, false,
         [&](const QString& aside) { return readFileAt(aside) == oversize; }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.constData(), 0644), 0); }, settingsTexts::notRegular, false,
         [&](const QString& aside) { return hostile::isOfKind(QFile::encodeName(aside), S_IFIFO); }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside"))); }, settingsTexts::notRegular,
         false, [&](const QString& aside) { return QFileInfo(aside + QStringLiteral("/inside")).isDir(); }},
        {"values of the wrong type", [&] { writeFile(wrongTyped); },
         settingsTexts::wrongTypes({QStringLiteral("FadeLen"), QStringLiteral("WatchFolders")}), true,
         [&](const QString& aside) { return readFileAt(aside) == wrongTyped; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole folder goes, copies included, because each case expects exactly one copy.
        QDir(dataDir()).removeRecursively();
        Settings::ensureFolders();
        c.make();

        // In a child: a load that waited on the FIFO would never come back.
        const std::optional<bool> loaded = hostile::inChild(
            [&] {
                const auto s = Settings::load();
                return s->unread() && s->unread()->why == c.why && s->unread()->partly == c.partly;
            },
            10);
        ASSERT_TRUE(loaded.has_value()) << "the load did not come back";
        EXPECT_TRUE(*loaded) << "the load names what was wrong";

        // The child's object was lost with the child, so the file is loaded again here, now that
        // the load is known to come back.
        const auto s = Settings::load();
        ASSERT_TRUE(s->unread());
        EXPECT_TRUE(keptAside().isEmpty()) << "the load itself moves nothing";
        // The load only notes what was wrong; this call does the move and gives the full path of
        // the copy, or no value when nothing was moved.
        const std::optional<QString> aside = s->keepUnreadAside();
        ASSERT_TRUE(aside);
        EXPECT_TRUE(aside->startsWith(path + QStringLiteral(".hong-"))) << aside->toStdString();
        EXPECT_EQ(keptAside(), QStringList{QFileInfo(*aside).fileName()});
        EXPECT_TRUE(c.asItWas(*aside));
        struct stat st {};
        EXPECT_NE(::lstat(name.constData(), &st), 0) << "nothing is at the settings file's name until a save";

        // This holds both ways. The stray comma and the oversize file say "light" too, yet nothing
        // of them may be taken, so the theme must not be light there.
        EXPECT_EQ(c.partly, s->theme == QStringLiteral("light")) << "the values of the right type are taken";
        // 4 is neither the default 3 nor the 5 in the files, so reading it back proves that this
        // save wrote it.
        s->fadeLen = 4;
        s->save();
        EXPECT_EQ(s->unsaved(), Settings::Trouble::none);
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        EXPECT_EQ(Settings::load()->fadeLen, 4);
        EXPECT_FALSE(Settings::load()->unread());
        EXPECT_TRUE(c.asItWas(*aside)) << "the save leaves the copy alone";
        EXPECT_EQ(keptAside().size(), 1);
    }
}

// A save made without the start's keeping aside still keeps the unread file
// first; where it cannot be moved, nothing is written over it.
TEST_F(SettingsTest, ASaveNeverWritesOverAnUnreadFile)
{
    writeFile(kStrayComma);
    // keepUnreadAside is not called here: the save has to do the move itself before it writes.
    const auto s = Settings::load();
    s->save();
    EXPECT_EQ(s->unsaved(), Settings::Trouble::none);
    ASSERT_EQ(keptAside().size(), 1);
    EXPECT_EQ(readFileAt(QDir(dataDir()).filePath(keptAside().first())), kStrayComma);

    // A read-only folder: the file can be neither moved nor replaced.
    QDir(dataDir()).removeRecursively();
    Settings::ensureFolders();
    writeFile(kStrayComma);
    const auto t = Settings::load();
    {
        // Loaded before the mount, saved under it. The mount ends with this block, so the checks
        // after it also show that the refusal is remembered once the folder can be written again.
        read_only_bind::ReadOnlyBind readOnly(dataDir());
        if (!readOnly.readOnly())
            SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
        EXPECT_FALSE(t->keepUnreadAside());
        t->theme = QStringLiteral("dark");
        t->save();
    }
    EXPECT_EQ(t->unsaved(), Settings::Trouble::notPermitted);
    // Tells that the unread file is still at the settings name, not merely that a save failed.
    EXPECT_TRUE(t->unreadInTheWay());
    EXPECT_EQ(readFile(), kStrayComma);
    // Once the folder takes it, the next save keeps it aside and writes.
    t->save();
    // The same object still knows of its unread file after the refusal, so a plain retry is
    // enough, with no new load.
    EXPECT_EQ(t->unsaved(), Settings::Trouble::none);
    ASSERT_EQ(keptAside().size(), 1);
    EXPECT_EQ(readFileAt(QDir(dataDir()).filePath(keptAside().first())), kStrayComma);
}

// Whatever lies at the very name the save draws for its temporary, the save
// neither writes through it nor waits on it: the file outside the data
// folder stays as it is and "tuy_chinh.json" is a regular file after.
TEST_F(SettingsTest, ASaveNeverUsesWhatLiesAtTheTemporaryName)
{
    const uint64_t first = 0x5eed;
    // Fixes the number the names are drawn from, so that the test can work out the temporary's
    // name beforehand. The name is worked out once, so the save of each case has to begin with
    // this same number.
    const hostile::DrawnNames names(first);
    const QByteArray at = QFile::encodeName(names.besideName(settingsPath(), first));
    // Beside the data folder and not in it, so wiping the folder does not take it away; it is
    // unlinked and written anew for each case.
    const QByteArray outside = QFile::encodeName(QFileInfo(dataDir()).absolutePath() + QStringLiteral("/outside.txt"));
    for (const hostile::Case& c : hostile::cases()) {
        SCOPED_TRACE(c.what);
        QDir(dataDir()).removeRecursively();
        Settings::ensureFolders();
        ::unlink(outside.constData());
        ::unlink((outside + ".none").constData());
        {
            QFile f(QString::fromLocal8Bit(outside));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("someone else's");
        }
        // Made after the outside file, since a case gets that name too and may point at it.
        ASSERT_TRUE(c.make(at, outside));

        const std::optional<bool> saved = hostile::inChild(
            [] {
                // The settings object lives in the child, so its result is judged there and only a
                // yes or no comes back.
                Settings s;
                s.theme = QStringLiteral("light");
                s.save();
                return s.unsaved() == Settings::Trouble::none;
            },
            10);
        ASSERT_TRUE(saved.has_value()) << "the save did not come back";
        EXPECT_TRUE(*saved);
        EXPECT_EQ(readFileAt(QString::fromLocal8Bit(outside)), QByteArray("someone else's"));
        EXPECT_TRUE(QFileInfo(settingsPath()).isFile() && !QFileInfo(settingsPath()).isSymLink());
        EXPECT_EQ(Settings::load()->theme, QStringLiteral("light"));
        EXPECT_TRUE(c.intact(at, outside));
    }
    ::unlink(outside.constData());
}

// A file or folder that takes no writes (chattr +i, a read-only mount) is
// told apart from a full disk: the refusal is remembered, the old file stays
// whole, and the first save once writes are allowed again clears it.
TEST_F(SettingsTest, ASaveTheFileSystemForbidsIsNoFullDisk)
{
    // The three refuse at different steps. Beside an immutable file a temporary can still be made
    // but not renamed over it, an immutable folder takes no new names, and a read-only mount
    // refuses every write. All must end as notPermitted.
    const struct {
        const char* what;
        // The returned pointer is a guard: writes are allowed again when it is released. A
        // shared_ptr<void> still destroys the real type it was made from, so one column can hold
        // both kinds of guard.
        std::function<std::shared_ptr<void>()> forbid; // null when it cannot be done here
    } cases[] = {
        {"the file immutable",
         [] {
             auto i = std::make_shared<immutable_file::Immutable>(settingsPath());
             return i->held() ? std::shared_ptr<void>(i) : nullptr;
         }},
        {"the folder immutable",
         [] {
             auto i = std::make_shared<immutable_file::Immutable>(dataDir());
             return i->held() ? std::shared_ptr<void>(i) : nullptr;
         }},
        {"the folder mounted read-only",
         [] {
             auto b = std::make_shared<read_only_bind::ReadOnlyBind>(dataDir());
             return b->readOnly() ? std::shared_ptr<void>(b) : nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dataDir()).removeRecursively();
        Settings::ensureFolders();
        Settings s;
        // A first good save gives the old file that must stay whole, and the file that the first
        // case makes immutable.
        s.save();
        ASSERT_EQ(s.unsaved(), Settings::Trouble::none);
        const QByteArray before = readFile();
        {
            const std::shared_ptr<void> forbidden = c.forbid();
            if (!forbidden)
                SKIP_WITHOUT_ENVIRONMENT("cannot take writes away here: " << c.what);
            s.theme = QStringLiteral("light");
            s.save();
            EXPECT_EQ(s.unsaved(), Settings::Trouble::notPermitted);
        }
        // The guard is gone by now; the refused save must have left the old bytes, neither cut
        // short nor half replaced.
        EXPECT_EQ(readFile(), before);
        // Nothing is set again: the theme refused before is still in the object, and this save
        // brings it to the file.
        s.save();
        EXPECT_EQ(s.unsaved(), Settings::Trouble::none);
        EXPECT_EQ(Settings::load()->theme, QStringLiteral("light"));
    }
}

// A save the full disk refuses is remembered, leaves the old file whole, and
// the next save once there is space clears it.
TEST(SettingsFullDisk, RefusedSaveIsRememberedUntilASaveSucceeds)
{
    // Emptied before the small disk is mounted over it, so the test starts with only what it saves
    // itself.
    QDir(dataDir()).removeRecursively();
    small_disk::SmallDisk disk(dataDir(), "1m");
    if (!disk.mounted())
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    Settings s;
    s.save();
    ASSERT_EQ(s.unsaved(), Settings::Trouble::none);
    // Taken while there is still space, as the measure for what the refused save must leave
    // behind.
    const QByteArray before = readFile();

    ASSERT_TRUE(disk.fill());
    s.theme = QStringLiteral("light");
    s.save();
    // diskFull and not notPermitted: the counterpart of the test above, so that the two causes are
    // never mixed up.
    EXPECT_EQ(s.unsaved(), Settings::Trouble::diskFull);
    EXPECT_EQ(readFile(), before);
    EXPECT_FALSE(QFile::exists(dataPath(kSettingsFileName) + QStringLiteral(".tmp")));

    disk.release();
    // The same object again with no field set anew, so the "light" read back below is the change
    // the full disk had refused.
    s.save();
    EXPECT_EQ(s.unsaved(), Settings::Trouble::none);
    EXPECT_EQ(Settings::load()->theme, QStringLiteral("light"));
}

int main(int argc, char** argv)
{
    // The data folder is fixed at first use: point it at a scratch folder
    // before anything asks for it.
    QTemporaryDir scratch;
    // The data folder is a subfolder of the scratch folder, so a test can put a file outside the
    // one and still inside the other. The scratch folder is removed when main returns, after all
    // tests have run.
    qputenv("QUORLA_DATA", scratch.filePath(QStringLiteral("QuorlaPlayer")).toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
