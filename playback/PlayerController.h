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
    // goes by these times, however late either press was read.
    void go(bool force, quint64 pressedAt = 0);
    void play(const TrackRef& track, bool skipHistory);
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
    void previousOrRestart();
    void replayLastCut();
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
    // the open, up to kPadWaitMs from the first press: a second press while
    // it waits is the same press, and a pad that starts meanwhile, a stop of
    // the pad or of all pads cancels it.
    void playFx(int n);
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
    // The output is being opened (at start): nothing can sound yet. A GO
    // waits for the open up to kGoWaitMs from its press and fires when it
    // ends in time; any other start of a track is refused. The end of the
    // open asks the window system what was pressed before it: until the
    // answer, a key read may have been pressed while the output opened, so a
    // GO read meanwhile waits too, bounded by its own press, a pad waiting
    // for the open keeps waiting, and another start of a track gives way to
    // a GO already waiting, which was pressed first. The answer fires the
    // waiting GO (a stop read before it cancels it), or refuses it, naming
    // what it waited for, when it waited too long.
    void setOutputOpening(bool opening);
    bool outputOpening() const { return outputOpening_; }
    // A GO pressed while the output opens waits for it, and for the input
    // made before the open ended; the tick cancels it when kGoWaitMs has run
    // out.
    bool goWaiting() const { return goWaiting_.has_value(); }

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
    // A stop of any kind drops a GO still waiting for the output.
    void cancelWaitingGo();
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
    // The window system's time of the GO press that set the lock; 0 when the
    // lock was set otherwise (an unstamped press, previous, an outside hold).
    quint64 goLockStamp_ = 0;
    OutputLoss outputLoss_ = OutputLoss::none;
    bool outputOpening_ = false;
    // When the open's end was read, ms of the controller's clock.
    double openEndedAt_ = 0;
    // The question the open's end asked the window system, until it answers.
    std::optional<unsigned> openEndAsked_;
    unsigned openQuestions_ = 0;
    // A GO pressed while the output opens, or read before the window system
    // answered the open's end: when it was read, ms of the controller's
    // clock, with which force and its window system's time (0: not known).
    struct WaitingGo {
        double at = 0;
        bool force = false;
        quint64 pressedAt = 0;
    };
    std::optional<WaitingGo> goWaiting_;
    void expireWaitingGo();
    // Another start of a track read before the window system answered the
    // open's end, while a GO waits: the GO was pressed first and plays in
    // its place.
    bool givesWayToWaitingGo() const { return openEndAsked_ && goWaiting_; }
    // The window system's answer to the open's end (none: it cannot be
    // asked): every press made before the open ended has been handled.
    void inputReadUpTo(unsigned question, std::optional<quint64> windowTime);
    // Fires the waiting GO, or refuses it when it waited longer than
    // kGoWaitMs: from its press by the window system's time when both are
    // known, else from its reading.
    void settleWaitingGo(std::optional<quint64> windowTime);
    // Why a press that waited for the output was refused, given the latest
    // time it can have been made, ms of the controller's clock: the open,
    // when its second ran out before the open's end was read, else the
    // window system's answer.
    QString waitRefusal(double pressedBy) const;
    // A pad pressed before its sound was read: which, and when, ms of the
    // controller's clock.
    struct WaitingPad {
        int pad = 0;
        double at = 0;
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
