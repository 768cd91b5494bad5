// The live side of the nine effect pads: starting, restarting, making way for
// another pad, stopping. Pads play their in-memory sound on the effects bus,
// which MC ducking never lowers.
#include "playback/PlayerController.h"

#include "library/FfmpegLibraries.h"
#include "playback/AudioEngine.h"
#include "playback/PlayerTexts.h"

#include <QFileInfo>

#include <utility>

namespace {

constexpr int kShapeDb = 0;

bool padFileThere(const FxSlot& pad)
{
    return pad.filePath && QFileInfo::exists(*pad.filePath);
}

void silence(FxSlot& pad)
{
    pad.voice = 0;
    pad.pos = 0;
    pad.fading = false;
}

} // namespace

void PlayerController::playFx(int n, quint64 pressedAt)
{
    if (n < 0 || n >= kPadCount)
        return;
    if (jackLost)
        return;
    FxSlot& pad = *fx[size_t(n)];
    if (!pad.filePath || pad.filePath->isEmpty()) {
        toast(playerTexts::emptyPad(n + 1), ToastKind::warn);
        return;
    }
    if (!pad.sample) {
        // Not read yet is not unreadable: the press waits for the read, and
        // a second one while it waits is the same press. A file that is not
        // there is no read to wait for, however many are still to come.
        if ((outputOpening_ || padReads_[size_t(n)] > 0) && padFileThere(pad)) {
            if (!padWaiting_ || padWaiting_->pad != n) {
                padWaiting_ = WaitingPad{n, now(), pressedAt};
                windowClock_.wasRead(padWaiting_->readAt, pressedAt);
            }
            changed();
            return;
        }
        toast(pad.needsFfmpeg ? playerTexts::padNeedsFfmpeg(pad.name, ffmpegLibrariesLacking())
                              : playerTexts::padUnreadable(pad.name),
              ToastKind::warn);
        return;
    }
    // This pad silences the others: one still waiting must not cut in later.
    padWaiting_.reset();
    if (pad.isPlaying())
        killToDraining(pad.voice);
    for (const FxSlotRef& other : fx) {
        if (other.get() == &pad || !other->isPlaying())
            continue;
        if (fxFade <= 0) {
            killToDraining(other->voice);
            silence(*other);
        } else if (!other->fading) {
            engine_voice_stop(h(), other->voice, kShapeDb, fxFade);
            other->fading = true;
        }
    }
    pad.voice = engine_clip_play(h(), pad.sample, 0.0);
    pad.pos = 0;
    pad.fading = false;
}

void PlayerController::stopAllFx(bool quiet)
{
    bool any = padWaiting_.has_value();
    padWaiting_.reset();
    for (const FxSlotRef& pad : fx) {
        if (!pad->isPlaying())
            continue;
        killToDraining(pad->voice);
        silence(*pad);
        any = true;
    }
    if (any && !quiet)
        toast(playerTexts::padsStopped(), ToastKind::normal);
}

void PlayerController::stopFx(FxSlot& pad)
{
    if (padWaiting_ && padWaiting_->pad == pad.index)
        padWaiting_.reset();
    if (!pad.isPlaying())
        return;
    killToDraining(pad.voice);
    silence(pad);
}

void PlayerController::padReadBegun(int n)
{
    if (padAt(n))
        ++padReads_[size_t(n)];
}

void PlayerController::padReadEnded(int n)
{
    if (!padAt(n) || padReads_[size_t(n)] == 0)
        return;
    --padReads_[size_t(n)];
    if (padWaiting_ && padWaiting_->pad == n)
        settleWaitingPad();
}

void PlayerController::settleWaitingPad(bool answered)
{
    // Pressed while the output opened, perhaps with a stop of the pads after
    // it still unread: it settles once the window system has said what was
    // pressed before the open ended.
    if (!padWaiting_ || outputOpening_ || openEndAsked_)
        return;
    const int n = padWaiting_->pad;
    const FxSlot& pad = *fx[size_t(n)];
    const bool read = pad.sample != nullptr;
    if (!read && padReads_[size_t(n)] > 0)
        return;
    // A main thread held up past the bound reads the end of the read (or the
    // window system's answer) before the tick that would have refused the
    // press. A read that failed is said as such, however late.
    const WaitingPad waiting = *padWaiting_;
    if (read && now() - madeEarliest(waiting.readAt, waiting.pressedAt) > kPadWaitMs) {
        padWaiting_.reset();
        toast(answered ? waitRefusal(madeLatest(waiting.readAt, waiting.pressedAt))
                       : playerTexts::padStillReading(pad.name),
              ToastKind::warn);
        changed();
        return;
    }
    padWaiting_.reset();
    playFx(n);
    changed();
}

void PlayerController::expireWaitingPad()
{
    if (!padWaiting_ || now() - madeEarliest(padWaiting_->readAt, padWaiting_->pressedAt) <= kPadWaitMs)
        return;
    const FxSlot& pad = *fx[size_t(padWaiting_->pad)];
    const double madeBy = madeLatest(padWaiting_->readAt, padWaiting_->pressedAt);
    padWaiting_.reset();
    // The file may have gone while the press waited: it is not being read.
    if (!padFileThere(pad))
        toast(playerTexts::padUnreadable(pad.name), ToastKind::warn);
    else if (outputOpening_ || (openEndAsked_ && pad.sample))
        toast(waitRefusal(madeBy), ToastKind::warn);
    else
        toast(playerTexts::padStillReading(pad.name), ToastKind::warn);
    changed();
}

FxSlot* PlayerController::padAt(int n) const
{
    return n >= 0 && n < kPadCount ? fx[size_t(n)].get() : nullptr;
}

void PlayerController::setPadClip(int n, AudioEngine::Clip clip)
{
    FxSlot* pad = padAt(n);
    if (!pad) {
        if (clip)
            AudioEngine::releaseClip(clip);
        return;
    }
    if (pad->sample && pad->sample != clip)
        AudioEngine::releaseClip(pad->sample);
    pad->sample = clip;
}

void PlayerController::releasePadClip(int n)
{
    FxSlot* pad = padAt(n);
    if (!pad || !pad->sample)
        return;
    AudioEngine::releaseClip(pad->sample);
    pad->sample = nullptr;
}

AudioEngine::Clip PlayerController::takePadClip(int n)
{
    FxSlot* pad = padAt(n);
    if (!pad)
        return nullptr;
    stopFx(*pad);
    return std::exchange(pad->sample, nullptr);
}
