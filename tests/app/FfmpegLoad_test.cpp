// The real program and FFmpeg's libraries. Where they load, the start
// loads them in the background as soon as the window's content is on the
// screen, so that the first m4a of the run does not wait for them. Where
// they cannot be loaded (an upgrade to another major, or none installed) and
// an m4a is given at launch, it keeps running, start after start, and says
// which libraries it lacks; the m4a stays in the library, unanalysed, for a
// later run that has them. Every other part that needs them names the same
// cause.
#include "app/AppModel.h"
#include "app/ModelTexts.h"
#include "library/FfmpegLibraries.h"
#include "library/MusicLibraryTexts.h"
#include "model/DataDir.h"
#include "model/FxPadTexts.h"
#include "playback/PlayerTexts.h"
#include "program/EarlyInput.h"
#include "program/MainWindow.h"
#include "program/QuorlaPlayerApp.h"
#include "support/audio_fixtures.h"
#include "support/ffmpeg_hidden.h"
#include "support/model_fixture.h"
#include "support/musiclib_loop.h"
#include "support/musiclib_media.h"
#include "support/pulse_server.h"
#include "support/widget_app.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

namespace {

struct HiddenFfmpegRuns {
    QTemporaryDir root;
    QString data, runtime, hidden, m4a;

    HiddenFfmpegRuns()
    {
        data = root.filePath(QStringLiteral("data"));
        runtime = root.filePath(QStringLiteral("run"));
        hidden = root.filePath(QStringLiteral("hidden"));
        for (const QString& d : {data, runtime, hidden}) {
            QDir().mkpath(d);
            QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        m4a = root.filePath(QStringLiteral("bai hat.m4a"));
    }

    // The m4a's rows in the library file, as "analyzed" values ("0\n").
    QString rows() const
    {
        QProcess q;
        q.start(QStringLiteral("sqlite3"), {QDir(data).filePath(QString::fromLatin1(kLibraryFileName)),
                                            QStringLiteral("SELECT analyzed FROM tracks WHERE path LIKE '%.m4a'")});
        q.waitForFinished(10000);
        return QString::fromUtf8(q.readAllStandardOutput());
    }

    struct Outcome {
        bool crashed = false;
        QString err;
        QString rows;
    };

    // One start: runs until the m4a is in the library and its analysis has
    // had time to run, then is ended by the test.
    Outcome start()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORLA_DATA"), data);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString was = env.value(QStringLiteral("LD_LIBRARY_PATH"));
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), was.isEmpty() ? hidden : hidden + QLatin1Char(':') + was);
        env.remove(QStringLiteral("PULSE_SERVER"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORLA_PLAYER_BIN), {m4a});
        Outcome o;
        auto ended = [&] { return p.state() == QProcess::NotRunning; };
        // The libraries were asked for (by the m4a's analysis or the load
        // ahead of it) and the track is stored.
        musiclib_test::runUntil(
            [&] {
                o.err += QString::fromUtf8(p.readAllStandardError());
                return ended() || (o.err.contains(QLatin1String("FFmpeg: ")) && rows() == QLatin1String("0\n"));
            },
            60000);
        // The analysis runs as soon as the track is stored; its crash was
        // immediate. A few seconds more also cover the load made after the
        // first paint.
        musiclib_test::runUntil(ended, 4000);
        o.err += QString::fromUtf8(p.readAllStandardError());
        o.crashed = ended();
        if (!o.crashed) {
            p.kill();
            p.waitForFinished(10000);
        }
        o.rows = rows();
        return o;
    }
};

} // namespace

TEST(FfmpegMissing, TheProgramKeepsRunningAndNamesTheLibrariesAtEveryStart)
{
    widgettest::app();
    if (pulsetest::toolPath("ffmpeg").empty() || pulsetest::toolPath("sqlite3").empty())
        GTEST_SKIP() << "the ffmpeg tool makes the m4a, sqlite3 reads the library";
    HiddenFfmpegRuns r;
    ASSERT_TRUE(ffmpegtest::hideIn(r.hidden.toStdString()));
    const std::string wav = r.root.filePath(QStringLiteral("tone.wav")).toStdString();
    ASSERT_TRUE(fixtures::writeTone(wav, fixtures::Format::Wav, 44100, 2, 2.0));
    ASSERT_TRUE(fixtures::ffmpegConvert(wav, r.m4a.toStdString(), "-c:a aac"));

    // The first start imports and analyses the m4a; the second finds it
    // unanalysed and analyses it again.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const HiddenFfmpegRuns::Outcome o = r.start();
        EXPECT_FALSE(o.crashed) << o.err.toStdString();
        EXPECT_EQ(o.rows, QStringLiteral("0\n")) << "the m4a stays, unanalysed, for a run with the libraries";
        // Said once a run, naming each library of the build's majors.
        EXPECT_EQ(o.err.count(QLatin1String("FFmpeg: ")), 1) << o.err.toStdString();
        for (const std::string& name : ffmpegtest::sonames())
            EXPECT_TRUE(o.err.contains(QString::fromStdString(name))) << name;
    }
}

namespace {

bool mapsFfmpeg(qint64 pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libavformat.so") != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(FfmpegLoad, TheLibrariesLoadInTheBackgroundOnceTheWindowIsUp)
{
    widgettest::app();
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data")), runtime = root.filePath(QStringLiteral("run"));
    for (const QString& d : {data, runtime}) {
        QDir().mkpath(d);
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORLA_DATA"), data);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORLA_FIRST_PAINT"), QStringLiteral("1"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORLA_PLAYER_BIN));
    ASSERT_TRUE(p.waitForStarted(10000));
    // No file of the run needs FFmpeg: only the load ahead brings it in, and
    // not before the window has painted.
    QString err;
    bool mappedAtPaint = true;
    ASSERT_TRUE(musiclib_test::runUntil(
        [&] {
            // Asked before the line is read: a load after the paint cannot
            // be taken for one before it.
            const bool mapped = mapsFfmpeg(p.processId());
            err += QString::fromUtf8(p.readAllStandardError());
            mappedAtPaint = mapped;
            return err.contains(QLatin1String("first paint")) || p.state() == QProcess::NotRunning;
        },
        60000))
        << err.toStdString();
    EXPECT_FALSE(mappedAtPaint) << "loaded before the window painted";
    EXPECT_TRUE(musiclib_test::runUntil([&] { return mapsFfmpeg(p.processId()) || p.state() == QProcess::NotRunning; },
                                        60000))
        << "never loaded ahead";
    EXPECT_EQ(p.state(), QProcess::Running) << QString::fromUtf8(p.readAllStandardError()).toStdString();
    p.kill();
    p.waitForFinished(10000);
}

// What the operator is told, on the model: the first track whose analysis
// found the libraries missing gives one warning for the run, naming them; a
// GO on such a track says the same and opens nothing.
using FfmpegNeeded = modeltest::ModelTest;

TEST_F(FfmpegNeeded, FilesThatNeedMissingFfmpegAreNamedAndNeverOpened)
{
    const QString dir = modeltest::dataFolder();
    const QString a = dir + QStringLiteral("/mot.m4a"), b = dir + QStringLiteral("/hai.m4a");
    for (const QString& path : {a, b}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not decoded here");
    }
    modeltest::seedLibrary({modeltest::makeTrack(QStringLiteral("Một"), a), modeltest::makeTrack(QStringLiteral("Hai"), b)});
    AppModel& m = make();
    const TrackRef one = m.lib->tracks().at(0), two = m.lib->tracks().at(1);
    const QString libraries = QString::fromUtf8(engine_ffmpeg_missing_libraries());

    m.lib->applyAnalysis(one, ENGINE_NO_FFMPEG, engine_analysis_result{}, std::nullopt, false);
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, playerTexts::needsFfmpeg(one->name, libraries));
    EXPECT_TRUE(one->needsFfmpeg);
    EXPECT_FALSE(one->missing) << "the file is there";
    m.lib->applyAnalysis(two, ENGINE_NO_FFMPEG, engine_analysis_result{}, std::nullopt, false);
    EXPECT_EQ(m.warnPop()->text, playerTexts::needsFfmpeg(one->name, libraries)) << "once a run";

    m.C->pick = two;
    m.C->go(true);
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, playerTexts::needsFfmpeg(two->name, libraries));
    EXPECT_TRUE(m.C->players.empty());
}

namespace {

// In the child that the next test starts without libswresample: the folder
// of the files the parent made.
constexpr const char* kChildFiles = "QUORLA_TEST_FFMPEG_FILES";

} // namespace

// Every part that reads a file through FFmpeg names its cause when the
// libraries cannot be loaded: the import of a video, the silence cut, a
// relink, a pad's file chosen or pressed. The cause names the one library
// hidden, not those that failed only because they need it. Run in a child by
// the next test; skipped on its own.
TEST_F(FfmpegNeeded, WithoutTheLibrariesEveryPartNamesThem)
{
    const QString files = qEnvironmentVariable(kChildFiles);
    if (files.isEmpty())
        GTEST_SKIP() << "run in a child by FfmpegMissing.EveryPartThatNeedsItNamesTheLibraries";
    const QString m4a = files + QStringLiteral("/nhac.m4a"), video = files + QStringLiteral("/phim.mp4");
    const QString libraries = ffmpegLibrariesLacking();
    const std::vector<std::string> sonames = ffmpegtest::sonames();
    EXPECT_TRUE(libraries.startsWith(QString::fromStdString(sonames[1]))) << libraries.toStdString();
    for (const std::string& installed : {sonames[0], sonames[2], sonames[3]})
        EXPECT_FALSE(libraries.contains(QString::fromStdString(installed))) << libraries.toStdString();

    modeltest::seedLibrary(
        {modeltest::makeTrack(QStringLiteral("Nhạc"), m4a)},
        {{QStringLiteral("hieu_ung"),
          QStringLiteral(R"([{"Index":0,"Name":"Vỗ tay","Color":"green","File":"%1","Dur":2}])").arg(m4a)}});
    AppModel& m = make();
    const TrackRef track = m.lib->tracks().at(0);
    const auto said = [&] { return m.warnPop() ? m.warnPop()->text.toStdString() : std::string(); };

    ASSERT_TRUE(musiclib_test::finish(m.addFiles({video}, ImportOptions{}, false)));
    EXPECT_EQ(said(), modelTexts::videosNeedFfmpeg(1, libraries).toStdString()) << "the import of a video";

    ASSERT_TRUE(musiclib_test::finish(m.cutLeadingSilence(m4a, track)));
    EXPECT_EQ(said(), modelTexts::cutNeedsFfmpeg(libraries).toStdString()) << "the silence cut";

    for (const bool toVideo : {true, false}) {
        const std::optional<std::optional<QString>> refused =
            musiclib_test::finish(m.lib->relink(track, toVideo ? video : m4a));
        ASSERT_TRUE(refused && *refused);
        EXPECT_EQ((**refused).toStdString(), musicLibraryTexts::relinkNeedsFfmpeg(toVideo, libraries).toStdString())
            << "a relink";
    }

    for (const bool isVideo : {true, false}) {
        ASSERT_TRUE(musiclib_test::finish(m.assignFxFile(1, isVideo ? video : m4a)));
        EXPECT_EQ(said(), fxPadTexts::needsFfmpeg(isVideo, libraries).toStdString()) << "a pad's file chosen";
    }
    m.reloadFxSamples();
    FxSlot& saved = *m.C->fx[0];
    ASSERT_TRUE(musiclib_test::runUntil([&] { return saved.needsFfmpeg; }, 20000));
    m.playFxPad(0);
    EXPECT_EQ(said(), playerTexts::padNeedsFfmpeg(saved.name, libraries).toStdString()) << "a saved pad pressed";
}

TEST(FfmpegMissing, EveryPartThatNeedsItNamesTheLibraries)
{
    widgettest::app();
    if (pulsetest::toolPath("ffmpeg").empty())
        GTEST_SKIP() << "the ffmpeg tool makes the m4a and the video";
    QTemporaryDir root;
    const QString files = root.filePath(QStringLiteral("files")), hidden = root.filePath(QStringLiteral("hidden"));
    for (const QString& d : {files, hidden})
        QDir().mkpath(d);
    ASSERT_TRUE(musiclib_test::makeTone(files + QStringLiteral("/nhac.m4a"), 440,
                                        {QStringLiteral("-c:a"), QStringLiteral("aac")}));
    ASSERT_TRUE(musiclib_test::makeVideo(files + QStringLiteral("/phim.mp4"), true));
    ASSERT_TRUE(ffmpegtest::hide(hidden.toStdString(), {ffmpegtest::sonames()[1]}));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString was = env.value(QStringLiteral("LD_LIBRARY_PATH"));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), was.isEmpty() ? hidden : hidden + QLatin1Char(':') + was);
    env.insert(QString::fromLatin1(kChildFiles), files);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FfmpegNeeded.WithoutTheLibrariesEveryPartNamesThem")});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test."))) << "the child ran it: " << out.toStdString();
}

// The load begins as soon as the content's first frame is on the screen: in
// the same step that opens the window to presses, not a second later.
using FfmpegLoadAhead = modeltest::ModelTest;

TEST_F(FfmpegLoadAhead, BeginsAsTheContentIsOnTheScreen)
{
    widgettest::app();
    QuorlaPlayerApp::Options o;
    o.model = options();
    o.paintFirst = QColor(Qt::black);
    o.content = [](AppModel&, QWidget* parent) {
        auto* content = new QWidget(parent);
        content->setAutoFillBackground(true); // opaque, as the window's panels are
        return content;
    };
    QuorlaPlayerApp app(QStringList{QStringLiteral("quorla_player")}, std::move(o));
    app.window().show();
    bool beforeTheContent = false;
    std::optional<bool> atTheContent;
    ASSERT_TRUE(musiclib_test::runUntil(
        [&] {
            const AppModel* m = app.model();
            const EarlyInputGate* gate = app.window().inputGate();
            if (!m || !gate)
                return false;
            if (!gate->isOpen()) {
                beforeTheContent = beforeTheContent || m->ffmpegLoadBegun();
                return false;
            }
            atTheContent = m->ffmpegLoadBegun();
            return true;
        },
        60000));
    EXPECT_FALSE(beforeTheContent) << "the load began before the content was on the screen";
    EXPECT_TRUE(atTheContent.value_or(false)) << "the content was on the screen, and no load had begun";
}
