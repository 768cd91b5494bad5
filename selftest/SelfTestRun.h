// The run of one self-test: its state and its steps, in the order they run.
// Main thread only.
#pragma once

#include "library/Bg.h"
#include "library/MusicLibrary.h"
#include "library/Track.h"
#include "selftest/SelfTestReport.h"
#include "selftest/SyntheticKeys.h"

#include <QString>

#include <vector>

class AppModel;
class KeyRouter;
class PlayerController;

class SelfTestRun {
public:
    SelfTestRun(AppModel& model, KeyRouter& router);

    // Every step, then the report; the run's main loop ends with its verdict.
    Task<void> run();

private:
    // ---- import and keyboard steps (SelfTestKeySteps.cpp)
    // False: the library holds other than the four fixtures, and the run
    // ended with its report.
    Task<bool> importStep();
    Task<void> spaceFiresOnce();
    Task<void> dialogSwallowsPlayKeys();
    Task<void> escapeAfterDialog();
    Task<void> popoverSwallowsPlayKeys();
    Task<void> escapeHeld();
    Task<void> typingLocksPlayKeys();
    Task<void> arrowsAndLetters();
    Task<void> cutPointReplay();
    Task<void> searchField();
    Task<void> keypadKeys();
    Task<void> pedalAndKeypadPlus();
    Task<void> choiceBecomesNext();

    // ---- delete, effect, queue, group and package steps (SelfTestLaterSteps.cpp)
    Task<void> deleteAndUndo();
    Task<void> effectPads();
    Task<void> queueOptions();
    Task<void> groupSteps();
    Task<void> packageRoundTrip();

    // ---- harness (SelfTestRun.cpp)
    // Back to a quiet state between steps; its wait outlasts the GO lock.
    Task<void> reset();
    // Writes the report and ends the run's main loop with its verdict.
    void finish();
    void check(const QString& text, bool ok) { report_.check(ok, text); }
    void down(const TestKey& key, bool repeat = false);
    void up(const TestKey& key);

    int deckCount() const;
    TrackRef steady() const;
    bool fadingEmpty() const;
    bool libraryHolds(const TrackRef& t) const;
    bool queueHolds(const TrackRef& t) const;
    void setQueue(std::vector<TrackRef> tracks);

    AppModel& m_;
    KeyRouter& router_;
    PlayerController& c_;
    MusicLibraryRef lib_;
    QString fixtures_;   // the data folder's "_thu"
    QString fxFixtures_; // "_thu/hieu ung"
    TrackRef t1_, t2_, t3_, t4_;
    SelfTestReport report_;
};
