/*
 * Makes the fixture sounds, runs the steps one after another on the real model and router, and
 * leaves the main loop with the verdict. The SelfTestRun object lives in runSelfTest's coroutine,
 * so it stays valid while a step sleeps. Steps share the tracks, the pads and the report; reset()
 * brings the player back to rest, yet their order still matters, since escapeAfterDialog continues
 * the step before it and packageRoundTrip needs the effects already loaded.
 */
#include "selftest/SelfTestRun.h"

#include "app/AppModel.h"
#include "model/DataDir.h"
#include "app/KeyRouter.h"
#include "app/ModelTexts.h"
#include "app/SelfTestMode.h"
#include "library/FileUtil.h"
#include "selftest/SelfTest.h"
#include "selftest/SelfTestChecks.h"
#include "selftest/ToneWav.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRate = 48000;

const QStringList& trackFixtureNames()
{
    static const QStringList names{QStringLiteral("An bai mot"), QStringLiteral("Bai hai"),
                                   QStringLiteral("Ca khuc ba"), QStringLiteral("Doan bon")};
    return names;
}

// The numbers are chosen for the sorting check: 10 comes before 2 as text but after it in natural
// order.
const QStringList& fxFixtureNames()
{
    static const QStringList names{QStringLiteral("1 Trong don"), QStringLiteral("2 Vo tay"),
                                   QStringLiteral("10 Cong")};
    return names;
}

// The run ends as every run does: its main loop returns the verdict, and the
// quit sequence and the process's end follow.
void endRun(int status)
{
    QCoreApplication::exit(status);
}

} // namespace

Task<void> runSelfTest(AppModel& model)
{
    // Without a router no key can be sent, so the run ends with status 1 before any fixture is
    // made.
    KeyRouter* router = KeyRouter::installed();
    if (!router) {
        if (const std::optional<QString> report = selfTestReportPath())
            writeAtomically(modelTexts::selfTestNoRouter.toUtf8(), *report);
        endRun(1);
        co_return;
    }
    SelfTestRun run(model, *router);
    co_await run.run();
}

// Model, router and controller are held by reference and must outlive the run; model.C must
// already be set.
SelfTestRun::SelfTestRun(AppModel& model, KeyRouter& router)
    : m_(model)
    , router_(router)
    , c_(*model.C)
    , lib_(model.lib)
    , fixtures_(QDir(dataDir()).filePath(QStringLiteral("_thu")))
    , fxFixtures_(QDir(fixtures_).filePath(QStringLiteral("hieu ung")))
{
}

Task<void> SelfTestRun::run()
{
    QDir().mkpath(fixtures_);
    const QStringList tracks = selfTestFixturePath(trackFixtureNames(), fixtures_);
    // The tones are 300, 400, 500 and 600, so no two files are alike and the hash comparison in
    // packageRoundTrip can tell them apart.
    for (int i = 0; i < tracks.size(); ++i)
        writeToneWav(tracks[i], kRate, 300 + 100 * i, 30);
    QDir().mkpath(fxFixtures_);
    const QStringList effects = selfTestFixturePath(fxFixtureNames(), fxFixtures_);
    for (int i = 0; i < effects.size(); ++i)
        writeToneWav(effects[i], kRate, 800 + 50 * i, 2);

    // importStep has already called finish() when it returns false; calling it again would write
    // the report twice.
    if (!co_await importStep())
        co_return;
    co_await spaceFiresOnce();
    co_await dialogSwallowsPlayKeys();
    co_await escapeAfterDialog();
    co_await popoverSwallowsPlayKeys();
    co_await escapeHeld();
    co_await typingLocksPlayKeys();
    co_await arrowsAndLetters();
    co_await cutPointReplay();
    co_await searchField();
    co_await keypadKeys();
    co_await pedalAndKeypadPlus();
    co_await choiceBecomesNext();
    co_await deleteAndUndo();
    co_await effectPads();
    co_await queueOptions();
    co_await groupSteps();
    co_await packageRoundTrip();
    co_await reset();
    finish();
}

// Must come last: it writes the report, then asks the main loop to exit.
void SelfTestRun::finish()
{
    const QString text = report_.text();
    if (const std::optional<QString> path = selfTestReportPath())
        writeAtomically(text.toUtf8(), *path);
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    m_.confirmExit();
    endRun(report_.failures > 0 ? 1 : 0);
}

Task<void> SelfTestRun::reset()
{
    router_.testField.reset();
    m_.libraryView().setSearchFocused(false);
    if (m_.isModalOpen())
        m_.closeModal();
    m_.dialogs().clearMenu();
    m_.setSettingsPopClosed();
    c_.panic();
    c_.stopAllFx(true);
    // A toggle, so it is called only while the music is ducked.
    if (c_.duckOn)
        c_.toggleDuck();
    c_.setRemovePlayed(true);
    c_.setLoopQueue(false);
    c_.setQueue({});
    if (const TrackRef pick = c_.pick)
        c_.setPick(pick);
    c_.lastCut.reset();
    // Both guards are cleared so that an Esc or a typed letter from one step cannot block keys in
    // the next.
    m_.setEscGuard(0);
    m_.setTypeGuard(0);
    // Outlasts the one-second lock on play keys, so the next step's first Space counts.
    co_await selfTestSleep(1100);
}

void SelfTestRun::down(const TestKey& key, bool repeat)
{
    sendKeyDown(router_, key, repeat);
}

void SelfTestRun::up(const TestKey& key)
{
    sendKeyUp(router_, key);
}

int SelfTestRun::deckCount() const
{
    return int(c_.players.size());
}

TrackRef SelfTestRun::steady() const
{
    return newestSteadyTrack(c_);
}

// Also true when there is no deck at all.
bool SelfTestRun::fadingEmpty() const
{
    return c_.fadingPlayers().empty();
}

// Compares refs, not names; null is never held.
bool SelfTestRun::libraryHolds(const TrackRef& t) const
{
    const std::vector<TrackRef>& all = lib_->tracks();
    return t && std::find(all.begin(), all.end(), t) != all.end();
}

bool SelfTestRun::queueHolds(const TrackRef& t) const
{
    return t && std::find(c_.queue.begin(), c_.queue.end(), t) != c_.queue.end();
}

void SelfTestRun::setQueue(std::vector<TrackRef> tracks)
{
    c_.setQueue(std::move(tracks));
}
