// The play queue with its cursor, the NEXT choice, the queue options and how
// edits of a track reach the decks that play it.
#include "playback/PlayerController.h"

#include "playback/AudioEngine.h"
#include "playback/PlayerTexts.h"

#include <algorithm>
#include <unordered_set>

namespace {

int indexOf(const std::vector<TrackRef>& list, const TrackRef& t)
{
    auto it = std::find(list.begin(), list.end(), t);
    return it == list.end() ? -1 : int(it - list.begin());
}

} // namespace

TrackRef PlayerController::nextInQueue() const
{
    const int n = int(queue.size());
    if (n == 0)
        return nullptr;
    const int c = queueCursorIndex();
    for (int i = 1; i <= n; ++i) {
        int index = c + i;
        if (index >= n) {
            if (!loopQueue)
                return nullptr;
            index -= n;
        }
        if (const TrackRef& t = queue[size_t(index)]; !t->missing && !t->unreadable)
            return t;
    }
    return nullptr;
}

int PlayerController::queueCursorIndex() const
{
    return queueAt ? indexOf(queue, queueAt) : -1;
}

bool PlayerController::isUpcoming() const
{
    const TrackRef next = nextInQueue();
    const int c = queueCursorIndex();
    if (!next || c < 0)
        return false;
    return indexOf(queue, next) <= c;
}

void PlayerController::markPlayed(const TrackRef& track)
{
    const int i = indexOf(queue, track);
    if (i < 0)
        return;
    if (removePlayed) {
        queue.erase(queue.begin() + i);
        if (loopQueue)
            queue.push_back(track);
    } else {
        queueAt = track;
    }
}

// The cursor's entry is leaving: the cursor goes back to the nearest entry
// before the track's first occurrence that stays, or to none.
void PlayerController::moveCursorBackFrom(const TrackRef& leaving)
{
    const int i = indexOf(queue, leaving);
    queueAt = nullptr;
    for (int k = i - 1; k >= 0; --k) {
        if (queue[size_t(k)] != leaving) {
            queueAt = queue[size_t(k)];
            return;
        }
    }
}

void PlayerController::setQueue(std::vector<TrackRef> tracks)
{
    queue = std::move(tracks);
    if (queueAt && indexOf(queue, queueAt) < 0)
        queueAt = nullptr;
    changed();
}

void PlayerController::enqueue(const TrackRef& track)
{
    if (indexOf(queue, track) < 0)
        queue.push_back(track);
    toast(playerTexts::queued(track->name, indexOf(queue, track) + 1), ToastKind::ok);
    changed();
}

void PlayerController::appendToQueue(const TrackRef& track)
{
    queue.push_back(track);
}

void PlayerController::moveToQueueHead(const TrackRef& track)
{
    if (queueAt == track)
        moveCursorBackFrom(track);
    std::erase(queue, track);
    queue.insert(queue.begin() + (queueCursorIndex() + 1), track);
    pick = nullptr;
    toast(playerTexts::movedUp(track->name, queueAt != nullptr), ToastKind::ok);
    changed();
}

void PlayerController::moveQueueItem(const TrackRef& track, int index)
{
    int d = std::clamp(index, 0, int(queue.size()));
    const int i = indexOf(queue, track);
    if (i >= 0) {
        if (d == i || d == i + 1)
            return;
        queue.erase(queue.begin() + i);
        if (i < d)
            --d;
    }
    queue.insert(queue.begin() + d, track);
    changed();
}

void PlayerController::insertIntoQueue(int index, const TrackRef& track)
{
    queue.insert(queue.begin() + std::clamp(index, 0, int(queue.size())), track);
    changed();
}

void PlayerController::removeQueueItem(int index)
{
    if (index < 0 || index >= int(queue.size()))
        return;
    if (queueAt && queueAt == queue[size_t(index)])
        moveCursorBackFrom(queueAt);
    queue.erase(queue.begin() + index);
    changed();
}

void PlayerController::setQueueCursor(const TrackRef& track)
{
    queueAt = (!track || removePlayed || indexOf(queue, track) < 0) ? nullptr : track;
    changed();
}

void PlayerController::setPick(const TrackRef& track)
{
    pick = pick == track ? nullptr : track;
    changed();
}

void PlayerController::clearPickIf(const TrackRef& track)
{
    if (pick && pick == track) {
        pick = nullptr;
        changed();
    }
}

void PlayerController::forgetTracks(const std::vector<TrackRef>& tracks)
{
    const std::unordered_set<TrackRef> gone(tracks.begin(), tracks.end());
    if (queueAt && gone.count(queueAt)) {
        const int i = indexOf(queue, queueAt);
        TrackRef back;
        for (int k = i - 1; k >= 0; --k) {
            if (!gone.count(queue[size_t(k)])) {
                back = queue[size_t(k)];
                break;
            }
        }
        queueAt = back;
    }
    std::erase_if(queue, [&](const TrackRef& t) { return gone.count(t) > 0; });
    std::erase_if(history, [&](const TrackRef& t) { return gone.count(t) > 0; });
    if (pick && gone.count(pick))
        pick = nullptr;
    if (lastCut && gone.count(lastCut->item))
        lastCut.reset();
    for (auto it = prepared_.begin(); it != prepared_.end();) {
        if (!gone.count(it->track)) {
            ++it;
            continue;
        }
        if (armed_ && armed_->next == it->voice) {
            engine_voice_disarm_segue(h(), armed_->voice);
            armed_.reset();
        }
        engine_voice_release(h(), it->voice);
        it = prepared_.erase(it);
    }
    changed();
}

void PlayerController::setRemovePlayed(bool on)
{
    if (removePlayed == on)
        return;
    const int c = queueCursorIndex();
    removePlayed = on;
    queueAt = nullptr;
    if (on && c >= 0) {
        std::vector<TrackRef> played(queue.begin(), queue.begin() + c + 1);
        queue.erase(queue.begin(), queue.begin() + c + 1);
        if (loopQueue)
            queue.insert(queue.end(), played.begin(), played.end());
    }
    changed();
}

void PlayerController::setAutoLoud(bool on)
{
    autoLoud = on;
    for (const PlayerRef& d : players)
        engine_voice_set_gain_db(h(), d->voice, deckGain(*d->item).total);
    changed();
}

void PlayerController::applyTrackEdits(const TrackRef& track)
{
    for (const PlayerRef& d : players) {
        if (d->item != track)
            continue;
        const double newIn = track->inP <= d->pos ? track->inP : d->inP;
        const double out = track->outP.value_or(track->dur);
        const double newOut = out > d->pos + 1.0 ? out : d->outP;
        d->name = track->name;
        d->fadeIn = track->fadeIn;
        d->fadeOut = track->fadeOut;
        d->warn = track->warn;
        d->inP = newIn;
        d->outP = newOut;
        engine_voice_set_trim(h(), d->voice, newIn, newOut);
        engine_voice_set_fades(h(), d->voice, track->fadeIn, track->fadeOut);
        engine_voice_set_gain_db(h(), d->voice, deckGain(*track).total);
    }
    changed();
}
