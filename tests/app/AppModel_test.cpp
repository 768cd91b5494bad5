// Building and starting the application model headless: what construction
// takes from the settings and the database, what makes it fail, and the start.
#include "support/model_fixture.h"

#include "app/ModelTexts.h"
#include "model/OutputTexts.h"
#include "support/audio_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

using namespace modeltest;

namespace {

void writeSettings(const QByteArray& json)
{
    QFile f(QDir(modeltest::dataFolder()).filePath(QString::fromLatin1(kSettingsFileName)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
}

// The temporaries of settings saves in the data folder, by the name a save
// gives them: regular files only.
QStringList settingsTemporaries()
{
    static const QRegularExpression shape(QStringLiteral("^tuy_chinh\\.json\\.quorla-[0-9a-f]{32}\\.tmp$"));
    return QDir(modeltest::dataFolder())
        .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)
        .filter(shape);
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST_F(ModelTest, ConstructionTakesThePlayerSettingsAndTheStoredDocuments)
{
    writeSettings(R"({"Theme":"light","FadeLen":5,"Xfade":2,"FxFade":0.5,"AutoQueue":false,
                     "QueueLoop":false,"QueueRemovePlayed":true,"AutoLoud":false,"MasterDb":-6})");
    TrackRef a = makeTrack("Bài A", "/nhac/a.wav");
    TrackRef b = makeTrack("Bài B", "/nhac/b.wav");
    a->tags = {"g1"};
    seedLibrary({a, b},
                {{"nhom", R"([{"Key":"g1","Name":"Mở màn","Color":"gold","Order":[99,1]}])"},
                 {"hieu_ung", R"([{"Index":2,"Name":"Vỗ tay","Color":"pink","File":"/fx/v.wav","Dur":3.5}])"}});

    AppModel& m = make();
    EXPECT_EQ(m.theme, ThemeName::light);
    EXPECT_EQ(m.C->fadeLen, 5);
    EXPECT_EQ(m.C->xfade, 2);
    EXPECT_EQ(m.C->fxFade, 1.0) << "any positive effect fade becomes exactly 1 s";
    EXPECT_FALSE(m.C->autoQueue);
    EXPECT_FALSE(m.C->loopQueue);
    EXPECT_FALSE(m.C->autoLoud);
    ASSERT_EQ(m.groups().size(), 1u);
    EXPECT_EQ(m.groups()[0]->order, QList<int64_t>{a->id}) << "only members of the group stay in its order";
    EXPECT_EQ(m.C->fx[2]->name, QStringLiteral("Vỗ tay"));
    EXPECT_EQ(m.C->fx[2]->color, QStringLiteral("pink"));
    EXPECT_EQ(m.C->fx[2]->sample, nullptr) << "no sound is decoded before the output opens";
    EXPECT_EQ(m.view().size(), 2u);
    EXPECT_EQ(m.clock.size(), 8);
    EXPECT_GT(m.rev, 0);
}

// The program reads the settings once, for the colour of its first paint,
// and the model keeps that very object rather than reading the file again.
TEST_F(ModelTest, ConstructionKeepsTheSettingsTheProgramRead)
{
    writeSettings(R"({"Theme":"light","FadeLen":5})");
    const std::shared_ptr<Settings> read = Settings::decode(R"({"Theme":"dark","FadeLen":2})");
    AppModel::Options o = options();
    o.settings = read;
    model = AppModel::create(o);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->set, read);
    EXPECT_EQ(model->theme, ThemeName::dark);
    EXPECT_EQ(model->C->fadeLen, 2);
}

TEST_F(ModelTest, ThemeAndToggles)
{
    struct Case {
        const char* settings;
        ThemeName theme;
        const char* afterTwoToggles;
    };
    const Case cases[] = {
        {R"({"Theme":"light"})", ThemeName::light, "light"},
        {R"({"Theme":"dark"})", ThemeName::dark, "dark"},
        {R"({"Theme":"sepia"})", ThemeName::dark, "dark"},
        {R"({})", ThemeName::dark, "dark"},
    };
    for (const Case& c : cases) {
        model.reset();
        wipeData();
        writeSettings(c.settings);
        AppModel& m = make();
        EXPECT_EQ(m.theme, c.theme) << c.settings;
        m.toggleTheme();
        m.toggleTheme();
        EXPECT_EQ(m.set->theme, QString::fromLatin1(c.afterTwoToggles)) << c.settings;
        writesDone(m);
        EXPECT_EQ(Settings::load()->theme, QString::fromLatin1(c.afterTwoToggles)) << "saved";
    }

    AppModel& m = *model;
    const bool was = m.C->autoLoud;
    m.toggleAutoLoud();
    EXPECT_NE(m.C->autoLoud, was);
    EXPECT_EQ(m.set->autoLoud, m.C->autoLoud);
    if (m.C->autoLoud) {
        EXPECT_EQ(m.toast()->text, modelTexts::autoLoudOn);
    } else {
        EXPECT_EQ(m.warnPop()->text, modelTexts::autoLoudOff);
    }
}

TEST_F(ModelTest, ADatabaseThatCannotBeOpenedGivesNoModel)
{
    ASSERT_TRUE(QDir().mkpath(libraryPath())) << "a folder where the database file should be";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AppModel::create(options()));
    const std::string err = testing::internal::GetCapturedStderr();
    // The start failed before any device work began: the engine was
    // destroyed, so nothing may claim it was left to the exit.
    EXPECT_EQ(err.find("left to the exit"), std::string::npos) << err;
    QDir(libraryPath()).removeRecursively();
    EXPECT_STREQ(kStartupFailure, "Không khởi tạo được âm thanh hoặc kho nhạc. Thử mở lại phần mềm.");
}

// Garbage over pages 6 to 9 of a real library: the start fails instead of
// showing an empty library, and the operator's file is left byte for byte.
TEST_F(ModelTest, ADamagedDatabaseIsAStartUpFailureAndIsNotWritten)
{
    std::vector<TrackRef> tracks;
    for (int i = 0; i < 60; ++i) {
        TrackRef t = makeTrack(QStringLiteral("Bài %1").arg(i), QStringLiteral("/nhac/%1.wav").arg(i));
        t->wave = Waveform::fromPoints(std::vector<float>(1200, 0.5f)); // about a page per row
        tracks.push_back(t);
    }
    seedLibrary(tracks, {{"phien", R"({"Queue":[1,2],"CurPos":0,"CutPos":0})"}});
    {
        // A clean run in between, so the file is checkpointed and closed.
        AppModel& m = make();
        ASSERT_EQ(m.lib->tracks().size(), 60u);
        model.reset();
    }
    const QString db = libraryPath();
    ASSERT_FALSE(QFile::exists(db + "-wal")) << "the last close folds the WAL into the file";
    const QByteArray cmd =
        "dd if=/dev/urandom of='" + QFile::encodeName(db) + "' bs=4096 seek=5 count=4 conv=notrunc status=none";
    ASSERT_EQ(std::system(cmd.constData()), 0);
    const QByteArray before = fileHash(db);
    const qint64 sizeBefore = QFileInfo(db).size();

    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(AppModel::create(options())) << "attempt " << attempt;
        EXPECT_EQ(fileHash(db), before) << "attempt " << attempt;
        EXPECT_EQ(QFileInfo(db).size(), sizeBefore);
    }
}

TEST_F(ModelTest, CallbacksFromTheControllerAndTheLibrary)
{
    AppModel& m = make();
    const int rev = m.rev;
    m.needRender = false;
    m.C->onChanged();
    EXPECT_TRUE(m.needRender);
    EXPECT_EQ(m.rev, rev) << "a controller change waits for the tick";

    m.C->onToast(QStringLiteral("chú ý"), ToastKind::warn);
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->until, nowMs + 4500);
    EXPECT_FALSE(m.toast());
    m.C->onToast(QStringLiteral("xong"), ToastKind::ok);
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->until, nowMs + 3600);
    EXPECT_FALSE(m.toast()->actionText);

    const int shake = m.goShake;
    const int flash = m.nextFlash;
    m.C->onGoDenied();
    m.C->onGoPressed();
    EXPECT_EQ(m.goShake, shake + 1);
    EXPECT_EQ(m.nextFlash, flash + 1);
    EXPECT_EQ(m.rev, rev + 4);
}

// A settled file in a watched folder comes in through the model; a second
// settle of a file the library already holds shows nothing.
TEST_F(ModelTest, WatchedFileImportShowsItsNotice)
{
    AppModel& m = make();
    const QString folder = modeltest::dataFolder() + "/theo_doi";
    QDir().mkpath(folder);
    const QString file = folder + "/Khai mac.wav";
    ASSERT_TRUE(fixtures::writeTone(file.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0));

    m.src->onWatchedFileReady(folder, file);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.toast().has_value(); }, 30000));
    EXPECT_TRUE(m.toast()->text.startsWith(modelTexts::watchedNew));
    EXPECT_EQ(m.toast()->kind, ToastKind::ok);
    ASSERT_EQ(m.lib->tracks().size(), 1u);
    EXPECT_EQ(m.lib->tracks()[0]->watchRoot, folder);

    m.dialogs().clearToast();
    m.src->onWatchedFileReady(folder, file);
    musiclib_test::runUntil([] { return false; }, 500);
    EXPECT_FALSE(m.toast()) << "a file already in the library adds nothing";
    EXPECT_EQ(m.lib->tracks().size(), 1u);

    // Delivered just as the model goes: nothing happens, nothing crashes.
    auto watcher = m.src;
    model.reset();
    watcher->onWatchedFileReady(folder, file);
    musiclib_test::runUntil([] { return false; }, 200);
}

// The start: the delegate's set-up first, the tick timer, then the output open
// (an offline engine has no device, which is the no-output path), and the
// files given at launch last.
TEST_F(ModelTest, StartRunsItsStepsInOrder)
{
    AppModel& m = make();
    const QString launchFile = modeltest::dataFolder() + "/launch.wav";
    ASSERT_TRUE(fixtures::writeTone(launchFile.toStdString(), fixtures::Format::Wav, 48000, 2, 1.0));
    QStringList steps;
    m.delegateSetUp = [&] {
        steps << "setUp";
        m.startupFiles = QStringList{launchFile};
    };
    QObject::connect(&m, &AppModel::revChanged, [&] {
        if (m.alert() && !steps.contains("alert"))
            steps << "alert";
        if (!m.lib->tracks().empty() && !steps.contains("launchFiles"))
            steps << "launchFiles";
    });
    EXPECT_EQ(m.pillOut().text, outputTexts::pillOpening);

    ASSERT_TRUE(musiclib_test::finish(m.start(), 60000));
    ASSERT_TRUE(musiclib_test::runUntil([&] { return steps.contains("launchFiles"); }, 30000));
    EXPECT_EQ(steps, (QStringList{"setUp", "alert", "launchFiles"}));
    ASSERT_TRUE(m.timer);
    EXPECT_TRUE(m.timer->isActive());
    EXPECT_EQ(m.timer->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(m.timer->interval(), 33);
    EXPECT_EQ(m.alert()->title, outputTexts::noOutputTitle);
    EXPECT_EQ(m.pillOut().text, outputTexts::noOutputPill);
    EXPECT_TRUE(m.pillOut().err);
    EXPECT_TRUE(m.C->jackLost) << "playback waits for a device";
    EXPECT_FALSE(m.outputBusy());
    EXPECT_TRUE(m.startupFiles.isEmpty());
}

// A settings save killed midway (kill -9 while it writes) leaves its
// temporary beside the file; the next start removes it, and nothing else: a
// link of the same shape, files of other names (the operator's own
// temporaries, and those of the earlier writers' short names) and a temporary
// begun after the start (a save of this run) stay.
TEST_F(ModelTest, TheStartRemovesWhatASettingsSaveKilledMidwayLeft)
{
    Settings::ensureFolders();
    const QDir data(dataFolder());
    QStringList left;
    // Each kill lands at a moment of its own; most land inside a save, whose
    // temporary lives from its creation to its rename.
    for (int attempt = 0; attempt < 200 && left.isEmpty(); ++attempt) {
        const pid_t saver = ::fork();
        if (saver == 0) {
            Settings s;
            for (;;) {
                s.theme = s.theme == QLatin1String("dark") ? QStringLiteral("light") : QStringLiteral("dark");
                s.save();
            }
        }
        ASSERT_GT(saver, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt % 20));
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
        left = settingsTemporaries();
    }
    ASSERT_EQ(left.size(), 1) << "no kill landed inside a save";
    const QString killed = data.filePath(left.first());

    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("tuy_chinh.json"));
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("someone else's");
    }
    const QString link = data.filePath(QStringLiteral("tuy_chinh.json.quorla-a11ea11ea11ea11ea11ea11ea11ea11e.tmp"));
    ASSERT_TRUE(QFile::link(outside, link));
    QStringList otherNames;
    for (const char* name : {"tuy_chinh.json.tmp", "tuy_chinh.json.1.tmp", "tuy_chinh.json.20261217.tmp",
                             "tuy_chinh.json.cafe.tmp", "tuy_chinh.json.5eed.tmp", "tuy_chinh.json.abcdef012345.tmp"}) {
        otherNames << data.filePath(QString::fromLatin1(name));
        QFile f(otherNames.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }

    // A moment apart on each side of the start, whose time is in ms: the
    // file system stamps its files with a clock that moves in ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    make();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const QString young = data.filePath(QStringLiteral("tuy_chinh.json.quorla-90099009900990099009900990099009.tmp"));
    {
        QFile f(young);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    EXPECT_TRUE(musiclib_test::runUntil([&] { return !QFileInfo::exists(killed); }, 10000))
        << killed.toStdString() << " stays";
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), outside);
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("someone else's"));
    for (const QString& other : otherNames)
        EXPECT_TRUE(QFileInfo(other).isFile()) << other.toStdString() << " is someone's file";
    EXPECT_TRUE(QFileInfo(young).isFile()) << "a save of this run keeps its temporary";
    model.reset();
    for (const QString& planted : otherNames + QStringList{link, young})
        QFile::remove(planted);
}
