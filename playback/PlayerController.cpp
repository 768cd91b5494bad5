#include "playback/PlayerController.h"

#include "playback/AudioEngine.h"

#include <QDateTime>

#include <time.h>

namespace {

// The process's monotonic clock in ms.
double uptimeMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

std::vector<FxSlotRef> makePads()
{
    std::vector<FxSlotRef> pads;
    for (int i = 0; i < PlayerController::kPadCount; ++i) pads.push_back(std::make_shared<FxSlot>(i));
    return pads;
}

}  // namespace

PlayerController::PlayerController(AudioEngine& engine, Clock clock)
    : engine(engine), fx(makePads()), clock_(clock ? std::move(clock) : Clock(uptimeMs))
{
}

double PlayerController::now() const { return clock_(); }

engine_context* PlayerController::h() const { return engine.h; }

bool playerListIsEmpty(const std::vector<PlayerRef>& players) { return players.empty(); }
