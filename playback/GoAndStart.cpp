// GO with its lock and refusals, starting a track on a new deck, the older
// decks making way, and the deck's gain.
#include "playback/PlayerController.h"

#include "playback/AudioEngine.h"
#include "playback/PlayerTexts.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kLoudnessTarget = -16;        // LUFS
constexpr double kAutoMin = -20, kAutoMax = 6; // dB
constexpr double kTruePeakCeiling = -1;        // dBTP

bool fileMissing(const Track& t)
{
    return t.missing || !QFileInfo::exists(t.filePath);
}

} // namespace

void PlayerController::go(bool force, quint64 pressedAt)
{
    const double t = now();
    if (!force && goLocked(t, pressedAt)) {
        if (onGoDenied)
            onGoDenied();
        return;
    }
    if (jackLost) {
        toast(noOutputText(), ToastKind::warn);
        return;
    }
    if (outputOpening_ || openEndAsked_ || goWaiting_) {
        // A voice started now would sound whenever the open ends, seconds
        // later on a hung server; the GO waits for the open instead, and a
        // second press while it waits (also for the presses made before the
        // open ended to be read) is the same GO. A press read after the
        // open's end but before the window system's answer may have been
        // made while the output opened, however late it is read: it waits
        // for the answer, and its own press bounds it.
        if (!goWaiting_)
            goWaiting_ = WaitingGo{t, force, pressedAt};
        changed();
        return;
    }
    const TrackRef next = pick ? pick : nextInQueue();
    if (!next) {
        const bool anyPlayable = std::any_of(queue.begin(), queue.end(), [](const TrackRef& q) { return !q->missing; });
        toast(anyPlayable ? playerTexts::queuePlayedThrough() : playerTexts::nothingChosen(), ToastKind::warn);
        return;
    }
    play(next, false);
    if (!force) {
        goLock_ = t + kGoLockMs;
        goLockLen_ = kGoLockMs;
        goLockStamp_ = pressedAt;
        if (onGoPressed)
            onGoPressed();
    }
    changed();
}

// A busy main thread reads presses late, and unevenly: by the controller's
// clock two presses 996 ms apart may read as 1300 ms apart, or 1004 ms as
// 700. The window system stamped them when they were made.
bool PlayerController::goLocked(double t, quint64 pressedAt) const
{
    if (pressedAt && goLockStamp_) {
        const double apart = double(qint32(quint32(pressedAt) - quint32(goLockStamp_)));
        return apart > -kGoLockMs && apart < kGoLockMs;
    }
    return goLock_ > t;
}

void PlayerController::play(const TrackRef& track, bool skipHistory)
{
    if (jackLost) {
        toast(noOutputText(), ToastKind::warn);
        return;
    }
    if (outputOpening_) {
        toast(playerTexts::outputNotOpenYet(), ToastKind::warn);
        return;
    }
    if (givesWayToWaitingGo())
        return;
    if (fileMissing(*track)) {
        track->missing = true;
        toast(playerTexts::fileMissing(track->name), ToastKind::warn);
        changed();
        return;
    }
    if (track->needsFfmpeg) {
        toast(needsFfmpegText(*track), ToastKind::warn);
        return;
    }
    if (track->unreadable) {
        toast(playerTexts::fileUnreadable(track->name), ToastKind::warn);
        return;
    }
    markPlayed(track);
    const bool hadDeck = fadeOutOthers();

    engine_voice_handle voice = 0;
    auto entry =
        std::find_if(prepared_.begin(), prepared_.end(), [&](const PreparedVoice& p) { return p.track == track; });
    if (entry != prepared_.end() && entry->sig == TrackSig::of(*track)) {
        voice = entry->voice;
        prepared_.erase(entry);
        // The voice is now the new deck's; a segue still pointing at it from a
        // fading deck would reshape that deck's fade when it fires.
        if (armed_ && armed_->next == voice) {
            engine_voice_disarm_segue(h(), armed_->voice);
            armed_.reset();
        }
    }
    const double fadeIn = hadDeck && xfade > 0 ? xfade : 0;
    startDeck(track, voice, std::nullopt, track->inP, fadeIn);
    markLastPlayed(track);
    if (!skipHistory)
        addToHistory(track);
    if (pick == track)
        pick = nullptr;
    if (duckOn) {
        duckOn = false;
        engine_set_duck(h(), 0);
        changed();
        toast(playerTexts::duckOffForNewTrack(), ToastKind::ok);
    }
    changed();
}

void PlayerController::setOutputOpening(bool opening)
{
    const bool wasOpening = std::exchange(outputOpening_, opening);
    // An answer still to come is for an open that ended.
    openEndAsked_.reset();
    if (opening)
        return;
    if (!wasOpening) {
        settleWaitingPad();
        changed();
        return;
    }
    // A busy main thread reads the end of the open before presses made
    // earlier: a stop pressed while the GO waited may still be unread, and
    // so may a GO pressed while the output opened. Nothing pressed until now
    // starts before the window system says every such press has been
    // handled.
    openEndedAt_ = now();
    const unsigned question = ++openQuestions_;
    openEndAsked_ = question;
    const std::weak_ptr<int> life = life_;
    const auto answer = [this, life, question](quint64 windowTime) {
        if (!life.expired())
            inputReadUpTo(question, windowTime);
    };
    if (!inputRead_ || !inputRead_(answer))
        inputReadUpTo(question, std::nullopt);
    changed();
}

void PlayerController::inputReadUpTo(unsigned question, std::optional<quint64> windowTime)
{
    if (openEndAsked_ != question)
        return;
    openEndAsked_.reset();
    settleWaitingGo(windowTime);
    settleWaitingPad(true);
    changed();
}

void PlayerController::settleWaitingGo(std::optional<quint64> windowTime)
{
    if (!goWaiting_)
        return;
    const WaitingGo waiting = *std::exchange(goWaiting_, std::nullopt);
    const double t = now();
    double waited = t - waiting.at;
    double pressedBy = waiting.at;
    if (windowTime && waiting.pressedAt) {
        // The press may have been read long after it was made. The window
        // system handled the question after the open's end was read and
        // before now: from the press to its answer by its own clock, and at
        // most as long as since the question on top.
        const double toAnswer = double(qint32(quint32(*windowTime) - quint32(waiting.pressedAt)));
        waited = toAnswer + (t - openEndedAt_);
        pressedBy = std::min(pressedBy, t - toAnswer);
    }
    if (waited <= kGoWaitMs)
        go(waiting.force, waiting.pressedAt);
    else
        toast(waitRefusal(pressedBy), ToastKind::warn);
}

QString PlayerController::waitRefusal(double pressedBy) const
{
    // Only a second that ran out before the open's end was read is the
    // open's: after it, the output was there and the press waited for the
    // window system to say what was pressed before.
    if (outputOpening_ || pressedBy + kGoWaitMs < openEndedAt_)
        return playerTexts::outputNotOpenYet();
    return playerTexts::inputNotReadYet();
}

void PlayerController::cancelWaitingGo()
{
    if (!goWaiting_)
        return;
    goWaiting_.reset();
    toast(playerTexts::waitingGoCancelled(), ToastKind::warn);
    changed();
}

void PlayerController::expireWaitingGo()
{
    if (!goWaiting_ || now() - goWaiting_->at <= kGoWaitMs)
        return;
    const double readAt = goWaiting_->at;
    goWaiting_.reset();
    toast(waitRefusal(readAt), ToastKind::warn);
    changed();
}

TrackRef PlayerController::nextCandidate() const
{
    return pick ? pick : nextInQueue();
}

bool PlayerController::fadeOutOthers()
{
    std::vector<PlayerRef> unfaded;
    for (const PlayerRef& d : players)
        if (!d->isFading())
            unfaded.push_back(d);
    if (unfaded.empty())
        return false;
    for (const PlayerRef& d : unfaded) {
        if (xfade != 0) {
            d->fade = FadeReason::replace;
            d->paused = false;
            d->fadeRemain = xfade;
            engine_voice_stop(h(), d->voice, 1, std::max(xfade, 0.1));
            lastCut = CutInfo{d->item, d->pos, d->loop};
        } else {
            removeDeck(d, RemoveReason::replaced);
        }
    }
    return true;
}

PlayerRef PlayerController::startDeck(const TrackRef& track, engine_voice_handle voice, std::optional<bool> loop,
                                      double start, double fadeIn)
{
    if (voice == 0)
        voice = openVoice(track, start);
    auto deck = makeDeck(track, voice, start, fadeIn > 0 ? 0 : 1, now());
    deck->loop = loop;
    engine_voice_set_loop(h(), voice, loop == true ? 1 : 0);
    engine_voice_set_gain_db(h(), voice, deckGain(*track).total);
    engine_voice_start(h(), voice, fadeIn);
    players.push_back(deck);
    return deck;
}

engine_voice_handle PlayerController::openVoice(const TrackRef& track, double start)
{
    engine_voice_options o{};
    o.trim_in_s = track->inP;
    o.trim_out_s = track->outP.value_or(0);
    o.fade_in_s = track->fadeIn;
    o.fade_out_s = track->fadeOut;
    o.gain_db = deckGain(*track).total;
    o.start_s = start;
    o.bus = 0;
    o.loop = 0;
    const QByteArray path = track->filePath.toUtf8();
    return engine_voice_create(h(), path.constData(), &o);
}

DeckGain PlayerController::deckGain(const Track& track) const
{
    double automatic = 0;
    if (autoLoud && track.loud && track.lufs && std::isfinite(*track.lufs)) {
        automatic = std::clamp(kLoudnessTarget - *track.lufs, kAutoMin, kAutoMax);
        if (automatic > 0 && track.truePeakDb)
            automatic = std::min(automatic, std::max(0.0, kTruePeakCeiling - *track.truePeakDb));
    }
    return DeckGain{track.vol + automatic, automatic};
}

void PlayerController::addToHistory(const TrackRef& track)
{
    history.push_back(track);
    if (int(history.size()) > kHistoryMax)
        history.erase(history.begin());
}
