#include "thread_priority.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine_internal.h"
#include "rtkit.h"

namespace {

// Below the sound server's own threads (rtkit's ceiling is 20, PulseAudio
// and PipeWire sit at 5 to 20), above anything time-shared.
constexpr int kOutputPriority = 10;
// Far enough above nice 0 that a machine busy with normal-priority work
// (a browser, a build) still leaves the loader its share; rtkit allows down
// to -15 by default.
constexpr int kWorkerNice = -10;

void raiseNice(pid_t tid) {
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kWorkerNice) == 0) return;
    engine_rtkit_make_high_priority(tid, kWorkerNice, nullptr);
}

}  // namespace

bool engine_thread_is_realtime(pid_t tid) {
    const int policy = sched_getscheduler(tid);
    if (policy < 0) return false;
    const int base = policy & ~SCHED_RESET_ON_FORK;
    return base == SCHED_FIFO || base == SCHED_RR;
}

engine_priority_grant engine_thread_make_realtime(pid_t tid) {
    if (tid <= 0) return engine_priority_grant::refused;
    if (engine_thread_is_realtime(tid)) return engine_priority_grant::direct;
    sched_param p{};
    p.sched_priority = std::min(kOutputPriority, sched_get_priority_max(SCHED_FIFO));
    if (sched_setscheduler(tid, SCHED_FIFO, &p) == 0) return engine_priority_grant::direct;
    std::string why;
    if (engine_rtkit_make_realtime(tid, kOutputPriority, &why) == 0 && engine_thread_is_realtime(tid))
        return engine_priority_grant::rtkit;
    // Said at every open: a silent refusal leaves dropouts under load unexplained.
    std::fprintf(stderr, "QuorlaPlayer: the output thread runs without real-time priority (%s)\n",
                 why.empty() ? "refused" : why.c_str());
    return engine_priority_grant::refused;
}

void engine_raise_worker_threads(engine_context* e) {
    if (!e || e->threads_started < 2 || e->workers_raised.load()) return;
    // On a busy machine an open right after engine_create can come before
    // the workers first ran and said who they are.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((e->loader_tid.load() <= 0 || e->preparer_tid.load() <= 0) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t loader = e->loader_tid.load(), preparer = e->preparer_tid.load();
    // Still not: tried again at the next open.
    if (loader <= 0 || preparer <= 0 || e->workers_raised.exchange(1)) return;
    raiseNice(loader);
    raiseNice(preparer);
}
