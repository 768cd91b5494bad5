// The output as the operator sees it, on a private PulseAudio server with two
// null sinks: the sink the music plays on is unloaded and loaded again while
// the model ticks; a second sink's recorded monitor must stay silent.
#include "support/model_fixture.h"
#include "support/pulse_fixture.h"

#include "model/OutputTexts.h"
#include "playback/PlayerTexts.h"
#include "program/AppDelegate.h"
#include "support/audio_fixtures.h"
#include "support/library_qt_print.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace pulsetest;

namespace {

double rms(const std::vector<float>& interleaved, long fromFrame, long toFrame)
{
    double sum = 0;
    long n = 0;
    for (long f = std::max(0L, fromFrame); f < toFrame && size_t(2 * f + 1) < interleaved.size(); ++f, ++n)
        sum += double(interleaved[size_t(2 * f)]) * interleaved[size_t(2 * f)];
    return n ? std::sqrt(sum / double(n)) : 0;
}

float peakOf(const std::vector<float>& v)
{
    float p = 0;
    for (float x : v)
        p = std::max(p, std::abs(x));
    return p;
}

class OutputLoss : public PulseTest {
protected:
    void SetUp() override
    {
        PulseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        modeltest::dataFolder();
        musiclib_test::app();
        modeltest::wipeData();
    }
    void TearDown() override
    {
        if (model)
            musiclib_test::runUntil([&] { return !model->outputBusy(); }, 5000);
        model.reset();
        PulseTest::TearDown();
    }

    // Ticks as the timer would, in real time, until the condition holds.
    bool tickUntil(const std::function<bool()>& cond, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!cond()) {
            if (t.elapsed() > timeoutMs)
                return false;
            tick();
        }
        return true;
    }
    void tick()
    {
        nowMs += 33;
        model->tick();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(33);
        if (model->outputWatch().lastRetry() != lastRetrySeen) {
            lastRetrySeen = model->outputWatch().lastRetry();
            retries.push_back(model->outputWatch().lastRetry());
        }
    }

    // The device engine with the player clock in the test's hands: one tick
    // moves it by 33 ms, whatever the server takes meanwhile.
    std::unique_ptr<AppModel> makeModel()
    {
        AppModel::Options o;
        o.clock = [this] { return nowMs; };
        return AppModel::create(o);
    }

    double nowMs = 1000;
    std::unique_ptr<AppModel> model;
    double lastRetrySeen = 0;
    std::vector<double> retries; // player-clock times of the reopen attempts
};

TEST_F(OutputLoss, PausesOnUnplugRetriesAndWaitsForP)
{
    const QString music = modeltest::dataFolder() + "/nhac.wav";
    const QString fxFile = modeltest::dataFolder() + "/fx.wav";
    ASSERT_TRUE(fixtures::writeTone(music.toStdString(), fixtures::Format::Wav, 48000, 2, 60.0, 440, 0.3));
    ASSERT_TRUE(fixtures::writeTone(fxFile.toStdString(), fixtures::Format::Wav, 48000, 2, 20.0, 880, 0.2));
    TrackRef seeded = modeltest::makeTrack("Nhạc nền", music, 60);
    modeltest::seedLibrary(
        {seeded},
        {{"hieu_ung",
          QStringLiteral(R"([{"Index":0,"Name":"Trống","Color":"red","File":"%1","Dur":20}])").arg(fxFile)}});

    model = makeModel();
    ASSERT_TRUE(model);
    AppModel& m = *model;
    ASSERT_TRUE(musiclib_test::finish(m.openOutputAtStart(), 20000));
    EXPECT_EQ(m.pillOut().text, outputTexts::pillNormal(QString::fromStdString(kSinkA.description)));
    EXPECT_TRUE(m.pillOut().ok);
    EXPECT_EQ(m.set->deviceName, QString::fromStdString(kSinkA.description)) << "the first device is remembered";
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.C->fx[0]->sample != nullptr; }, 20000))
        << "pad sounds are decoded once the output is open";

    MonitorRecording other(*server(), kSinkB.name, kSinkB.rate);
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(waitUntil([&] { return other.bytes() > 0; }));

    m.C->play(m.lib->tracks().front(), false);
    m.C->playFx(0);
    ASSERT_TRUE(tickUntil([&] { return !m.C->players.empty() && m.C->players.back()->pos > 0.5; }, 10000));
    ASSERT_NE(m.C->fx[0]->voice, 0);

    // Unplugged: the first tick that sees the loss pauses everything.
    ASSERT_TRUE(server()->unloadModule(moduleA));
    moduleA = -1;
    ASSERT_TRUE(waitUntil([&] { return m.engine->deviceStatus().state == 2; }, 10000));
    std::vector<std::string> streamSinks = server()->sinksWithStreams();
    m.tick();
    ASSERT_EQ(m.C->players.size(), 1u);
    EXPECT_TRUE(m.C->players[0]->paused);
    EXPECT_TRUE(m.C->players[0]->jackPaused);
    EXPECT_EQ(m.C->fx[0]->voice, 0) << "the pads stop";
    EXPECT_TRUE(m.C->jackLost);
    ASSERT_TRUE(m.alert());
    EXPECT_EQ(m.alert()->title, QStringLiteral("MẤT OUTPUT: dây jack vừa bị rút"));
    EXPECT_EQ(m.pillOut().text, outputTexts::lostPill);
    EXPECT_TRUE(m.pillOut().err);

    // While it is gone: a reopen every 2000 ms, none of which succeeds.
    ASSERT_TRUE(tickUntil([&] { return retries.size() >= 3; }, 15000));
    for (const std::string& sink : server()->sinksWithStreams())
        streamSinks.push_back(sink);
    for (size_t i = 2; i < retries.size(); ++i) {
        EXPECT_GT(retries[i] - retries[i - 1], 2000);
        EXPECT_LE(retries[i] - retries[i - 1], 2000 + 33);
    }
    EXPECT_TRUE(m.C->jackLost);

    // Plugged back just after a timed retry: the device list changes and the
    // reopen follows at once instead of 2000 ms later.
    const size_t timed = retries.size();
    ASSERT_TRUE(tickUntil([&] { return retries.size() > timed; }, 5000));
    const size_t attempts = retries.size();
    // The server hands recorders of the other monitor to a sink that appears,
    // so the other sink is recorded afresh from here on, before any tick.
    EXPECT_LT(peakOf(other.finish()), 1e-4f) << "nothing reached the other sink while the output was lost";
    moduleA = server()->loadNullSink(kSinkA);
    ASSERT_GE(moduleA, 0);
    MonitorRecording otherAfter(*server(), kSinkB.name, kSinkB.rate);
    ASSERT_TRUE(otherAfter.started());
    ASSERT_TRUE(waitUntil([&] { return otherAfter.bytes() > 0; }));
    const double before = m.C->now();
    ASSERT_TRUE(tickUntil([&] { return !m.C->jackLost; }, 10000));
    for (const std::string& sink : server()->sinksWithStreams())
        streamSinks.push_back(sink);
    ASSERT_GT(retries.size(), attempts);
    EXPECT_LE(retries[attempts] - before, 5 * 33) << "as soon as the engine sees the new device, not 2000 ms later";
    EXPECT_FALSE(m.alert());
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, outputTexts::outputBack);
    EXPECT_EQ(m.pillOut().text, outputTexts::pillNormal(QString::fromStdString(kSinkA.description)));

    // Nothing plays until P; then the music comes back over 2 s.
    MonitorRecording back(*server(), kSinkA.name, kSinkA.rate);
    ASSERT_TRUE(back.started());
    ASSERT_TRUE(waitUntil([&] { return back.bytes() > 0; }));
    tickUntil([] { return false; }, 1000);
    EXPECT_TRUE(m.C->players[0]->paused);
    m.C->togglePause();
    tickUntil([] { return false; }, 3500);
    const std::vector<float> recorded = back.finish();
    const ToneRun run = findTone(recorded, kSinkA.rate, 1e-3f);
    ASSERT_GE(run.first, long(0.8 * kSinkA.rate)) << "silent for the second before P";
    const long r = kSinkA.rate;
    const double early = rms(recorded, run.first, run.first + r / 5);
    const double late = rms(recorded, run.first + 2 * r + r / 5, run.first + 2 * r + 2 * r / 5);
    EXPECT_GT(late, 0.05);
    EXPECT_LT(early, late * 0.5) << "the music fades in after P";

    EXPECT_LT(peakOf(otherAfter.finish()), 1e-4f) << "nothing reached the other sink after the reopen";
    for (const std::string& sink : streamSinks)
        EXPECT_EQ(sink, kSinkA.name) << "the player's stream was never anywhere else";
}

// A switch to a device that cannot be opened never looks like a success: with
// nothing to fall back on, the pill shows the failure and the retry runs.
TEST_F(OutputLoss, AFailedSwitchIsNotShownAsSuccess)
{
    model = makeModel();
    ASSERT_TRUE(model);
    AppModel& m = *model;
    ASSERT_TRUE(musiclib_test::finish(m.openOutputAtStart(), 20000));

    ASSERT_TRUE(musiclib_test::finish(m.switchOutput(QStringLiteral("Loa không có")), 20000));
    EXPECT_EQ(m.pillOut().text, outputTexts::pillNormal(QString::fromStdString(kSinkA.description)))
        << "the previous device is open again";
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text,
              outputTexts::switchFailed(QStringLiteral("Loa không có"), QString::fromStdString(kSinkA.description)));
    EXPECT_FALSE(m.C->jackLost);

    // A start without any device, so there is nothing to go back to.
    model.reset();
    ASSERT_TRUE(server()->unloadModule(moduleA));
    ASSERT_TRUE(server()->unloadModule(moduleB));
    moduleA = moduleB = -1;
    modeltest::wipeData();
    model = makeModel();
    ASSERT_TRUE(model);
    AppModel& bare = *model;
    ASSERT_TRUE(musiclib_test::finish(bare.openOutputAtStart(), 20000));
    EXPECT_EQ(bare.alert()->title, outputTexts::noOutputTitle);
    ASSERT_TRUE(musiclib_test::finish(bare.switchOutput(QStringLiteral("Loa không có")), 20000));
    EXPECT_TRUE(bare.pillOut().err);
    EXPECT_FALSE(bare.pillOut().ok);
    ASSERT_TRUE(bare.alert());
    EXPECT_EQ(bare.alert()->title, outputTexts::cannotOpenTitle);
    EXPECT_TRUE(bare.C->jackLost) << "the retry takes over";

    moduleA = server()->loadNullSink(kSinkA);
    ASSERT_GE(moduleA, 0);
    ASSERT_TRUE(tickUntil([&] { return !bare.C->jackLost; }, 5000)) << "a device appears and is taken";
    EXPECT_TRUE(bare.pillOut().ok);
    EXPECT_EQ(bare.pillOut().text, outputTexts::pillNormal(QString::fromStdString(kSinkA.description)));
}

TEST_F(OutputLoss, SwitchingRefusedWhileMusicPlays)
{
    const QString music = modeltest::dataFolder() + "/nhac.wav";
    ASSERT_TRUE(fixtures::writeTone(music.toStdString(), fixtures::Format::Wav, 48000, 2, 20.0, 440, 0.3));
    modeltest::seedLibrary({modeltest::makeTrack("Nhạc", music, 20)});
    model = makeModel();
    ASSERT_TRUE(model);
    AppModel& m = *model;
    ASSERT_TRUE(musiclib_test::finish(m.openOutputAtStart(), 20000));
    m.C->play(m.lib->tracks().front(), false);
    ASSERT_TRUE(musiclib_test::finish(m.switchOutput(QString::fromStdString(kSinkB.description)), 20000));
    EXPECT_EQ(m.warnPop()->text, outputTexts::switchWhilePlaying);
    EXPECT_EQ(m.currentDeviceName(), QString::fromStdString(kSinkA.description));

    m.C->stopNow();
    tickUntil([&] { return m.C->players.empty(); }, 3000);
    ASSERT_TRUE(musiclib_test::finish(m.switchOutput(QString::fromStdString(kSinkB.description)), 20000));
    EXPECT_EQ(m.currentDeviceName(), QString::fromStdString(kSinkB.description));
    EXPECT_EQ(m.toast()->text, outputTexts::switched(QString::fromStdString(kSinkB.description)));
    EXPECT_EQ(m.outputWatch().lastRate(), kSinkB.rate) << "the new rate is taken";
    modeltest::writesDone(m);
    EXPECT_EQ(Settings::load()->deviceName, QString::fromStdString(kSinkB.description));
}

TEST_F(OutputLoss, PadsAreDecodedAgainAtTheNewRate)
{
    const QString kept = modeltest::dataFolder() + "/fx_kept.wav";
    const QString gone = modeltest::dataFolder() + "/fx_gone.wav";
    for (const QString& f : {kept, gone})
        ASSERT_TRUE(fixtures::writeTone(f.toStdString(), fixtures::Format::Wav, 48000, 2, 0.5, 880, 0.2));
    modeltest::seedLibrary({},
                           {{"hieu_ung",
                             QStringLiteral(R"([{"Index":0,"Name":"Còn","Color":"red","File":"%1","Dur":0.5},)"
                                            R"({"Index":1,"Name":"Mất","Color":"gold","File":"%2","Dur":0.5}])")
                                 .arg(kept, gone)}});
    model = makeModel();
    ASSERT_TRUE(model);
    AppModel& m = *model;
    ASSERT_TRUE(musiclib_test::finish(m.openOutputAtStart(), 20000));
    ASSERT_TRUE(
        musiclib_test::runUntil([&] { return m.C->fx[0]->sample != nullptr && m.C->fx[1]->sample != nullptr; }, 20000));

    // Removed while the program runs: the next decode finds nothing.
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(musiclib_test::finish(m.switchOutput(QString::fromStdString(kSinkB.description)), 20000));
    ASSERT_EQ(m.outputWatch().lastRate(), kSinkB.rate);
    ASSERT_TRUE(musiclib_test::runUntil([&] { return m.C->fx[1]->sample == nullptr; }, 20000))
        << "a rate change decodes every filled pad again";
    EXPECT_NE(m.C->fx[0]->sample, nullptr);
    EXPECT_EQ(m.C->fx[1]->name, "Mất") << "the pad keeps its name and file";
    m.C->playFx(1);
    EXPECT_EQ(m.warnPop()->text, "Chưa đọc được file của hiệu ứng “Mất”");
}

// Quitting while a reopen runs in the background (the retry during a loss
// starts every 2 s, exactly when an operator restarts the program): the quit
// waits for it, or gives up on the engine when it never ends, and the last
// edits and the clean-quit session reach the disk either way. The server is
// held still so that the reopen is surely under way when the quit comes.
TEST_F(OutputLoss, QuitDuringAReopenKeepsTheLastEdits)
{
    const QString music = modeltest::dataFolder() + "/nhac.wav";
    ASSERT_TRUE(fixtures::writeTone(music.toStdString(), fixtures::Format::Wav, 48000, 2, 20.0, 440, 0.3));
    modeltest::seedLibrary({modeltest::makeTrack("Nhạc", music, 20)});

    struct Case {
        const char* what;
        int heldMs; // how long the server stays still after the quit began
    };
    for (const Case& c : {Case{"the reopen ends soon", 400}, Case{"the reopen never ends in time", 6000}}) {
        SCOPED_TRACE(c.what);
        model = makeModel();
        ASSERT_TRUE(model);
        AppModel& m = *model;
        ASSERT_TRUE(musiclib_test::finish(m.openOutputAtStart(), 20000));
        ASSERT_FALSE(m.C->jackLost);
        m.C->play(m.lib->tracks().front(), false);
        m.saveSession(false); // what a tick stores while a track plays
        const QString name = QStringLiteral("Nhạc mở màn %1").arg(c.heldMs);
        m.renameTrack(name, m.lib->tracks().front());

        server()->freeze(true);
        m.outputWatch().reopenAfterLoss();
        ASSERT_TRUE(m.outputBusy());
        std::thread thaw([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.heldMs));
            server()->freeze(false);
        });
        m.shutdown();
        model.reset();
        thaw.join();

        LibraryStoreRef store = LibraryStore::open(modeltest::libraryPath());
        ASSERT_TRUE(store);
        const std::vector<TrackRef> tracks = store->loadAll();
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks.front()->name, name);
        const std::optional<QString> session = store->getValue(QStringLiteral("phien"));
        ASSERT_TRUE(session);
        EXPECT_FALSE(session->contains(QStringLiteral("CurId"))) << "a clean quit offers no resume";
    }
}

// Started with no output, then the laptop speaker chosen once a device is
// there: it is a real output (rate known, pads decoded, files opened from the
// desktop reach the library). Lost in turn, it is no dead end: the decks the
// loss paused do not block the switch to another device.
TEST_F(OutputLoss, TheLaptopSpeakerAfterAFailedStartIsARealOutput)
{
    const QString music = modeltest::dataFolder() + "/nhac.wav";
    const QString fxFile = modeltest::dataFolder() + "/fx.wav";
    const QString opened = modeltest::dataFolder() + "/mo_tu_may.wav";
    ASSERT_TRUE(fixtures::writeTone(music.toStdString(), fixtures::Format::Wav, 48000, 2, 60.0, 440, 0.3));
    ASSERT_TRUE(fixtures::writeTone(fxFile.toStdString(), fixtures::Format::Wav, 48000, 2, 2.0, 880, 0.2));
    ASSERT_TRUE(fixtures::writeTone(opened.toStdString(), fixtures::Format::Wav, 48000, 2, 3.0, 660, 0.2));
    modeltest::seedLibrary(
        {modeltest::makeTrack("Nhạc nền", music, 60)},
        {{"hieu_ung",
          QStringLiteral(R"([{"Index":0,"Name":"Trống","Color":"red","File":"%1","Dur":2}])").arg(fxFile)}});
    ASSERT_TRUE(server()->unloadModule(moduleA));
    ASSERT_TRUE(server()->unloadModule(moduleB));
    moduleA = moduleB = -1;

    model = makeModel();
    ASSERT_TRUE(model);
    AppModel& m = *model;
    AppDelegate delegate(&m, {});
    ASSERT_TRUE(musiclib_test::finish(m.startAfterLaunch(), 20000));
    ASSERT_TRUE(m.alert());
    EXPECT_EQ(m.alert()->title, outputTexts::noOutputTitle);
    EXPECT_TRUE(m.C->jackLost);
    ASSERT_TRUE(musiclib_test::finish(m.useLaptopSpeaker(), 20000));
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, outputTexts::laptopFailed) << "no device at all";
    EXPECT_FALSE(m.outputWatch().tempOut());
    EXPECT_TRUE(m.C->jackLost);

    moduleA = server()->loadNullSink(kSinkA);
    ASSERT_GE(moduleA, 0);
    ASSERT_TRUE(server()->setDefaultSink(kSinkA.name));
    ASSERT_TRUE(musiclib_test::finish(m.useLaptopSpeaker(), 20000));
    EXPECT_TRUE(m.outputWatch().tempOut());
    EXPECT_FALSE(m.C->jackLost);
    EXPECT_FALSE(m.alert());
    EXPECT_EQ(m.pillOut().text, outputTexts::pillTemp(QString::fromStdString(kSinkA.description)));
    EXPECT_EQ(m.outputWatch().lastRate(), kSinkA.rate);
    EXPECT_TRUE(musiclib_test::runUntil([&] { return m.C->fx[0]->sample != nullptr; }, 20000))
        << "the pads are decoded for the fallback";

    delegate.openPaths({opened});
    EXPECT_TRUE(musiclib_test::runUntil(
        [&] {
            const std::vector<TrackRef> tracks = m.lib->tracks();
            return std::any_of(tracks.begin(), tracks.end(), [&](const TrackRef& t) { return t->filePath == opened; });
        },
        20000))
        << "a file opened from the desktop reaches the library";

    // The fallback is lost as well while a track plays.
    const TrackRef track = [&] {
        for (const TrackRef& t : m.lib->tracks())
            if (t->filePath == music)
                return t;
        return TrackRef();
    }();
    ASSERT_TRUE(track);
    m.C->play(track, false);
    ASSERT_TRUE(tickUntil([&] { return !m.C->players.empty() && m.C->players.back()->pos > 0.3; }, 10000));
    ASSERT_TRUE(server()->unloadModule(moduleA));
    moduleA = -1;
    ASSERT_TRUE(tickUntil([&] { return m.C->jackLost; }, 10000));
    ASSERT_EQ(m.C->players.size(), 1u);
    EXPECT_TRUE(m.C->players[0]->jackPaused);
    ASSERT_TRUE(tickUntil([&] { return !m.outputBusy(); }, 5000));
    const size_t attempts = retries.size();
    moduleA = server()->loadNullSink(kSinkA);
    ASSERT_GE(moduleA, 0);
    tickUntil([] { return false; }, 2500);
    EXPECT_EQ(retries.size(), attempts) << "no automatic retry once the fallback is lost, not even for a device";
    EXPECT_TRUE(m.C->jackLost);

    moduleB = server()->loadNullSink(kSinkB);
    ASSERT_GE(moduleB, 0);
    const QString other = QString::fromStdString(kSinkB.description);
    ASSERT_TRUE(musiclib_test::finish(m.switchOutput(other), 20000));
    EXPECT_EQ(m.currentDeviceName(), other) << "the decks paused by the loss do not block the switch";
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, outputTexts::switched(other));
    EXPECT_FALSE(m.outputWatch().tempOut());
    EXPECT_FALSE(m.C->jackLost);
    EXPECT_FALSE(m.alert());
    EXPECT_EQ(m.outputWatch().lastRate(), kSinkB.rate);
    EXPECT_TRUE(m.C->players[0]->paused) << "nothing plays until P";
    m.C->togglePause();
    EXPECT_FALSE(m.C->players[0]->paused);
}

// A sink loaded afresh and left idle works in 2 s blocks: the server starts
// our new stream only when the sink first takes its data, almost 2 s after
// the open. P pressed at once must not be undone as a stalled output, and the
// warning a press of P gave while the output was lost goes once it is back.
TEST_F(OutputLoss, PRightAfterTheOutputIsBackIsNotUndone)
{
    const QString music = modeltest::dataFolder() + "/nhac.wav";
    ASSERT_TRUE(fixtures::writeTone(music.toStdString(), fixtures::Format::Wav, 48000, 2, 60.0, 440, 0.3));
    modeltest::seedLibrary({modeltest::makeTrack("Nhạc", music, 60)});
    model = makeModel();
    ASSERT_TRUE(model);
    AppModel& m = *model;
    ASSERT_TRUE(musiclib_test::finish(m.openOutputAtStart(), 20000));
    m.C->play(m.lib->tracks().front(), false);
    ASSERT_TRUE(tickUntil([&] { return !m.C->players.empty() && m.C->players.back()->pos > 0.3; }, 10000));

    ASSERT_TRUE(server()->unloadModule(moduleA));
    moduleA = -1;
    ASSERT_TRUE(tickUntil([&] { return m.C->jackLost; }, 10000));
    m.C->togglePause();
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, playerTexts::noOutput());

    moduleA = server()->loadIdleNullSink(kSinkA);
    ASSERT_GE(moduleA, 0);
    ASSERT_TRUE(tickUntil([&] { return !m.C->jackLost; }, 10000));
    EXPECT_TRUE(!m.warnPop() || m.warnPop()->text != playerTexts::noOutput()) << "the output is back";

    const size_t attempts = retries.size();
    m.C->togglePause();
    const PlayerRef deck = m.C->players.front();
    ASSERT_FALSE(deck->paused);
    const double pressedAt = deck->pos;
    tickUntil([] { return false; }, 4000);
    EXPECT_FALSE(m.C->jackLost) << "the stream the server had not started yet is no lost output";
    EXPECT_EQ(retries.size(), attempts);
    EXPECT_FALSE(deck->paused);
    EXPECT_GT(deck->pos, pressedAt + 1.0) << "the music runs once the server starts it";
}

// A saved device that is not there at start: the default one plays, the
// operator is told, and the saved choice is kept for when it is back.
TEST_F(OutputLoss, StartFallsBackToTheDefaultWhenTheSavedDeviceIsMissing)
{
    {
        std::shared_ptr<Settings> saved = Settings::load();
        saved->deviceName = QStringLiteral("Loa sân khấu");
        saved->save();
    }
    model = makeModel();
    ASSERT_TRUE(model);
    AppModel& m = *model;
    ASSERT_TRUE(musiclib_test::finish(m.openOutputAtStart(), 20000));
    const QString fallback = QString::fromStdString(kSinkA.description);
    EXPECT_EQ(m.currentDeviceName(), fallback);
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, QStringLiteral("Không thấy “Loa sân khấu”, đang dùng Output mặc định"));
    EXPECT_EQ(m.outputWatch().wantDevice(), fallback);
    EXPECT_EQ(m.pillOut().text, outputTexts::pillNormal(fallback));
    EXPECT_FALSE(m.C->jackLost);
    EXPECT_EQ(m.outputWatch().lastRate(), kSinkA.rate);
    EXPECT_EQ(m.set->deviceName, QStringLiteral("Loa sân khấu"));
    EXPECT_EQ(Settings::load()->deviceName, QStringLiteral("Loa sân khấu"));
}

// A server hung at start does not hold the model's making (the window waits
// for it); the output opens at start once the server answers, as it would
// have at once. The server is let go after 2 s whatever happens, so a making
// that waits on it shows as seconds.
TEST_F(OutputLoss, AServerHungAtStartDoesNotHoldTheModel)
{
    server()->freeze(true);
    std::thread thaw([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        server()->freeze(false);
    });
    QElapsedTimer made;
    made.start();
    model = makeModel();
    const qint64 madeMs = made.elapsed();
    const bool opened = model && musiclib_test::finish(model->openOutputAtStart(), 20000);
    thaw.join();

    ASSERT_TRUE(model);
    EXPECT_LT(madeMs, 500) << "making the model waited for the hung server";
    ASSERT_TRUE(opened);
    AppModel& m = *model;
    const QString sinkA = QString::fromStdString(kSinkA.description);
    EXPECT_EQ(m.currentDeviceName(), sinkA);
    EXPECT_FALSE(m.warnPop());
    EXPECT_EQ(m.pillOut().text, outputTexts::pillNormal(sinkA));
    EXPECT_FALSE(m.C->jackLost);
    EXPECT_EQ(m.outputWatch().lastRate(), kSinkA.rate);
    EXPECT_TRUE(waitUntil([&] { return server()->sinksWithStreams() == std::vector<std::string>{kSinkA.name}; }));
}

// A sound server that stops answering mid-show (SIGSTOP) stalls the output's
// callback: the music pauses as for any loss, but the operator is told the
// server does not answer, not that a cable was pulled, and is not offered the
// laptop speaker, which goes through the same server; GO and P refused
// meanwhile say so too. Once it answers again the output comes back by itself
// and the music waits for P.
TEST_F(OutputLoss, AServerThatStopsAnsweringIsNotCalledAPulledCable)
{
    const QString music = modeltest::dataFolder() + "/nhac.wav";
    ASSERT_TRUE(fixtures::writeTone(music.toStdString(), fixtures::Format::Wav, 48000, 2, 60.0, 440, 0.3));
    modeltest::seedLibrary({modeltest::makeTrack("Nhạc nền", music, 60)}, {});
    model = makeModel();
    ASSERT_TRUE(model);
    AppModel& m = *model;
    ASSERT_TRUE(musiclib_test::finish(m.openOutputAtStart(), 20000));
    m.C->play(m.lib->tracks().front(), false);
    ASSERT_TRUE(tickUntil([&] { return !m.C->players.empty() && m.C->players.back()->pos > 0.3; }, 10000));

    const std::shared_ptr<void> thaw(nullptr, [](void*) { server()->freeze(false); });
    server()->freeze(true);
    ASSERT_TRUE(tickUntil([&] { return m.alert().has_value(); }, 15000)) << "the stalled output was not noticed";
    EXPECT_EQ(m.alert()->title, outputTexts::silentTitle);
    EXPECT_EQ(m.alert()->msg, outputTexts::silentMsg);
    EXPECT_FALSE(m.alert()->offerLaptop);
    EXPECT_EQ(m.pillOut().text, outputTexts::silentPill);
    EXPECT_TRUE(m.pillOut().err);
    EXPECT_TRUE(m.C->jackLost);
    ASSERT_EQ(m.C->players.size(), 1u);
    EXPECT_TRUE(m.C->players[0]->jackPaused);
    for (void (*press)(PlayerController&) :
         {+[](PlayerController& c) { c.go(false); }, +[](PlayerController& c) { c.togglePause(); }}) {
        m.dialogs().clearWarn();
        press(*m.C);
        ASSERT_TRUE(m.warnPop());
        EXPECT_EQ(m.warnPop()->text.toStdString(), playerTexts::serverSilent().toStdString());
    }

    server()->freeze(false);
    ASSERT_TRUE(tickUntil([&] { return !m.C->jackLost; }, 40000)) << "the output did not come back";
    EXPECT_FALSE(m.warnPop()) << "the refusal no longer holds";
    EXPECT_FALSE(m.alert());
    EXPECT_TRUE(m.C->players[0]->paused) << "the music waits for P";
}

// A server stopped before the start and for longer than libpulse waits for
// it (30 s): the first connection gives up, and the saved device cannot be
// listed. That is no answer, not a device missing: the saved device is asked
// for as it is and plays once the server goes on, with no word of a missing
// output and no other device put in its place.
TEST_F(OutputLoss, ASavedDeviceIsNotCalledMissingWhenTheServerDidNotAnswer)
{
    const QString saved = QString::fromStdString(kSinkB.description);
    {
        std::shared_ptr<Settings> settings = Settings::load();
        settings->deviceName = saved;
        settings->save();
    }
    const std::shared_ptr<void> thawAtLast(nullptr, [](void*) { server()->freeze(false); });
    server()->freeze(true);
    std::thread thaw([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(33000));
        server()->freeze(false);
    });
    model = makeModel();
    const bool opened = model && musiclib_test::finish(model->openOutputAtStart(), 90000);
    thaw.join();
    ASSERT_TRUE(model);
    ASSERT_TRUE(opened);
    AppModel& m = *model;
    if (m.warnPop())
        EXPECT_NE(m.warnPop()->text, outputTexts::fellBack(saved)) << "the saved device was called missing";
    ASSERT_TRUE(tickUntil([&] { return !m.C->jackLost && m.currentDeviceName() == saved; }, 20000))
        << "playing on " << m.currentDeviceName().toStdString();
    if (m.warnPop())
        EXPECT_NE(m.warnPop()->text, outputTexts::fellBack(saved));
    EXPECT_EQ(m.outputWatch().wantDevice(), saved);
    EXPECT_EQ(Settings::load()->deviceName, saved);
    EXPECT_TRUE(waitUntil([&] { return server()->sinksWithStreams() == std::vector<std::string>{kSinkB.name}; }));
}

// Exclusive use needs the sink's own ALSA hardware device; a null sink has
// none, so the switch reopens shared and says so. (Holding a real device can
// only be tried on hardware.) A reopen that finds the device gone is handled
// as a failed open, and a switch while a device open runs is refused.
TEST_F(OutputLoss, ExclusiveUseRefusedOnASinkWithoutHardware)
{
    model = makeModel();
    ASSERT_TRUE(model);
    AppModel& m = *model;
    ASSERT_TRUE(musiclib_test::finish(m.openOutputAtStart(), 20000));
    const QString sink = QString::fromStdString(kSinkA.description);

    ASSERT_TRUE(musiclib_test::finish(m.setExclusive(true), 20000));
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, outputTexts::exclusiveRefused);
    EXPECT_EQ(m.pillOut().text, outputTexts::pillRefused(sink));
    EXPECT_FALSE(m.pillOut().ok);
    EXPECT_EQ(m.currentDeviceName(), sink) << "still playing, shared";
    EXPECT_FALSE(m.C->jackLost);
    modeltest::writesDone(m);
    const std::shared_ptr<Settings> saved = Settings::load();
    EXPECT_TRUE(saved->exclusive);
    EXPECT_TRUE(saved->exclusiveChosen);

    ASSERT_TRUE(musiclib_test::finish(m.setExclusive(false), 20000));
    EXPECT_EQ(m.warnPop()->text, outputTexts::exclusiveOff);
    EXPECT_EQ(m.pillOut().text, outputTexts::pillNormal(sink));
    modeltest::writesDone(m);
    EXPECT_FALSE(Settings::load()->exclusive);

    // A reopen held under way by the server standing still.
    server()->freeze(true);
    Task<bool> held = m.outputWatch().reopenOutput();
    EXPECT_TRUE(m.outputBusy());
    m.dialogs().clearWarn();
    const bool refusedInTime = musiclib_test::finish(m.setExclusive(true), 20000);
    server()->freeze(false);
    ASSERT_TRUE(refusedInTime);
    ASSERT_TRUE(m.warnPop());
    EXPECT_EQ(m.warnPop()->text, outputTexts::exclusiveBusy);
    modeltest::writesDone(m);
    EXPECT_FALSE(Settings::load()->exclusive) << "a refused switch changes nothing";
    ASSERT_TRUE(musiclib_test::finish(std::move(held), 20000));
    EXPECT_FALSE(m.outputBusy());

    ASSERT_TRUE(server()->unloadModule(moduleA));
    moduleA = -1;
    ASSERT_TRUE(musiclib_test::finish(m.outputWatch().reopenOutput(), 20000) == std::optional<bool>(false));
    ASSERT_TRUE(m.alert());
    EXPECT_EQ(m.alert()->title, outputTexts::cannotOpenTitle);
    EXPECT_EQ(m.pillOut().text, outputTexts::cannotOpenPill);
    EXPECT_TRUE(m.pillOut().err);
    EXPECT_TRUE(m.C->jackLost) << "the retry takes over";
}

} // namespace
