// Stands between everything the operator does and the engine: the decks, the
// play queue with its cursor, the NEXT choice, the history, the nine effect
// pads, the last cut track, GO and its lock, the voices opened ahead of time
// and the segue armed in the engine.
//
// Main thread only. It never waits for the engine (commands go through the
// ring, voice state is polled from the tick) and never calls upward except
// through its five optional callbacks.
//
// Every voice it opens ends in exactly one way: released at once, killed and
// then released by the tick once the engine reports its end (`draining`), or
// adopted by a deck. shutdown() releases the rest.
#pragma once

#include "engine/engine.h"
#include "library/Track.h"
#include "playback/AudioEngine.h"
#include "playback/FxSlot.h"
#include "playback/Player.h"
#include "playback/TrackSig.h"
#include "playback/WindowClock.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LibraryStore;

// A voice opened for a track, not started, and the track's signature then.
struct PreparedVoice {
    TrackRef track;
    engine_voice_handle voice = 0;
    TrackSig sig;
};

// A deck's gain in dB: the track's own level plus the automatic part.
struct DeckGain {
    double total = 0;
    double automatic = 0;
};

class PlayerController {
public:
    using Clock = std::function<double()>; // ms of a monotonic clock
    // Asks the window system for its time (ms of its clock, which wraps). The
    // answer comes later, on the main thread, once every press the window
    // system made before it has been handled; it never runs after the
    // controller is gone. False, and no answer: it cannot be asked.
    using InputRead = std::function<bool(std::function<void(quint64 windowTime)> answer)>;

    static constexpr int kPadCount = 9;
    static constexpr int kHistoryMax = 100;
    static constexpr double kGoLockMs = 1000;
    // How long a GO pressed while the output is still being opened waits for
    // it, ms of the controller's clock: a GO that cannot sound by then is
    // cancelled and never sounds later.
    static constexpr double kGoWaitMs = 1000;
    // How long a pad pressed before its sound is read waits for it: the GO's
    // bound, so that neither sounds later than the operator can still expect.
    static constexpr double kPadWaitMs = kGoWaitMs;

    // Without a clock the process's monotonic clock applies; tests inject one.
    // Without a way to ask what input was read, a GO waiting for the output
    // fires as soon as the open ends.
    explicit PlayerController(AudioEngine& engine, Clock clock = {}, InputRead inputRead = {});
    PlayerController(const PlayerController&) = delete;
    PlayerController& operator=(const PlayerController&) = delete;

    // --- construction, shutdown and questions ---
    double now() const;
    // Releases every voice still held; the last call that touches the engine.
    void shutdown();
    bool isPlaying(const TrackRef& track) const;
    bool allFading() const;
    std::vector<PlayerRef> fadingPlayers() const;
    // The newest deck that is not fading: the target of most commands.
    PlayerRef current() const;

    // --- GO and starting a track ---
    // pressedAt: the window system's time of the press, ms of its clock
    // (which wraps); 0 when not known. Between two stamped presses the lock
    // goes by these times, however late either press was read. Every start
    // of a track (GO, play, previous, replay, a pad) takes it: one pressed
    // while the output opens is judged by it (setOutputOpening).
    void go(bool force, quint64 pressedAt = 0);
    void play(const TrackRef& track, bool skipHistory, quint64 pressedAt = 0);
    TrackRef nextCandidate() const;
    PlayerRef startDeck(const TrackRef& track, engine_voice_handle voice, std::optional<bool> loop, double start,
                        double fadeIn);
    engine_voice_handle openVoice(const TrackRef& track, double start);
    DeckGain deckGain(const Track& track) const;
    bool fadeOutOthers();
    void addToHistory(const TrackRef& track);

    // --- stops, fades, pause, ducking, loop, replay and seek ---
    void fadeOutOrQuick();
    void stopNow();
    void panic();
    void togglePause();
    void toggleDuck();
    void toggleLoop();
    void previousOrRestart(quint64 pressedAt = 0);
    void replayLastCut(quint64 pressedAt = 0);
    void seek(const PlayerRef& deck, bool keepCut, double position);
    bool stopTrack(const TrackRef& track); // false: refused, the deck is too young
    void cancelFades();
    void forgetCut(const TrackRef& track);
    void beginFade(const PlayerRef& deck, FadeReason reason, double seconds);
    void removeDeck(const PlayerRef& deck, RemoveReason reason);

    // --- tick, automatic advance and segues ---
    void tick();
    void adoptSegue(const PlayerRef& deck, engine_voice_handle handle);
    void updatePrepared();
    void prepareVoice(const TrackRef& track);
    void armSegue();
    void releasePrepared();

    // --- queue, NEXT choice and queue options ---
    TrackRef nextInQueue() const;
    int queueCursorIndex() const; // -1: no cursor
    bool isUpcoming() const;
    void markPlayed(const TrackRef& track);
    void setQueue(std::vector<TrackRef> tracks);
    void enqueue(const TrackRef& track);
    void moveToQueueHead(const TrackRef& track);
    void moveQueueItem(const TrackRef& track, int index);
    void insertIntoQueue(int index, const TrackRef& track);
    void removeQueueItem(int index);
    void setQueueCursor(const TrackRef& track);
    void setPick(const TrackRef& track);
    void clearPickIf(const TrackRef& track);
    void forgetTracks(const std::vector<TrackRef>& tracks);
    void setRemovePlayed(bool on);
    void setAutoLoud(bool on);
    void applyTrackEdits(const TrackRef& track);

    // --- effect pads ---
    // Plays pad n. A pad whose sound is still being read (or waits for the
    // output's open to be read at its rate) waits for it as a GO waits for
    // the open, up to kPadWaitMs from the first press (by its window system
    // time, pressedAt, when known): a second press while it waits is the
    // same press, and a pad that starts meanwhile, a stop of the pad or of
    // all pads cancels it.
    void playFx(int n, quint64 pressedAt = 0);
    void stopAllFx(bool quiet);
    void stopFx(FxSlot& pad);
    // A read of pad n's sound began; each is ended once with padReadEnded,
    // after its sound (or none) went to setPadClip, whatever the pad holds by
    // then. A press waiting for the pad sounds at the end of its last read, or
    // is told that the file could not be read.
    void padReadBegun(int n);
    void padReadEnded(int n);
    // The pad a press waits for; none: -1.
    int padWaiting() const { return padWaiting_ ? padWaiting_->pad : -1; }
    // A pad's decoded sound changes only here, so each clip is released once.
    // Holds clip on pad n, releasing the one it held.
    void setPadClip(int n, AudioEngine::Clip clip);
    // Releases pad n's sound; a voice already playing it keeps its own hold.
    void releasePadClip(int n);
    // Stops pad n and hands its sound to the caller, who releases it.
    AudioEngine::Clip takePadClip(int n);

    // --- outside holds and restores ---
    // Kills a voice this controller opened and releases it once the engine
    // reports its end.
    void dropVoice(engine_voice_handle voice);
    // Refuses GO for the next ms milliseconds.
    void holdGo(double ms);
    // Appends to the queue as it stands; no callback fires.
    void appendToQueue(const TrackRef& track);
    // The cut track a saved session names.
    void restoreLastCut(const CutInfo& cut);
    // Where a played track's new lastPlayed is marked for the next flush;
    // none in tests that have no database.
    void setStore(std::shared_ptr<LibraryStore> store);
    const std::shared_ptr<LibraryStore>& store() const { return store_; }

    // --- options, as the settings or the output state set them ---
    void setFadeLen(double seconds);
    void setCrossfade(double seconds);
    void setPadFade(double seconds);
    void setLoopQueue(bool on);
    void setAutoQueue(bool on);
    // why: what a refused GO or P names as the cause.
    void setOutputLost(bool lost, OutputLoss why = OutputLoss::device);
    // The output is being opened (at start): nothing can sound yet. Every
    // start of a track (GO, a row's play, the previous track, the replay)
    // waits for the open, in the order pressed; the open's start asks the
    // window system its time, to place the presses it stamps on this clock.
    // endedAt: when the open ended, ms of the controller's clock, however
    // late its end is read; none: now. The end asks the window system what
    // was pressed before it: until the answer, a key read may have been
    // pressed while the output opened, so a start read meanwhile waits too,
    // behind those waiting already, and a pad waiting for the open keeps
    // waiting. A stop read before the answer cancels every start waiting;
    // at the answer they act in order, each as it would with the output
    // open, but one pressed before the open ended that is more than
    // kGoWaitMs old by then (from its press, by the window system's time
    // when known) is refused, naming what it waited for, and never sounds
    // later; the tick refuses it as soon as its second runs out.
    void setOutputOpening(bool opening, std::optional<double> endedAt = std::nullopt);
    bool outputOpening() const { return outputOpening_; }
    // A GO pressed while the output opens waits for it, and for the input
    // made before the open ended; the tick cancels it when kGoWaitMs has run
    // out.
    bool goWaiting() const;

    double goLock() const { return goLock_; }       // ms of the controller's clock
    double goLockLen() const { return goLockLen_; } // ms

    const std::vector<PreparedVoice>& prepared() const { return prepared_; }
    const std::vector<engine_voice_handle>& draining() const { return draining_; }
    const std::optional<Armed>& armed() const { return armed_; }

    std::vector<PlayerRef> players;  // oldest first
    std::vector<TrackRef> queue;     // by identity; a track's index is its first occurrence
    std::vector<TrackRef> history;   // oldest first, at most kHistoryMax
    const std::vector<FxSlotRef> fx; // the nine pads
    TrackRef pick;                   // the NEXT choice; null = none
    std::optional<CutInfo> lastCut;
    bool duckOn = false;
    bool autoLoud = true;
    bool autoQueue = true;
    bool removePlayed = false;
    bool loopQueue = true;
    TrackRef queueAt;     // the queue entry played last; null = none
    double fadeLen = 3.0; // seconds
    double xfade = 0;     // seconds; 0 = hard cut
    double fxFade = 0;    // seconds
    bool jackLost = false;

    std::function<void(const QString&, ToastKind)> onToast;
    std::function<void()> onChanged;
    std::function<void()> onGoDenied;
    std::function<void()> onGoPressed;
    std::function<void()> onPanic;

private:
    engine_context* h() const;
    void toast(const QString& text, ToastKind kind) const;
    // What a track whose file needs the FFmpeg libraries this run lacks says.
    static QString needsFfmpegText(const Track& t);
    void changed() const;
    // The refusal of a start or a resume while the output is lost, naming why.
    QString noOutputText() const;
    bool goLocked(double t, quint64 pressedAt) const;
    // A stop of any kind drops every start still waiting for the output.
    void cancelWaitingStarts();
    const PreparedVoice* preparedFor(const TrackRef& track) const;
    void markLastPlayed(const TrackRef& track);
    void killToDraining(engine_voice_handle voice);
    FxSlot* padAt(int n) const;
    void moveCursorBackFrom(const TrackRef& leaving);
    void stopUnadoptedSegue(const Player& deck);

    AudioEngine& engine_;
    Clock clock_;
    InputRead inputRead_;
    // Answers of inputRead_ that come after the controller is gone find this
    // expired.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    double goLock_ = 0;
    double goLockLen_ = kGoLockMs;
    // The window system's time of the press that set the lock (GO or the
    // previous track); 0 when the lock was set otherwise (an unstamped
    // press, an outside hold).
    quint64 goLockStamp_ = 0;
    OutputLoss outputLoss_ = OutputLoss::none;
    bool outputOpening_ = false;
    // When the open ended, ms of the controller's clock: when it happened,
    // not when its end was read.
    double openEndedAt_ = 0;
    // The question the open's end asked the window system, until it answers.
    std::optional<unsigned> openEndAsked_;
    unsigned openQuestions_ = 0;
    // Where the presses the window system stamps fall on our clock.
    WindowClock windowClock_;
    // Asks the window system its time, learning from the answer where its
    // clock stands; then runs at the answer, or at once when it cannot be
    // asked.
    void askWindowSystem(std::function<void()> then);
    // A start of a track pressed while the output opened, or read before the
    // window system answered the open's end: what it starts, when it was
    // read, ms of the controller's clock, and its window system's time (0:
    // not known).
    struct WaitingStart {
        enum class Kind { go, play, previous, replay };
        Kind kind = Kind::go;
        double readAt = 0;
        quint64 pressedAt = 0;
        bool force = false; // GO's
        TrackRef track{};   // a play's
        bool skipHistory = false;
    };
    // Oldest first: the order they were pressed in.
    std::vector<WaitingStart> startsWaiting_;
    // Keeps a start read while the output opens or before the window system
    // answered the open's end; false: it acts now. A GO within the lock of
    // a GO already waiting is the same GO.
    bool holdStart(WaitingStart start);
    void runStart(const WaitingStart& start);
    // When a press read at readAt with the window system's time pressedAt
    // was made at the earliest and at the latest, ms of the controller's
    // clock: by its reading when its place on this clock is not known.
    double madeEarliest(double readAt, quint64 pressedAt) const;
    double madeLatest(double readAt, quint64 pressedAt) const;
    // Whether a waiting start may still act at t: it was made after the open
    // ended, by the window system's clock, or is at most kGoWaitMs old.
    bool stillInTime(const WaitingStart& start, double t) const;
    // The tick: refuses each waiting start whose second has run out.
    void expireWaitingStarts();
    // Says each refusal once.
    void refuseWaiting(const QString& text, std::vector<QString>& said) const;
    // The window system's answer to the open's end (none: it cannot be
    // asked): every press made before the open ended has been handled. The
    // waiting starts act in order, or are refused.
    void inputReadUpTo(unsigned question);
    void settleWaitingStarts();
    // Why a press that waited for the output was refused, given the latest
    // time it can have been made, ms of the controller's clock: the open,
    // when its second ran out before the open ended, else the window
    // system's answer.
    QString waitRefusal(double pressedBy) const;
    // A pad pressed before its sound was read: which, when it was read, ms of
    // the controller's clock, and its window system's time (0: not known).
    struct WaitingPad {
        int pad = 0;
        double readAt = 0;
        quint64 pressedAt = 0;
    };
    std::optional<WaitingPad> padWaiting_;
    // Reads of each pad's sound under way.
    std::array<int, kPadCount> padReads_{};
    // Plays the waiting pad once nothing it waits for is left, or refuses it
    // when it waited too long. answered: called at the window system's
    // answer to the open's end, which the press waited for last.
    void settleWaitingPad(bool answered = false);
    void expireWaitingPad();
    std::shared_ptr<LibraryStore> store_;
    std::vector<PreparedVoice> prepared_;       // at most one entry per track
    std::vector<engine_voice_handle> draining_; // killed, released once they report their end
    std::optional<Armed> armed_;
};

// Whether a deck list is empty (the self-test asks).
bool playerListIsEmpty(const std::vector<PlayerRef>& players);
