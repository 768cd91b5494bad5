// The operator's commands on what sounds: fades, stops, the stop-all, pause,
// MC ducking, loop, previous track, replay of the last cut, seek.
#include "playback/PlayerController.h"

#include "library/TextUtil.h"
#include "playback/AudioEngine.h"
#include "playback/PlayerTexts.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Turns the operator's stop, fade, pause and replay commands into engine calls and keeps the deck
// list in step. A fade leaves its deck in players until the tick sees the voice end, while a hard
// stop takes the deck out at once through removeDeck() and hands the voice to the draining list.
// lastCut is shared by nearly all of these paths: it holds the track, position and loop that the
// replay command starts from, so the order in which decks are stopped decides what comes back.
// Starts pressed while the output opens are held, and the stopping commands cancel them.
constexpr int kShapeDb = 0, kShapeCosine = 1;
constexpr double kMinFade = 0.1;      // seconds: a shorter fade-out clicks
constexpr double kQuickFade = 0.5;    // seconds
constexpr double kReplayFade = 1.0;   // seconds
constexpr double kJackResume = 2.0;   // seconds
constexpr double kUnfade = 0.5;       // seconds
constexpr double kRestartAfter = 3.0; // seconds into the range
constexpr double kSeekEndGuard = 0.5; // seconds before the out point
constexpr double kStopGuardMs = 1000;

} // namespace

// Starts a fade-out and notes the cut at the place where the fade begins. The deck stays in
// players, and tick() removes it when the voice ends.
void PlayerController::beginFade(const PlayerRef& deck, FadeReason reason, double seconds)
{
    deck->fade = reason;
    // A paused deck that is told to fade must no longer count as paused, or togglePause() would
    // try to resume it.
    deck->paused = false;
    deck->fadeRemain = seconds;
    // The engine gets at least 0.1 seconds, so a request for 0 still fades briefly. A replacement
    // uses the cosine shape, other reasons the decibel one.
    engine_voice_stop(h(), deck->voice, reason == FadeReason::replace ? kShapeCosine : kShapeDb,
                      std::max(seconds, kMinFade));
    lastCut = CutInfo{deck->item, deck->pos, deck->loop};
}

// The deck must not be passed as a reference to an element of players, since the erase would shift
// another deck into its place. Callers loop over a copy or hold a local. A deck that is already
// gone is ignored.
void PlayerController::removeDeck(const PlayerRef& deck, RemoveReason reason)
{
    auto it = std::find(players.begin(), players.end(), deck);
    if (it == players.end())
        return;
    players.erase(it);
    switch (reason) {
    case RemoveReason::stopped:
    case RemoveReason::stopAll:
    case RemoveReason::replaced:
        // A replaced deck that was already fading had its cut noted when the fade began, and a
        // later position must not overwrite it.
        if (reason != RemoveReason::replaced || !deck->isFading())
            lastCut = CutInfo{deck->item, deck->pos, deck->loop};
        stopUnadoptedSegue(*deck);
        killToDraining(deck->voice);
        break;
    // Here the voice has already finished or failed, so it is released directly and needs no
    // draining. The cut is left as it was.
    default:
        engine_voice_release(h(), deck->voice);
        break;
    }
    if (armed_ && armed_->voice == deck->voice)
        armed_.reset();
    changed();
}

// The engine may have started the deck's segue target since the last tick;
// that voice is still filed as prepared. Stopping the deck must stop it too,
// or a stop (even a stop-all) would leave the next track sounding with no
// deck to show or stop it.
void PlayerController::stopUnadoptedSegue(const Player& deck)
{
    // Once autoFired is set, the started voice has been dealt with by adoptSegue() and is not this
    // deck's to stop.
    if (deck.autoFired || deck.voice == 0)
        return;
    engine_voice_info info{};
    engine_voice_get_info(h(), deck.voice, &info);
    const engine_voice_handle started = info.segue_started_handle;
    if (started == 0)
        return;
    auto entry =
        std::find_if(prepared_.begin(), prepared_.end(), [&](const PreparedVoice& p) { return p.voice == started; });
    if (entry == prepared_.end())
        return;
    // The entry goes before the voice is killed, so updatePrepared() cannot release the same
    // handle while it drains.
    prepared_.erase(entry);
    if (armed_ && armed_->next == started)
        armed_.reset();
    killToDraining(started);
}

// The first press fades the current deck over fadeLen. A press while anything fades shortens those
// fades to half a second instead, and leaves a deck that is not fading alone.
void PlayerController::fadeOutOrQuick()
{
    cancelWaitingStarts();
    const std::vector<PlayerRef> fading = fadingPlayers();
    if (fading.empty()) {
        if (PlayerRef d = current())
            beginFade(d, FadeReason::user, fadeLen);
        changed();
        return;
    }
    for (const PlayerRef& d : fading) {
        // The engine is called directly because beginFade() would move the cut to the present
        // position and lose the place where the fade began.
        engine_voice_stop(h(), d->voice, kShapeDb, kQuickFade);
        d->fadeRemain = kQuickFade;
    }
    toast(playerTexts::quickFade(), ToastKind::warn);
}

void PlayerController::stopNow()
{
    cancelWaitingStarts();
    if (players.empty())
        return;
    const PlayerRef cur = current();
    const std::optional<CutInfo> before = lastCut;
    const std::vector<PlayerRef> decks = players;
    // The other decks go first: each removal overwrites lastCut, so removing the current one last
    // makes it the track that replay brings back.
    for (const PlayerRef& d : decks)
        if (d != cur)
            removeDeck(d, RemoveReason::stopped);
    if (cur) {
        removeDeck(cur, RemoveReason::stopped);
    } else if (before) {
        // Only fading decks: the place where the operator's fade began stays the cut.
        lastCut = before;
    }
}

void PlayerController::panic()
{
    if (onPanic)
        onPanic();
    const PlayerRef cur = current();
    std::optional<CutInfo> noted;
    // Noted before the loop because each removal writes its own deck into lastCut. With a current
    // deck A and a fading deck B, B could otherwise end up as the cut.
    if (cur)
        noted = CutInfo{cur->item, cur->pos, cur->loop};
    // Every deck stopped is cut, a fading one too: only then is there a
    // track for Backspace to play again.
    const bool cut = !players.empty();
    const std::vector<PlayerRef> decks = players;
    for (const PlayerRef& d : decks)
        removeDeck(d, RemoveReason::stopAll);
    if (noted)
        lastCut = noted;
    stopAllFx(true);
    if (duckOn) {
        duckOn = false;
        engine_set_duck(h(), 0);
        changed();
    }
    toast(cut ? playerTexts::stoppedAll() : playerTexts::stoppedAllNothingCut(), ToastKind::warn);
    // Nothing sounds while the output opens: what the stop-all stopped is
    // the GO (or another start) waiting, and that is what the operator reads.
    cancelWaitingStarts();
    changed();
}

// Resuming wins over pausing: if any deck is paused, all paused decks resume and none is paused.
// Only when nothing was resumed is the current deck paused.
void PlayerController::togglePause()
{
    cancelWaitingStarts();
    if (jackLost) {
        toast(noOutputText(), ToastKind::warn);
        return;
    }
    bool resumed = false;
    for (const PlayerRef& d : players) {
        if (!d->paused)
            continue;
        // Read before the flags are cleared. A deck paused by the loss of the output comes back
        // over 2 seconds, one paused by the operator at once.
        const bool byLoss = d->jackPaused;
        d->paused = false;
        d->jackPaused = false;
        engine_voice_resume(h(), d->voice, byLoss ? kJackResume : 0.0);
        resumed = true;
    }
    if (!resumed) {
        if (PlayerRef d = current()) {
            d->paused = true;
            engine_voice_pause(h(), d->voice);
        }
    }
    changed();
}

void PlayerController::toggleDuck()
{
    duckOn = !duckOn;
    engine_set_duck(h(), duckOn ? 1 : 0);
    changed();
}

void PlayerController::toggleLoop()
{
    const PlayerRef d = current();
    if (!d) {
        toast(playerTexts::loopNeedsDeck(), ToastKind::warn);
        return;
    }
    // loop is optional, and both unset and false turn it on. From then on the deck holds an
    // explicit value.
    const bool on = d->loop != true;
    d->loop = on;
    engine_voice_set_loop(h(), d->voice, on ? 1 : 0);
    toast(on ? playerTexts::loopOn() : playerTexts::loopOff(), ToastKind::ok);
    changed();
}

void PlayerController::previousOrRestart(quint64 pressedAt)
{
    if (jackLost) {
        toast(noOutputText(), ToastKind::warn);
        return;
    }
    if (holdStart(WaitingStart{.kind = WaitingStart::Kind::previous, .readAt = now(), .pressedAt = pressedAt}))
        return;
    const PlayerRef cur = current();
    const double t = now();
    // Measured from the trim-in, not from the start of the file. With inP 10, a press at 14.2 goes
    // back to 10, while a press at 12.5 goes on to the previous track. A restart neither checks
    // nor sets the GO lock.
    if (cur && cur->pos - cur->inP > kRestartAfter) {
        seek(cur, true, cur->inP);
        toast(playerTexts::backToStart(), ToastKind::normal);
        return;
    }
    if (goLocked(t, pressedAt))
        return;
    if (cur) {
        // The last history entry is the current track, so a previous one exists only from two
        // entries on. With A, B, C and C playing, B is chosen and C is popped, leaving A, B.
        if (history.size() < 2) {
            toast(playerTexts::noPrevious(), ToastKind::warn);
            return;
        }
        const TrackRef prev = history[history.size() - 2];
        history.pop_back();
        const TrackRef curTrack = cur->item;
        if (removePlayed) {
            // Any entry of the track is erased before it is put at the head, so it does not stand
            // in the queue twice.
            std::erase(queue, curTrack);
            queue.insert(queue.begin(), curTrack);
        }
        play(prev, true);
        if (!removePlayed) {
            auto it = std::find(queue.begin(), queue.end(), curTrack);
            if (it != queue.end()) {
                const auto i = it - queue.begin();
                // The cursor is set just before the interrupted track, so that it comes next. In a
                // queue A, B, C with C interrupted, the cursor moves to B. A null cursor stands
                // before the first entry.
                queueAt = i == 0 ? nullptr : queue[size_t(i - 1)];
            } else {
                // A track that was not in the queue is inserted right after the cursor, or at the
                // head when the index is -1.
                queue.insert(queue.begin() + (queueCursorIndex() + 1), curTrack);
            }
            changed();
        }
    } else {
        if (history.empty()) {
            toast(playerTexts::noPrevious(), ToastKind::warn);
            return;
        }
        // With no current deck, the last history entry is itself the track to go back to, so
        // nothing is popped.
        play(history.back(), true);
    }
    // The lock counts from the time read before play(), and only a press that got as far as
    // playing a track sets it.
    goLock_ = t + kGoLockMs;
    goLockLen_ = kGoLockMs;
    goLockStamp_ = pressedAt;
}

void PlayerController::replayLastCut(quint64 pressedAt)
{
    if (!lastCut) {
        toast(playerTexts::nothingCut(), ToastKind::warn);
        return;
    }
    if (jackLost) {
        toast(noOutputText(), ToastKind::warn);
        return;
    }
    // A deck started now would sound whenever the open ends, long after the
    // press: it waits for the open as a GO does.
    if (holdStart(WaitingStart{.kind = WaitingStart::Kind::replay, .readAt = now(), .pressedAt = pressedAt}))
        return;
    // Track, position and loop are copied out because lastCut is reset before the new deck starts.
    const TrackRef track = lastCut->item;
    if (track->missing || !QFileInfo::exists(track->filePath)) {
        toast(playerTexts::fileMissing(track->name), ToastKind::warn);
        return;
    }
    const double pos = lastCut->pos;
    const std::optional<bool> loop = lastCut->loop;
    // A deck still holding this track, such as its own fading tail, is killed outright so that the
    // track does not sound twice.
    for (auto it = players.begin(); it != players.end();) {
        if ((*it)->item == track) {
            if (armed_ && armed_->voice == (*it)->voice)
                armed_.reset();
            killToDraining((*it)->voice);
            it = players.erase(it);
        } else {
            ++it;
        }
    }
    lastCut.reset();
    for (const PlayerRef& d : players) {
        if (d->isFading())
            continue;
        d->fade = FadeReason::replace;
        d->paused = false;
        d->fadeRemain = kReplayFade;
        engine_voice_stop(h(), d->voice, kShapeCosine, kReplayFade);
        // The deck pushed aside becomes the new cut, so pressing replay again swaps back to it. If
        // none was playing, no cut remains.
        lastCut = CutInfo{d->item, d->pos, d->loop};
    }
    startDeck(track, 0, loop, pos, kReplayFade);
    if (history.empty() || history.back() != track)
        addToHistory(track);
    // The time shown counts from the trim-in: a cut at 75 with inP 15 is given as 60 seconds.
    toast(playerTexts::replaying(track->name, formatTime(pos - track->inP, false)), ToastKind::ok);
    changed();
}

void PlayerController::seek(const PlayerRef& deck, bool keepCut, double position)
{
    if (keepCut)
        lastCut = CutInfo{deck->item, deck->pos, deck->loop};
    // The outer max lets the trim-in win on very short ranges. With outP 200 the latest target is
    // 199.5, and with a range of 10 to 10.3 the result is 10, not 9.8.
    const double p = std::max(deck->inP, std::min(position, deck->outP - kSeekEndGuard));
    deck->pos = p;
    // Cleared so that armSegue() can arm this deck again after the jump.
    deck->autoFired = false;
    engine_voice_seek(h(), deck->voice, p);
    changed();
}

// Returns false only when it refuses: one deck of the track started less than a second ago is
// enough to stop none of them. Decks already fading are not counted, and with none left the answer
// is true.
bool PlayerController::stopTrack(const TrackRef& track)
{
    std::vector<PlayerRef> decks;
    for (const PlayerRef& d : players)
        if (d->item == track && !d->isFading())
            decks.push_back(d);
    if (decks.empty())
        return true;
    const double t = now();
    for (const PlayerRef& d : decks)
        if (t - d->startedAt < kStopGuardMs)
            return false;
    for (const PlayerRef& d : decks)
        removeDeck(d, RemoveReason::stopped);
    toast(playerTexts::stoppedTrack(track->name), ToastKind::normal);
    return true;
}

void PlayerController::cancelFades()
{
    const std::vector<PlayerRef> fading = fadingPlayers();
    // A cut that points at a fading track is dropped, because that track is coming back and has
    // nothing to replay. A cut of some other track stays.
    if (lastCut
        && std::any_of(fading.begin(), fading.end(), [&](const PlayerRef& d) { return d->item == lastCut->item; }))
        lastCut.reset();
    for (const PlayerRef& d : fading) {
        d->fade = FadeReason::none;
        engine_voice_unfade(h(), d->voice, kUnfade);
    }
    changed();
    toast(playerTexts::fadeCancelled(), ToastKind::ok);
}

void PlayerController::forgetCut(const TrackRef& track)
{
    if (lastCut && lastCut->item == track) {
        lastCut.reset();
        changed();
    }
}
