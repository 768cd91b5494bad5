/*
 * Boils down what each part of the window shows to one number, so that a part is redrawn only when
 * its number changes. Positions and times are first cut into steps about as fine as the view
 * needs, and then hashed with the flags that matter. updateTickers compares the seven signatures
 * with those kept in sigs and advances the tickers whose value differs. coarseSignature is not
 * among them.
 */
#include "app/AppModel.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// One running hash of the values a view shows. Only equality between two
// ticks of one run matters.
class SigHasher {
public:
    // Each value is mixed into the state left by the ones before, so the order of the calls counts
    // as well as the values.
    void add(uint64_t v)
    {
        uint64_t z = (h_ ^ v) + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        h_ = z ^ (z >> 31);
    }
    void add(int64_t v) { add(uint64_t(v)); }
    void add(int v) { add(uint64_t(int64_t(v))); }
    void add(bool v) { add(uint64_t(v ? 1 : 0)); }
    void add(const void* identity) { add(uint64_t(reinterpret_cast<uintptr_t>(identity))); }
    int64_t value() const { return int64_t(h_); }

private:
    uint64_t h_ = 0xcbf29ce484222325ull;
};

// Truncation towards zero, as the signatures quantise; a value that is no
// number or out of range must not make the conversion undefined.
int64_t toInt(double x)
{
    if (!std::isfinite(x))
        return 0;
    // Just below 2^63, about 9.22e18, so the clamped value fits the integer.
    constexpr double lim = 9.0e18;
    return int64_t(std::clamp(x, -lim, lim));
}

int fadeCode(FadeReason r)
{
    switch (r) {
    case FadeReason::none:
        return 0;
    case FadeReason::user:
        return 1;
    case FadeReason::replace:
        return 2;
    }
    return 0;
}

} // namespace

// The last deck in the list that is not fading; if all of them fade, the last one, and null
// without decks.
PlayerRef AppModel::displayDeck() const
{
    const auto& decks = C->players;
    for (auto it = decks.rbegin(); it != decks.rend(); ++it)
        if (!(*it)->isFading())
            return *it;
    return decks.empty() ? nullptr : decks.back();
}

int64_t AppModel::coarseSignature() const
{
    SigHasher h;
    for (const PlayerRef& d : C->players) {
        h.add(d.get());
        h.add(d->paused);
        h.add(fadeCode(d->fade));
        h.add(d->loop.value_or(false));
        // Flips once, when the deck passes 3 seconds after its in point, so the running position
        // does not change the signature on every tick.
        h.add(d->pos - d->inP > 3.0);
    }
    h.add(C->duckOn);
    h.add(duckVisual > 0.02);
    h.add(C->jackLost);
    h.add(C->outputOpening());
    h.add(C->goWaiting());
    h.add(int64_t(C->history.size()));
    const TrackRef next = C->pick ? C->pick : C->nextInQueue();
    if (next) {
        // The 1 or 0 ahead of an optional value keeps present and absent apart in the hash.
        h.add(1);
        h.add(next.get());
    } else {
        h.add(0);
    }
    if (C->lastCut) {
        h.add(1);
        h.add(C->lastCut->item.get());
    } else {
        h.add(0);
    }
    for (const FxSlotRef& pad : C->fx)
        h.add(pad->voice != 0);
    return h.value();
}

int64_t AppModel::waveSignature() const
{
    SigHasher h;
    const PlayerRef d = displayDeck();
    if (!d)
        return h.value();
    const double length = d->item->dur > 0 ? d->item->dur : d->outP;
    h.add(d.get());
    // The track is cut into 1500 steps: at 300 seconds one step is 0.2 seconds. The floor of 0.1
    // keeps a zero length out of the division.
    h.add(toInt(d->pos / std::max(0.1, length) * 1500));
    h.add(toInt(d->inP * 10));
    h.add(toInt(d->outP * 10));
    h.add(d->paused);
    h.add(int64_t(d->item->wave ? d->item->wave->size() : 0));
    return h.value();
}

int64_t AppModel::timeSignature() const
{
    SigHasher h;
    h.add(C->duckOn);
    h.add(duckVisual > 0.02);
    h.add(C->jackLost);
    for (const PlayerRef& d : C->players) {
        h.add(d->paused);
        h.add(d->jackPaused);
        h.add(d->isFading());
        h.add(toInt(d->fadeRemain * 10));
    }
    const PlayerRef d = displayDeck();
    if (!d)
        return h.value();
    const double left = d->outP - d->pos;
    // Whole seconds left, rounded up. The 0.001 keeps a tiny excess from showing a second too
    // many: 10.0005 left still gives 10.
    h.add(toInt(std::ceil(left - 0.001)));
    if (d->loop.value_or(false) || d->paused)
        return h.value();
    // The warning starts at most 5 seconds before the end. Within it the added value alternates
    // between 0 and 1 every 300 units of the player's clock, so the signature keeps changing
    // between whole seconds: 900 gives 1, 1200 gives 0.
    const double threshold = d->warn >= 5 ? 5 : d->warn;
    if (left <= threshold)
        h.add(toInt(C->now() / 300) % 2);
    return h.value();
}

int64_t AppModel::goSignature() const
{
    const double remaining = C->goLock() - C->now();
    // Steps of 40 while the lock runs: 100 left gives 2. The last step is 0, which stays distinct
    // from the -1 of an expired lock.
    return remaining > 0 ? toInt(remaining / 40) : -1;
}

int64_t AppModel::fxSignature() const
{
    SigHasher h;
    for (const FxSlotRef& pad : C->fx) {
        if (pad->voice == 0)
            continue;
        // Idle pads are skipped, so the index has to be hashed to tell which pad the values belong
        // to.
        h.add(pad->index);
        h.add(toInt(pad->pos * 8));
        h.add(toInt(pad->dur - pad->pos));
    }
    return h.value();
}

int64_t AppModel::rowSignature() const
{
    SigHasher h;
    for (const PlayerRef& d : C->players) {
        if (d->isFading())
            continue;
        const double range = d->outP - d->inP;
        // 500 steps between in and out point; an empty or negative range gives 0 instead of a
        // division by zero.
        h.add(range > 0 ? toInt((d->pos - d->inP) / range * 500) : int64_t(0));
    }
    if (editItem()) {
        // Stays at -10 while no deck holds the edited track; otherwise the first such deck gives
        // its position in tenths of a second.
        int64_t at = -10;
        for (const PlayerRef& d : C->players) {
            if (d->item == editItem()) {
                at = toInt(d->pos * 10);
                break;
            }
        }
        h.add(at);
    }
    return h.value();
}

int64_t AppModel::clockSignature() const
{
    return int64_t(qHash(clock));
}

int64_t AppModel::panicSignature() const
{
    if (!panicHoldStart)
        return 0;
    // Grows to 60 over a hold of 500 and stops there: 250 gives 30.
    return toInt(std::min((C->now() - *panicHoldStart) / 500, 1.0) * 60);
}

void AppModel::bumpTicker(int slot, Ticker& ticker, int64_t value)
{
    if (sigs[size_t(slot)] == value)
        return;
    sigs[size_t(slot)] = value;
    ticker.advance();
}

// Each signature needs a slot of its own: two sharing one would overwrite each other's value and
// advance without a change. The meters are sent on every call, without a comparison.
void AppModel::updateTickers()
{
    bumpTicker(0, tkWave, waveSignature());
    bumpTicker(1, tkTime, timeSignature());
    bumpTicker(2, tkGo, goSignature());
    bumpTicker(3, tkFx, fxSignature());
    bumpTicker(4, tkRow, rowSignature());
    bumpTicker(5, tkClock, clockSignature());
    bumpTicker(6, tkPanic, panicSignature());
    emit metersUpdated(lvl[0], lvl[1], peak[0], peak[1]);
}
