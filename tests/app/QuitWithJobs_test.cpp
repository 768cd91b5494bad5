// A quit signal while jobs of every kind are under way: the real program,
// built with hooks at its seams (tests/app/held/HeldJobs.cpp), holds the
// library's reading, or a package's copy at its decode check, a copy
// import's copy, an analysis and a folder scan, and gets SIGTERM. What the
// quit must write is written, and the process ends without destroying its
// globals beneath the jobs still held: before, `main` returned, the jobs
// went on into the destroyed engine and Qt, and one walking the mp3 index
// list crashed the program after its save.
#include "library/LibraryStore.h"
#include "library/MusicLibrary.h"
#include "manage/PackageIoTexts.h"
#include "model/DataDir.h"
#include "packages/Playlist.h"
#include "app/ModelTexts.h"
#include "support/audio_fixtures.h"
#include "support/end_to_end.h"
#include "support/musiclib_loop.h"
#include "support/screen_probe.h"
#include "support/zip_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The held program on a data folder of the test's own.
class QuitWithJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        musiclib_test::app();
        root = QString::fromStdString(fixtures::tempDir("quit-jobs"));
        data = QDir(root).filePath(QStringLiteral("data"));
        music = QDir(root).filePath(QStringLiteral("nhac"));
        runtime = QDir(root).filePath(QStringLiteral("run"));
        for (const QString& d : {data, music, runtime})
            ASSERT_TRUE(QDir().mkpath(d));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(10000);
        }
    }

    QString tone(const QString& name, double hz, fixtures::Format format = fixtures::Format::Wav)
    {
        const QString path = QDir(music).filePath(name);
        EXPECT_TRUE(fixtures::writeTone(path.toStdString(), format, 44100, 2, 2.0, hz, 0.2));
        return path;
    }

    // Starts the held program; true once every hold asked for is in place
    // (each named by its seam, "open").
    bool startHolding(const QString& holds, const QString& imports, const QStringList& expected)
    {
        program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORLA_DATA"), data);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORLA_HOLD"), holds);
        env.insert(QStringLiteral("QUORLA_IMPORTS"), imports);
        env.remove(QStringLiteral("PULSE_SERVER"));
        program->setProcessEnvironment(env);
        program->start(QStringLiteral(QUORLA_PLAYER_HELD_BIN), QStringList());
        return musiclib_test::runUntil(
                   [&] {
                       said += QString::fromUtf8(program->readAllStandardError());
                       bool all = true;
                       for (const QString& e : expected)
                           all = all && said.contains(QStringLiteral("quorla-held: held ") + e);
                       return all || program->state() == QProcess::NotRunning;
                   },
                   60000)
            && program->state() != QProcess::NotRunning;
    }

    // SIGTERM, and how the program ended: by itself, with status 0, and
    // without destroying its globals while a thread was held.
    void quitAndExpectACleanEnd()
    {
        ASSERT_EQ(::kill(pid_t(program->processId()), SIGTERM), 0);
        expectACleanEnd();
    }
    void expectACleanEnd()
    {
        // Only a hang ends this wait: the quit is bounded well inside it.
        ASSERT_TRUE(musiclib_test::runUntil(
            [&] {
                said += QString::fromUtf8(program->readAllStandardError());
                return program->state() == QProcess::NotRunning;
            },
            40000))
            << said.toStdString();
        said += QString::fromUtf8(program->readAllStandardError());
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit)
            << "killed by a signal after the quit; the program said: " << said.toStdString();
        EXPECT_EQ(program->exitCode(), 0) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("quorla-held: the exit destroyed the globals")))
            << "the held jobs ran on while the program's globals were destroyed: " << said.toStdString();
    }

    // Waits until the program has said the line on standard error.
    bool waitToSay(const QString& line)
    {
        return musiclib_test::runUntil(
            [&] {
                said += QString::fromUtf8(program->readAllStandardError());
                return said.contains(line) || program->state() == QProcess::NotRunning;
            },
            30000)
            && said.contains(line);
    }

    std::unique_ptr<QProcess> program;
    QString root, data, music, runtime, said;
};

} // namespace

// The window closed while the library is still read: the read is left to the
// process's end, never to the destruction of what it uses.
TEST_F(QuitWithJobs, AReadingOfTheLibraryStillGoingEndsWithTheProcess)
{
    ASSERT_TRUE(startHolding(QStringLiteral("reading"), QString(), {QStringLiteral("reading")})) << said.toStdString();
    quitAndExpectACleanEnd();
}

// A package's songs copied and checked, a copy import, an analysis and a
// folder scan, each held where it next touches what the program shares (the
// engine's mp3 index list, the file system's Qt parts, the library), while
// the quit saves and ends the process; the library is closed after its last
// write.
TEST_F(QuitWithJobs, JobsUnderWayAtTheQuitEndWithTheProcessAfterItsSave)
{
    // Two songs to measure: the first fills the mp3 index list the held one
    // would walk.
    std::vector<TrackRef> tracks;
    for (const QString& name : {QStringLiteral("truoc.mp3"), QStringLiteral("phan-tich-giu.mp3")}) {
        auto t = std::make_shared<Track>();
        t->filePath = tone(name, 300 + 100 * double(tracks.size()), fixtures::Format::Mp3);
        t->fileName = name;
        t->setName(name);
        t->dur = 2;
        t->quickHash = MusicLibrary::makePrep(t->filePath).first.value_or(QString());
        tracks.push_back(t);
    }
    {
        LibraryStoreRef store = LibraryStore::open(QDir(data).filePath(QLatin1String(kLibraryFileName)));
        ASSERT_TRUE(store);
        store->insert(tracks);
    }
    const QString copied = tone(QStringLiteral("chep-giu.wav"), 700);
    const QString scanned = QDir(music).filePath(QStringLiteral("quet-giu"));
    ASSERT_TRUE(QDir().mkpath(scanned));
    ASSERT_TRUE(fixtures::writeTone(QDir(scanned).filePath(QStringLiteral("bai.wav")).toStdString(),
                                    fixtures::Format::Wav, 44100, 2, 2.0, 800, 0.2));
    PackageTrack song;
    song.filePath = tone(QStringLiteral("goi-giu.mp3"), 900, fixtures::Format::Mp3);
    song.fileName = QStringLiteral("goi-giu.mp3");
    song.name = QStringLiteral("Gói giữ");
    song.quickHash = MusicLibrary::makePrep(song.filePath).first.value_or(QString());
    song.dur = 2;
    PackageContent content;
    content.name = QStringLiteral("Gói");
    content.tracks = {song};
    const QString package = QDir(root).filePath(QStringLiteral("goi.quorlist"));
    Playlist::writePackageQuiet(package, content);
    ASSERT_TRUE(QFileInfo::exists(package));
    // The song leaves the music folder: the package's copy is the one there is.
    ASSERT_TRUE(QFile::remove(song.filePath));

    const QString holds = QStringLiteral("analysis=phan-tich-giu,open=goi-giu,copy=chep-giu,scan=quet-giu");
    const QString imports = QStringLiteral("copy=%1;scan=%2;package=%3").arg(copied, scanned, package);
    ASSERT_TRUE(startHolding(holds, imports,
                             {QStringLiteral("analysis"), QStringLiteral("open"), QStringLiteral("copy"),
                              QStringLiteral("scan")}))
        << said.toStdString();
    quitAndExpectACleanEnd();
    EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(QLatin1String(kLibraryFileName) + QStringLiteral("-wal"))))
        << "the library was not closed after its last write";
}

// A package export under way when the run ends. A quit signal stops it and
// removes its half-written file before the end; a kill leaves that file,
// and the next start removes it. Either way the operator's file at the
// chosen name stays as it was. The writer is held where the test wants it
// by a song that is a FIFO: it waits for the song's bytes until the test
// closes the FIFO's other end, and the song after it is where a stopped
// export first looks.
TEST_F(QuitWithJobs, AnExportCutShortLeavesNothingBesideTheOperatorsFile)
{
    const QString fifo = QDir(music).filePath(QStringLiteral("dang-ghi.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::vector<TrackRef> tracks;
    for (const QString& path : {tone(QStringLiteral("truoc.wav"), 300), fifo, tone(QStringLiteral("sau.wav"), 500)}) {
        auto t = std::make_shared<Track>();
        t->filePath = path;
        t->fileName = QFileInfo(path).fileName();
        t->setName(t->fileName);
        t->dur = 2;
        t->lufs = -16;
        t->analyzed = true;
        tracks.push_back(t);
    }
    const QString db = QDir(data).filePath(QLatin1String(kLibraryFileName));
    {
        LibraryStoreRef store = LibraryStore::open(db);
        ASSERT_TRUE(store);
        store->insert(tracks);
    }
    const QString target = QDir(root).filePath(QStringLiteral("Đêm nhạc.quorlist"));
    ASSERT_TRUE(ziptools::writeAll(target, "the operator's package"));
    const auto beside = [&] {
        return QDir(root).entryList({QStringLiteral("Đêm nhạc.quorlist.quorla-*.tmp")}, QDir::Files | QDir::Hidden);
    };
    const auto records = [&] {
        return ziptools::run("sqlite3", {db, "SELECT count(*) FROM temporary_records"}).output.trimmed();
    };

    for (const int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig == SIGTERM ? "a quit signal" : "a kill");
        said.clear();
        ASSERT_TRUE(startHolding(QString(), QStringLiteral("export=") + target, {})) << said.toStdString();
        // The writer opens the FIFO to read once the first song is in.
        int writer = -1;
        ASSERT_TRUE(musiclib_test::runUntil(
            [&] {
                writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return writer >= 0;
            },
            30000))
            << said.toStdString();
        ASSERT_EQ(beside().size(), 1);
        EXPECT_GT(QFileInfo(QDir(root).filePath(beside().first())).size(), 0);
        ASSERT_EQ(records(), "1") << "recorded before its first byte";

        ASSERT_EQ(::kill(pid_t(program->processId()), sig), 0);
        if (sig == SIGTERM) {
            ASSERT_TRUE(waitToSay(packageIoTexts::exportStoppedAtQuit(QStringLiteral("Đêm nhạc.quorlist"))))
                << said.toStdString();
            ::close(writer);
            expectACleanEnd();
            EXPECT_EQ(beside(), QStringList()) << "the quit left its half-written package";
        } else {
            ::close(writer);
            ASSERT_TRUE(program->waitForFinished(10000));
            ASSERT_EQ(beside().size(), 1) << "the kill came while the package was written";
            // The next start.
            ASSERT_TRUE(startHolding(QString(), QString(), {})) << said.toStdString();
            EXPECT_TRUE(musiclib_test::runUntil([&] { return beside().isEmpty(); }, 15000))
                << "left by the kill: " << beside().join(", ").toStdString();
            quitAndExpectACleanEnd();
        }
        EXPECT_EQ(records(), "0");
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "the operator's package");
    }
}

namespace {

// The held program on a desktop of its own, with a private sound server.
class LostDisplay : public endtoend::EndToEnd {
protected:
    // The probe's connection goes before the X server does.
    void TearDown() override
    {
        probe.reset();
        EndToEnd::TearDown();
    }
    std::string ask(const std::string& sql)
    {
        return ziptools::run("sqlite3", {QString::fromStdString(db), QString::fromStdString(sql)})
            .output.trimmed()
            .toStdString();
    }

    std::unique_ptr<endtoend::ScreenProbe> probe;
    std::string db;
};

} // namespace

// The X server ends under the window (a crash, a remote session dropped):
// Qt's X11 plugin calls exit(1). The held program has the library's reading
// held, or a track playing, the ☆ of a row clicked 0.3 s before and a copy
// into the library held. The run ends by itself through its ordered end,
// never destroying its globals beneath the held threads: the ☆ is on disk,
// the session names the track that played, and the next start offers to
// resume it. Before, exit() destroyed the globals under the held threads.
TEST_F(LostDisplay, TheRunEndsInOrderWithItsSaveAndTheResumeOffered)
{
    namespace fs = std::filesystem;
    using namespace endtoend;
    musiclib_test::app();
    for (const bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "the library's reading held" : "a track playing and a copy held");
        const fs::path root = fixtures::tempDir(reading ? "lost-display-reading" : "lost-display-playing");
        const fs::path music = root / "Nhạc", data = root / "data";
        fs::create_directories(music);
        fs::create_directories(data);
        const std::string a = (music / "a.wav").string(), b = (music / "b.wav").string(),
                          pad = (music / "pad.wav").string(), copied = (music / "chep-giu.wav").string();
        for (const std::string& path : {a, b, pad, copied})
            ASSERT_TRUE(fixtures::writeTone(path, fixtures::Format::Wav, 48000, 2, 30.0, kToneA, kAmp));
        db = (data / "kho_nhac.db").string();
        ASSERT_TRUE(seedLibrary(db, a, b, pad));
        std::string display, why;
        std::vector<std::string> env = startDesktopFor(root, data, &display, &why);
        ASSERT_FALSE(env.empty()) << why;
        env.push_back(reading ? "QUORLA_HOLD=reading" : "QUORLA_HOLD=copy=chep-giu");
        if (!reading)
            env.push_back("QUORLA_IMPORTS=copy=" + copied);
        const std::string window = launch({QUORLA_PLAYER_HELD_BIN}, env);
        ASSERT_FALSE(window.empty()) << "the window did not appear; the program said: " << programSaid();
        if (reading) {
            ASSERT_TRUE(waitUntil([&] { return programSaid().find("held reading") != std::string::npos; }, 30000))
                << programSaid();
        } else {
            probe = std::make_unique<ScreenProbe>(display);
            ASSERT_TRUE(probe->ok());
            ASSERT_TRUE(waitUntil([&] { return probe->inked(std::stoul(window), kFirstLibraryRow); }, 30000))
                << "the library's row never showed; the program said: " << programSaid();
            ASSERT_TRUE(waitUntil([&] { return programSaid().find("held copy") != std::string::npos; }, 30000))
                << programSaid();
            ASSERT_EQ(runProgram({"xdotool", "windowactivate", "--sync", window}, env), 0);
            // GO, again while the output was still opening and nothing plays.
            const auto playing = [&] {
                return ask("SELECT value FROM kv WHERE key = 'phien'").find("\"CurId\"") != std::string::npos;
            };
            for (int press = 0; press < 3 && !playing(); ++press) {
                ASSERT_EQ(runProgram({"xdotool", "key", "space"}, env), 0);
                waitUntil(playing, 5000);
            }
            ASSERT_TRUE(playing()) << "no playing track in the stored session; the program said: " << programSaid();
            ASSERT_EQ(runProgram({"xdotool", "mousemove", "--window", window, std::to_string(kFirstStarX),
                                  std::to_string(kFirstStarY), "click", "1"},
                                 env),
                      0);
            usleep(300 * 1000);
            probe.reset();
        }
        ::kill(xvfb, SIGKILL);
        waitFor(xvfb, 10000);
        xvfb = -1;
        const Ending ending = waitEnding(program, 30000);
        program = -1;
        const std::string log = programSaid();
        EXPECT_TRUE(ending.ended && ending.exited && ending.status == 1) << ending << "; the program said: " << log;
        EXPECT_EQ(log.find("quorla-held: the exit destroyed the globals"), std::string::npos)
            << "the held threads ran on while the program's globals were destroyed: " << log;
        EXPECT_EQ(log.find("quorla-held: the exit destroyed a global made during the run"), std::string::npos)
            << "the end ran after what the run made was destroyed: " << log;
        stopProgram(windowManager);
        windowManager = -1;
        if (reading)
            continue;
        EXPECT_EQ(ask("SELECT sum(fav) FROM tracks"), "1") << "the star clicked 0.3 s before the display went";

        // The next start, without a display of its own.
        QProcess next;
        QProcessEnvironment nextEnv = QProcessEnvironment::systemEnvironment();
        nextEnv.insert(QStringLiteral("QUORLA_DATA"), QString::fromStdString(data.string()));
        nextEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((root / "run").string()));
        nextEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        nextEnv.remove(QStringLiteral("PULSE_SERVER"));
        next.setProcessEnvironment(nextEnv);
        next.start(QStringLiteral(QUORLA_PLAYER_HELD_BIN), QStringList());
        QString nextSaid;
        const auto offered = [&] {
            return nextSaid.contains(modelTexts::crashNotice(QStringLiteral("Mở màn")))
                || nextSaid.contains(modelTexts::crashNotice(QStringLiteral("Kết")));
        };
        EXPECT_TRUE(musiclib_test::runUntil(
            [&] {
                nextSaid += QString::fromUtf8(next.readAllStandardError());
                return offered() || next.state() == QProcess::NotRunning;
            },
            30000)
            && offered())
            << "the next start did not offer the resume; it said: " << nextSaid.toStdString();
        ::kill(pid_t(next.processId()), SIGTERM);
        EXPECT_TRUE(next.waitForFinished(30000));
    }
}

