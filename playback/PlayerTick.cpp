// The tick: draining voices, decks, pads, the voices opened ahead of time and
// the segue armed in the engine. The engine never calls back; all of this is
// learned by polling.
#include "playback/PlayerController.h"

#include "library/FfmpegLibraries.h"
#include "playback/AudioEngine.h"
#include "playback/PlayerTexts.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Polls the engine for every voice the controller holds and brings decks, pads and prepared voices
// in line with what it reports. A voice opened ahead is filed in prepared_, armed as the segue
// target of the current deck, and turned into a deck once the engine reports that it started. The
// order within a tick matters: a fired segue is adopted before its old deck can be removed, and
// voices are prepared before one is armed. A zero handle means no voice throughout.
enum Status { kNone = 0, kLoading = 1, kPlaying = 3, kPaused = 4, kEnded = 5, kError = 6 };
constexpr int kEndStopped = 2;

// The test is a range, so 2, which has no name in the enum, counts as alive too, while kNone,
// kEnded and kError do not.
bool alive(int status)
{
    return status >= kLoading && status <= kPaused;
}

} // namespace

QString PlayerController::needsFfmpegText(const Track& t)
{
    return playerTexts::needsFfmpeg(t.name, ffmpegLibrariesLacking());
}

void PlayerController::tick()
{
    expireWaitingStarts();
    expireWaitingPad();
    // Walking from the back keeps the index valid, since erasing entry i shifts only entries
    // already visited.
    for (size_t i = draining_.size(); i-- > 0;) {
        engine_voice_info info{};
        engine_voice_get_info(h(), draining_[i], &info);
        if (alive(info.status))
            continue;
        // An entry that reads kNone leaves the list without a release call.
        if (info.status == kEnded || info.status == kError)
            engine_voice_release(h(), draining_[i]);
        draining_.erase(draining_.begin() + ptrdiff_t(i));
    }

    // A copy is walked because adoptSegue() appends to players and removeDeck() erases from it. A
    // deck adopted in this pass is first polled on the next tick.
    const std::vector<PlayerRef> decks = players;
    for (const PlayerRef& deck : decks) {
        engine_voice_info info{};
        engine_voice_get_info(h(), deck->voice, &info);
        // This comes before the alive check because the old deck may have ended in the same
        // interval, and removing it first would leave the started voice without a deck. autoFired
        // keeps a handle that is still reported from being adopted twice.
        if (info.segue_started_handle != 0 && !deck->autoFired)
            adoptSegue(deck, info.segue_started_handle);
        if (!alive(info.status)) {
            if (info.status == kError) {
                deck->item->missing = !QFileInfo::exists(deck->item->filePath);
                // Assigned either way, so a failure with another error clears a flag left from
                // earlier.
                deck->item->needsFfmpeg = info.error == ENGINE_NO_FFMPEG;
                toast(deck->item->needsFfmpeg ? needsFfmpegText(*deck->item) : playerTexts::cannotPlay(deck->item->name),
                      ToastKind::warn);
                removeDeck(deck, RemoveReason::failed);
            } else {
                removeDeck(deck, info.end_reason == kEndStopped ? RemoveReason::fadedOut : RemoveReason::ended);
            }
            continue;
        }
        deck->pos = info.position_s;
        deck->gain = info.fade_gain;
        deck->fadeRemain = info.fade_remaining_s;
        // An empty range means the out point is not known yet. With inP 0, outP 0, dur 0 and a
        // reported duration of 180, outP becomes 180, and armSegue() can use it in this same tick.
        if (deck->inP >= deck->outP) {
            if (deck->item->dur > 0)
                deck->outP = deck->item->dur;
            else if (info.duration_s > 0)
                deck->outP = info.duration_s;
        }
    }

    for (const FxSlotRef& pad : fx) {
        if (pad->voice == 0)
            continue;
        engine_voice_info info{};
        engine_voice_get_info(h(), pad->voice, &info);
        if (alive(info.status)) {
            pad->pos = info.position_s;
        } else {
            // The slot outlives its voice: only the handle is released and zeroed, so the next
            // tick skips the pad.
            engine_voice_release(h(), pad->voice);
            pad->voice = 0;
            pad->pos = 0;
            pad->fading = false;
        }
    }

    // While the output is lost nothing new is opened or armed, and the entries already prepared
    // stay as they are.
    if (!jackLost) {
        updatePrepared();
        armSegue();
    }
}

void PlayerController::adoptSegue(const PlayerRef& deck, engine_voice_handle handle)
{
    // Set before the lookup, so the early return below does not lead to another attempt on the
    // next tick.
    deck->autoFired = true;
    if (armed_ && armed_->voice == deck->voice)
        armed_.reset();
    auto entry =
        std::find_if(prepared_.begin(), prepared_.end(), [&](const PreparedVoice& p) { return p.voice == handle; });
    if (entry == prepared_.end()) {
        // The engine started a voice nobody holds any more (its entry was
        // dropped while the segue fired): stop it rather than let it sound on
        // unowned and never be released.
        const bool owned =
            std::any_of(players.begin(), players.end(), [&](const PlayerRef& d) { return d->voice == handle; });
        if (!owned && std::find(draining_.begin(), draining_.end(), handle) == draining_.end())
            killToDraining(handle);
        return;
    }
    // The track is copied out first because the erase invalidates entry. The voice itself is not
    // released: the new deck takes it over.
    const TrackRef t = entry->track;
    prepared_.erase(entry);
    // With a crossfade the old deck still sounds and is marked as being replaced, and its place
    // becomes the cut. With xfade at 0 no cut is noted, and the new deck starts at gain 1 instead
    // of 0.
    if (xfade > 0) {
        deck->fade = FadeReason::replace;
        lastCut = CutInfo{deck->item, deck->pos, deck->loop};
    }
    markPlayed(t);
    // The engine started it at the trim-in; its loop is left unset.
    auto adopted = makeDeck(t, handle, t->inP, xfade > 0 ? 0 : 1, now());
    players.push_back(adopted);
    markLastPlayed(t);
    addToHistory(t);
    if (pick == t)
        pick = nullptr;
    changed();
}

// Keeps voices only for the pick and the next track in the queue, drops the rest, then opens what
// is lacking. A changed trim-in, say from 0 to 5, makes the signature differ, so the voice is
// released and opened again at 5 in the same call.
void PlayerController::updatePrepared()
{
    const TrackRef next = nextInQueue();
    const std::vector<PreparedVoice> snapshot = prepared_;
    for (const PreparedVoice& p : snapshot) {
        const bool candidate = p.track == pick || p.track == next;
        bool drop = !(candidate && p.sig == TrackSig::of(*p.track));
        bool failed = false;
        if (!drop) {
            // Gain is not part of the signature, so a new level reaches the waiting voice here
            // without reopening it.
            engine_voice_set_gain_db(h(), p.voice, deckGain(*p.track).total);
            engine_voice_info info{};
            engine_voice_get_info(h(), p.voice, &info);
            if (info.status == kError) {
                // Not opened again this run: without FFmpeg's libraries it
                // stays (not the file's fault); a file that is there but does
                // not decode is unreadable, only one that is gone is missing.
                if (info.error == ENGINE_NO_FFMPEG)
                    p.track->needsFfmpeg = true;
                else if (QFileInfo::exists(p.track->filePath))
                    p.track->unreadable = true;
                else
                    p.track->missing = true;
                drop = failed = true;
            }
        }
        if (!drop)
            continue;
        // The segue is disarmed before its target is released, so the engine is not left armed
        // with a released voice.
        if (armed_ && armed_->next == p.voice) {
            engine_voice_disarm_segue(h(), armed_->voice);
            armed_.reset();
        }
        engine_voice_release(h(), p.voice);
        std::erase_if(prepared_, [&](const PreparedVoice& q) { return q.voice == p.voice; });
        if (failed)
            changed();
    }
    // A null pick is ignored by prepareVoice(). When the pick is also the next track, the second
    // call finds it prepared and opens nothing.
    prepareVoice(pick);
    prepareVoice(nextInQueue());
}

void PlayerController::prepareVoice(const TrackRef& track)
{
    if (!track || track->missing || track->needsFfmpeg || track->unreadable || preparedFor(track))
        return;
    const engine_voice_handle v = openVoice(track, track->inP);
    if (v == 0)
        return;
    prepared_.push_back(PreparedVoice{track, v, TrackSig::of(*track)});
}

// Runs on every tick and settles on one armed segue or none. If any condition fails, such as
// looping, no prepared voice or autoQueue off, the existing one is withdrawn. An unset loop counts
// as not looping.
void PlayerController::armSegue()
{
    const PlayerRef r = current();
    const TrackRef next = nextInQueue();
    const PreparedVoice* e = next ? preparedFor(next) : nullptr;
    if (r && next && r->outP > r->inP && autoQueue && r->loop != true && !r->autoFired && e) {
        const double f = xfade;
        // The overlap is capped at half the play range. With xfade 6, a range of 10 to 190 fires
        // at 184, while a range of 10 to 18 fires at 14, because half of 8 is less than 6.
        const double at = r->outP - std::min((r->outP - r->inP) * 0.5, f);
        const Armed want{r->voice, e->voice, at, f};
        // An unchanged segue is left alone, so the engine is not armed again on every tick.
        if (armed_ && *armed_ == want)
            return;
        if (armed_ && armed_->voice != r->voice)
            engine_voice_disarm_segue(h(), armed_->voice);
        armed_ = want;
        engine_voice_arm_segue(h(), r->voice, e->voice, at, f);
        return;
    }
    if (armed_) {
        engine_voice_disarm_segue(h(), armed_->voice);
        armed_.reset();
    }
}

void PlayerController::releasePrepared()
{
    for (const PreparedVoice& p : prepared_)
        engine_voice_release(h(), p.voice);
    prepared_.clear();
    // The armed target was one of the voices just released, so the record must not outlive them.
    armed_.reset();
}
