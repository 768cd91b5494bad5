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
    // A voice started now would sound whenever the open ends, seconds later
    // on a hung server; the GO waits for the open instead.
    if (holdStart(WaitingStart{.kind = WaitingStart::Kind::go, .readAt = t, .pressedAt = pressedAt, .force = force}))
        return;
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

void PlayerController::play(const TrackRef& track, bool skipHistory, quint64 pressedAt)
{
    if (jackLost) {
        toast(noOutputText(), ToastKind::warn);
        return;
    }
    if (holdStart(WaitingStart{.kind = WaitingStart::Kind::play,
                               .readAt = now(),
                               .pressedAt = pressedAt,
                               .track = track,
                               .skipHistory = skipHistory}))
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

bool PlayerController::goWaiting() const
{
    return std::any_of(startsWaiting_.begin(), startsWaiting_.end(),
                       [](const WaitingStart& s) { return s.kind == WaitingStart::Kind::go; });
}

void PlayerController::setOutputOpening(bool opening, std::optional<double> endedAt)
{
    const bool wasOpening = std::exchange(outputOpening_, opening);
    // An answer still to come is for an open that ended.
    openEndAsked_.reset();
    if (opening) {
        // Asked while the window system is still quick to answer: a press
        // made while the output opens is placed on our clock by the fastest
        // answer, whatever later ones are held up by.
        if (!wasOpening)
            askWindowSystem({});
        return;
    }
    if (!wasOpening) {
        settleWaitingPad();
        changed();
        return;
    }
    // A busy main thread reads the end of the open late, and before presses
    // made earlier: a stop pressed while a start waited may still be unread,
    // and so may a start pressed while the output opened. Nothing pressed
    // until now starts before the window system says every such press has
    // been handled.
    openEndedAt_ = std::min(endedAt.value_or(now()), now());
    const unsigned question = ++openQuestions_;
    openEndAsked_ = question;
    askWindowSystem([this, question] { inputReadUpTo(question); });
    changed();
}

void PlayerController::askWindowSystem(std::function<void()> then)
{
    const double asked = now();
    const std::weak_ptr<int> life = life_;
    const auto answer = [this, life, asked, then](quint64 windowTime) {
        if (life.expired())
            return;
        windowClock_.answered(asked, now(), windowTime);
        if (then)
            then();
    };
    if ((!inputRead_ || !inputRead_(answer)) && then)
        then();
}

void PlayerController::inputReadUpTo(unsigned question)
{
    if (openEndAsked_ != question)
        return;
    openEndAsked_.reset();
    settleWaitingStarts();
    settleWaitingPad(true);
    changed();
}

bool PlayerController::holdStart(WaitingStart start)
{
    if (!outputOpening_ && !openEndAsked_)
        return false;
    windowClock_.wasRead(start.readAt, start.pressedAt);
    if (start.kind == WaitingStart::Kind::go) {
        // Two GOs within the lock are one press, as they are with the output
        // open: by the window system's times when both have one.
        for (const WaitingStart& w : startsWaiting_) {
            if (w.kind != WaitingStart::Kind::go)
                continue;
            const double apart = start.pressedAt && w.pressedAt
                ? double(qint32(quint32(start.pressedAt) - quint32(w.pressedAt)))
                : start.readAt - w.readAt;
            if (std::abs(apart) < kGoLockMs) {
                changed();
                return true;
            }
        }
    }
    startsWaiting_.push_back(std::move(start));
    changed();
    return true;
}

void PlayerController::runStart(const WaitingStart& start)
{
    switch (start.kind) {
    case WaitingStart::Kind::go: go(start.force, start.pressedAt); break;
    case WaitingStart::Kind::play: play(start.track, start.skipHistory, start.pressedAt); break;
    case WaitingStart::Kind::previous: previousOrRestart(start.pressedAt); break;
    case WaitingStart::Kind::replay: replayLastCut(start.pressedAt); break;
    }
}

double PlayerController::madeEarliest(double readAt, quint64 pressedAt) const
{
    return std::min(readAt, windowClock_.earliest(pressedAt).value_or(readAt));
}

double PlayerController::madeLatest(double readAt, quint64 pressedAt) const
{
    return std::min(readAt, windowClock_.latest(pressedAt).value_or(readAt));
}

bool PlayerController::stillInTime(const WaitingStart& start, double t) const
{
    const double made = madeEarliest(start.readAt, start.pressedAt);
    // Pressed once the output was open: it only waited for the presses
    // before it, as a press read late by a busy main thread does anyway.
    if (!outputOpening_ && windowClock_.earliest(start.pressedAt) && made >= openEndedAt_)
        return true;
    return t - made <= kGoWaitMs;
}

void PlayerController::refuseWaiting(const QString& text, std::vector<QString>& said) const
{
    if (std::find(said.begin(), said.end(), text) != said.end())
        return;
    said.push_back(text);
    toast(text, ToastKind::warn);
}

void PlayerController::settleWaitingStarts()
{
    // As they would have with the output open: in the order pressed, each
    // from the state the ones before it left.
    const std::vector<WaitingStart> starts = std::exchange(startsWaiting_, {});
    std::vector<QString> said;
    for (const WaitingStart& start : starts) {
        if (stillInTime(start, now()))
            runStart(start);
        else
            refuseWaiting(waitRefusal(madeLatest(start.readAt, start.pressedAt)), said);
    }
}

void PlayerController::expireWaitingStarts()
{
    const double t = now();
    std::vector<QString> said;
    const auto late = [&](const WaitingStart& start) {
        if (stillInTime(start, t))
            return false;
        refuseWaiting(waitRefusal(madeLatest(start.readAt, start.pressedAt)), said);
        return true;
    };
    if (std::erase_if(startsWaiting_, late) > 0)
        changed();
}

QString PlayerController::waitRefusal(double pressedBy) const
{
    // Only a second that ran out before the open ended is the open's: after
    // it, the output was there and the press waited for the main thread to
    // read it and for the window system to say what was pressed before.
    if (outputOpening_ || pressedBy + kGoWaitMs < openEndedAt_)
        return playerTexts::outputNotOpenYet();
    return playerTexts::inputNotReadYet();
}

void PlayerController::cancelWaitingStarts()
{
    if (startsWaiting_.empty())
        return;
    const bool wasGo = goWaiting();
    startsWaiting_.clear();
    toast(wasGo ? playerTexts::waitingGoCancelled() : playerTexts::waitingStartCancelled(), ToastKind::warn);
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
