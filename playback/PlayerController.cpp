// Construction, shutdown, the read-only questions and the helpers the
// operations share.
#include "playback/PlayerController.h"

#include "library/LibraryStore.h"
#include "playback/AudioEngine.h"
#include "playback/PlayerTexts.h"

#include <QDateTime>

#include <algorithm>
#include <mutex>

#include <time.h>

namespace {

double uptimeMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

std::vector<FxSlotRef> makePads()
{
    std::vector<FxSlotRef> pads;
    for (int i = 0; i < PlayerController::kPadCount; ++i)
        pads.push_back(std::make_shared<FxSlot>(i));
    return pads;
}

} // namespace

PlayerController::PlayerController(AudioEngine& engine, Clock clock, InputRead inputRead)
    : fx(makePads()), engine_(engine), clock_(clock ? std::move(clock) : Clock(uptimeMs)),
      inputRead_(std::move(inputRead))
{
}

double PlayerController::now() const
{
    return clock_();
}

engine_context* PlayerController::h() const
{
    return engine_.h;
}

void PlayerController::shutdown()
{
    for (const PlayerRef& deck : players)
        engine_voice_release(h(), deck->voice);
    players.clear();
    for (const FxSlotRef& pad : fx) {
        if (pad->voice != 0)
            engine_voice_release(h(), pad->voice);
        pad->voice = 0;
        pad->fading = false;
    }
    for (engine_voice_handle v : draining_)
        engine_voice_release(h(), v);
    draining_.clear();
    releasePrepared();
}

bool PlayerController::isPlaying(const TrackRef& track) const
{
    return std::any_of(players.begin(), players.end(), [&](const PlayerRef& d) { return d->item == track; });
}

bool PlayerController::allFading() const
{
    return std::all_of(players.begin(), players.end(), [](const PlayerRef& d) { return d->isFading(); });
}

std::vector<PlayerRef> PlayerController::fadingPlayers() const
{
    std::vector<PlayerRef> out;
    for (const PlayerRef& d : players)
        if (d->fade == FadeReason::user)
            out.push_back(d);
    return out;
}

PlayerRef PlayerController::current() const
{
    for (auto it = players.rbegin(); it != players.rend(); ++it)
        if (!(*it)->isFading())
            return *it;
    return nullptr;
}

void PlayerController::toast(const QString& text, ToastKind kind) const
{
    if (onToast)
        onToast(text, kind);
}

void PlayerController::changed() const
{
    if (onChanged)
        onChanged();
}

const PreparedVoice* PlayerController::preparedFor(const TrackRef& track) const
{
    for (const PreparedVoice& p : prepared_)
        if (p.track == track)
            return &p;
    return nullptr;
}

void PlayerController::markLastPlayed(const TrackRef& track)
{
    track->lastPlayed = QDateTime::currentMSecsSinceEpoch();
    // Without this the "recent" chip forgets every play at the next start.
    if (store_) {
        std::lock_guard lock(store_->dirtyLock);
        store_->dirty.insert(track);
    }
}

void PlayerController::killToDraining(engine_voice_handle voice)
{
    if (voice == 0)
        return; // a deck the engine had no voice for
    engine_voice_kill(h(), voice);
    draining_.push_back(voice);
}

void PlayerController::dropVoice(engine_voice_handle voice)
{
    killToDraining(voice);
}

void PlayerController::holdGo(double ms)
{
    goLock_ = now() + ms;
    goLockLen_ = ms;
    goLockStamp_ = 0;
}

void PlayerController::setStore(std::shared_ptr<LibraryStore> store)
{
    store_ = std::move(store);
}

void PlayerController::setFadeLen(double seconds)
{
    fadeLen = seconds;
}

void PlayerController::setCrossfade(double seconds)
{
    xfade = seconds;
}

void PlayerController::setPadFade(double seconds)
{
    fxFade = seconds;
}

void PlayerController::setLoopQueue(bool on)
{
    loopQueue = on;
}

void PlayerController::setAutoQueue(bool on)
{
    autoQueue = on;
}

void PlayerController::setOutputLost(bool lost, OutputLoss why)
{
    jackLost = lost;
    outputLoss_ = lost ? why : OutputLoss::none;
}

QString PlayerController::noOutputText() const
{
    return outputLoss_ == OutputLoss::serverSilent ? playerTexts::serverSilent() : playerTexts::noOutput();
}

void PlayerController::restoreLastCut(const CutInfo& cut)
{
    lastCut = cut;
}

bool playerListIsEmpty(const std::vector<PlayerRef>& players)
{
    return players.empty();
}
