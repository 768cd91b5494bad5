// The small predicates and list helpers the self-test's checks read.
#pragma once

#include "library/Track.h"
#include "playback/FxSlot.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <coroutine>
#include <vector>

class PlayerController;

// Every track measured longer than 29 s; true for none.
bool allDurationsOver29s(const std::vector<TrackRef>& tracks);
// Every pad holds its decoded sound and a file inside the data folder's
// "Hieu ung" (compared case-sensitively, as the file system does).
bool fxFilesInsideFxFolder(const std::vector<FxSlotRef>& pads);
bool noPadSounding(const std::vector<FxSlotRef>& pads);
QStringList trackNames(const std::vector<TrackRef>& tracks);
// Stable, ascending by search key in plain string order.
std::vector<TrackRef> sortedBySearchKey(std::vector<TrackRef> tracks);
// The item of the newest deck not fading; none when every deck fades.
TrackRef newestSteadyTrack(const PlayerController& c);

// co_await selfTestSleep(ms): the main thread keeps serving the tick, the
// router's hold timers and work handed back to it meanwhile.
struct SelfTestSleep {
    int ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
inline SelfTestSleep selfTestSleep(int ms)
{
    return {ms};
}
