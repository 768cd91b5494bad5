// Preparer and loader threads. Segments pass between them and the mixer only
// through atomic indices (next_pending → pending_segment, next_loop →
// loop_segment) and the per-segment state (0 empty, 1 open, 2 to be freed);
// only the loader frees.
#include "streaming.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "decoder.h"
#include "engine_internal.h"
#include "resampler.h"

namespace {

constexpr int kReadFrames = 8192;  // loader top-up piece, frames
// A ring being played (or about to be: a new start or seek) that holds less
// than this (seconds) is filled up to it before any ring gets its next piece.
// Round-robin alone tops up every ring, loop segments waiting for their turn
// included, by one piece per pass: with eight voices just started on a
// loaded machine a pass can take longer than the second a new ring holds.
constexpr double kLowWaterS = 2.0;
// Longest sleeps of an idle worker (ms): while voices are in use, the mixer
// frees segments and adopts loop segments without waking anyone; while the
// device runs, the watchdog looks for a stalled callback.
constexpr int kInUseNapMs = 50;
constexpr int kWatchNapMs = 250;
// A released slot the preparer is still looking at is freed right after it.
constexpr int kBusyRetryMs = 2;
// The preparer's pass while a loop plays: the mixer takes the loop segment at
// the loop's end and a new one must be open before the next end; a failed
// open of it is retried as often.
constexpr int kLoopUpkeepMs = 20;
constexpr double kLoopMatchS = 0.001;  // a loop segment this close to trim-in still fits
constexpr int64_t kStallMs = 1500;     // device callback silence that counts as a lost output
// Before the server has started a new stream, its sink may hold the first
// data for as long as its latency, up to 2 s, and asks for nothing meanwhile.
// A stream never started within this much more is as lost as a stalled one.
constexpr int64_t kStartGraceMs = 2500;
// A short read this far (seconds) before the file's known end is a failure
// (I/O error, removed medium), not the end of the music.
constexpr double kReadFailSlackS = 0.5;

int engineRate(engine_context* e) {
    int r = e->sample_rate.load();
    return r > 0 ? r : 48000;
}

using WakeClock = engine_worker_wake::Clock;

// Set by tests only, before the engines they watch are made.
std::atomic<engine_worker_seam> gWorkerSeam{nullptr};

void atWorkerSeam(engine_context* e, int worker, int look) {
    if (const engine_worker_seam seam = gWorkerSeam.load(std::memory_order_relaxed)) seam(e, worker, look);
}

// A worker's two looks of a pass, each followed by the seam.
uint64_t lookAtWakeCount(engine_context* e, engine_worker_wake& wake, int worker) {
    const uint64_t seen = wake.seen();
    atWorkerSeam(e, worker, ENGINE_LOOK_WAKE_COUNT);
    return seen;
}

bool lookAtQuit(engine_context* e, int worker) {
    const bool quit = e->quit.load();
    atWorkerSeam(e, worker, ENGINE_LOOK_QUIT);
    return quit;
}

void nameThisThread(const char* name, std::atomic<pid_t>& tid) {
    pthread_setname_np(pthread_self(), name);
    tid.store(gettid());
}

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int freeSegmentIndex(engine_voice& v) {
    for (int i = 0; i < ENGINE_SEGMENTS; ++i)
        if (v.segment_state[i].load(std::memory_order_acquire) == 0) return i;
    return -1;
}

bool hasOpenSegment(engine_voice& v) {
    for (int i = 0; i < ENGINE_SEGMENTS; ++i)
        if (v.segment_state[i].load() == 1) return true;
    return false;
}

void markToFree(engine_voice& v, int index) {
    if (index >= 0) v.segment_state[index].store(2, std::memory_order_release);
}

void discard(engine_voice& v, std::atomic<int32_t>& slot) { markToFree(v, slot.exchange(-1)); }

// Ring frames the loader would add to this segment now; 0 when it is full,
// exhausted or at the end of the play range. Sets eof at the range end and
// clears it again when the end moved later.
int64_t framesWanted(engine_voice& v, engine_segment& s) {
    int64_t written = s.written.load(std::memory_order_relaxed);
    int64_t wanted = kReadFrames;
    double out = v.trim_out_s.load(std::memory_order_relaxed);
    if (out > 0) {
        int64_t n = (int64_t)std::ceil((double)s.rate * (out - s.seg_start_s));
        if (written >= n) {
            s.eof.store(1);
            return 0;
        }
        wanted = std::min<int64_t>(n - written, kReadFrames);
    }
    if (!s.done.load() && s.eof.load()) s.eof.store(0);
    if (s.done.load()) return 0;
    int64_t space = ENGINE_SEGMENT_FRAMES - (written - s.read.load(std::memory_order_acquire));
    return space >= wanted ? wanted : 0;
}

// `length` is what the decoder knew of the file's length before the read
// that came up short (afterwards it knows only what decoded).
bool readFailed(engine_voice& v, engine_segment& s, int64_t length) {
    int fileRate = engine_decoder_rate(s.decoder);
    if (length > 0 && fileRate > 0) {
        double reached = s.seg_start_s + (double)s.written.load() / s.rate;
        return reached < (double)length / fileRate - kReadFailSlackS;
    }
    struct stat st;
    return v.path && stat(v.path, &st) != 0;
}

bool fillSegment(engine_voice& v, engine_segment& s, float* buf) {
    int64_t wanted = framesWanted(v, s);
    if (wanted <= 0) return false;
    const int64_t claimed = engine_decoder_length(s.decoder);
    int64_t got = engine_resampler_read(&s.resampler, s.decoder, buf, wanted);
    if (got < 0) got = 0;
    int64_t written = s.written.load(std::memory_order_relaxed);
    int64_t at = written % ENGINE_SEGMENT_FRAMES;
    int64_t first = std::min(got, ENGINE_SEGMENT_FRAMES - at);
    std::memcpy(s.frames + at * 2, buf, sizeof(float) * 2 * (size_t)first);
    if (got > first) std::memcpy(s.frames, buf + first * 2, sizeof(float) * 2 * (size_t)(got - first));
    s.written.store(written + got, std::memory_order_release);
    if (got < wanted) {
        if (readFailed(v, s, claimed)) {
            s.error.store(ENGINE_CANNOT_DECODE);
        } else {
            // The voice is as long as what decoded, whatever the header said.
            const int64_t length = engine_decoder_length(s.decoder);
            const int fileRate = engine_decoder_rate(s.decoder);
            if (length > 0 && fileRate > 0) v.duration_s.store((double)length / fileRate);
        }
        s.done.store(1);
        s.eof.store(1);
    }
    return true;
}

// A segment being filled goes to the mixer once it holds a second of audio
// or all it will ever hold.
void publish(engine_voice& v, std::atomic<int32_t>& filling, std::atomic<int32_t>& published) {
    int idx = filling.load(std::memory_order_acquire);
    if (idx < 0 || v.segment_state[idx].load() != 1) return;
    engine_segment& s = v.segments[idx];
    if (!s.eof.load() && s.written.load() < s.rate) return;
    if (!filling.compare_exchange_strong(idx, -1)) return;
    markToFree(v, published.exchange(idx));
}

// Commands still take effect without a device, but nothing advances: a start
// waits for its segment, a pause completes at once.
void handleCommandsWithoutDevice(engine_context* e) {
    if (e->offline || e->running.load()) return;
    std::lock_guard<std::mutex> lock(e->state_lock);
    if (e->running.load()) return;
    engine_drain_commands(e);
    int r = engineRate(e);
    for (auto& v : e->voices) {
        if (v.state.load(std::memory_order_acquire) != 1) continue;
        engine_segment_switch(&v, r);
        if (v.play_state == engine_play_state::playing && v.pause_target <= 0) {
            v.pause_now = 0;
            v.play_state = engine_play_state::paused;
            engine_voice_recompute_status(&v);
        }
    }
}

bool prepareVoice(engine_context* e, engine_voice& v) {
    bool worked = false;
    int32_t request = v.load_request.load();
    if (request != v.handled_request.load() && !v.open_failed.load()) {
        int idx = freeSegmentIndex(v);
        if (idx >= 0) {
            // Only the newest request survives: older segments still filling
            // or waiting for the mixer go.
            discard(v, v.next_pending);
            discard(v, v.pending_segment);
            int rc = engine_segment_open(e, &v, idx, v.seek_s.load());
            worked = true;
            if (rc == 0) {
                // The loader may have been half-way through publishing an
                // older segment when we discarded above; whatever sits in
                // pending_segment now is older than this request.
                discard(v, v.pending_segment);
                v.next_pending.store(idx, std::memory_order_release);
            } else if (!hasOpenSegment(v)) {
                v.error.store(rc);
                v.open_failed.store(1);
                v.status.store(engine_voice_status::error);
            }
            v.handled_request.store(request, std::memory_order_release);
        }
    }
    if (v.open_failed.load()) return worked;

    int rate = engineRate(e);
    double x = v.trim_in_s.load();
    auto fits = [&](int idx) { return std::fabs(v.opened_at_s[idx] - x) <= kLoopMatchS && v.opened_rate[idx] == rate; };
    if (!v.loop.load()) {
        discard(v, v.loop_segment);
        discard(v, v.next_loop);
        return worked;
    }
    bool needed = true;
    int ready = v.loop_segment.load();
    if (ready >= 0) {
        if (fits(ready))
            needed = false;
        else if (v.loop_segment.compare_exchange_strong(ready, -1))
            markToFree(v, ready);
    }
    int filling = v.next_loop.load();
    if (filling >= 0) {
        if (fits(filling)) return worked;
        if (v.next_loop.compare_exchange_strong(filling, -1)) markToFree(v, filling);
    }
    if (!needed) return worked;
    int idx = freeSegmentIndex(v);
    if (idx < 0) return worked;  // all four in use: next pass
    int rc = engine_segment_open(e, &v, idx, x);
    if (rc == 0) {
        v.loop_error.store(0);
        v.next_loop.store(idx, std::memory_order_release);
        return true;
    }
    // Retried on later passes; a failing open does not count as work, so a
    // vanished file is retried on the loop upkeep's beat rather than in a
    // busy loop.
    v.loop_error.store(rc);
    return worked;
}

bool voiceIdle(engine_context* e, engine_voice& v) {
    int st = v.state.load(std::memory_order_acquire);
    if (st == 2) return false;
    if (st != 1 || v.clip || v.open_failed.load()) return true;
    if (v.load_request.load() != v.handled_request.load(std::memory_order_acquire)) return false;
    if (v.next_pending.load() >= 0 || v.next_loop.load() >= 0) return false;
    bool noDevice = !e->offline && !e->running.load();
    if (noDevice && v.pending_segment.load() >= 0) return false;
    if (v.loop.load()) {
        int ready = v.loop_segment.load();
        if (ready < 0) return false;
        if (std::fabs(v.opened_at_s[ready] - v.trim_in_s.load()) > kLoopMatchS) return false;
    }
    // Only atomics here: the loader may be clearing a segment while we look.
    double out = v.trim_out_s.load();
    for (int i = 0; i < ENGINE_SEGMENTS; ++i) {
        int ss = v.segment_state[i].load(std::memory_order_acquire);
        if (ss == 2) return false;
        if (ss != 1) continue;
        engine_segment& s = v.segments[i];
        if (s.done.load()) continue;
        int64_t written = s.written.load();
        double start = v.opened_at_s[i].load();
        if (out > 0 && written >= (int64_t)std::ceil((double)v.opened_rate[i].load() * (out - start))) continue;
        if (ENGINE_SEGMENT_FRAMES - (written - s.read.load()) >= kReadFrames) return false;
    }
    return true;
}

bool runningLow(const engine_segment& s) {
    const int64_t held = s.written.load(std::memory_order_relaxed) - s.read.load(std::memory_order_acquire);
    return !s.done.load() && !s.eof.load() && held < static_cast<int64_t>(kLowWaterS * s.rate);
}

// The loader's first step: every low ring that is not a loop start waiting
// for its turn, up to the low-water mark, one piece per ring per round so
// that the voices catch up together. True when it read anything.
bool fillLowRings(engine_context* e, float* buf) {
    bool worked = false;
    for (bool round = true; round;) {
        round = false;
        for (auto& v : e->voices) {
            if (v.state.load(std::memory_order_acquire) != 1 || v.clip) continue;
            for (int i = 0; i < ENGINE_SEGMENTS; ++i) {
                if (v.segment_state[i].load(std::memory_order_acquire) != 1 || !v.segments[i].decoder) continue;
                if (v.next_loop.load() == i || v.loop_segment.load() == i) continue;
                // Each piece read either advances the ring or ends it, so the rounds end.
                if (runningLow(v.segments[i]) && fillSegment(v, v.segments[i], buf)) round = worked = true;
            }
        }
    }
    return worked;
}

// How long (µs) the loader may sleep after a pass that found nothing to do:
// until the first ring that is being read has room for a piece, within the
// caps above; -1 when nothing can change without someone waking it.
int64_t loaderNapUs(engine_context* e) {
    int64_t us = -1;
    auto atMost = [&](int64_t v) { us = us < 0 ? v : std::min(us, v); };
    bool inUse = false;
    for (auto& v : e->voices) {
        const int st = v.state.load(std::memory_order_acquire);
        if (st == 0) continue;
        inUse = true;
        if (st == 2) {
            atMost(kBusyRetryMs * 1000);
            continue;
        }
        if (v.clip) continue;
        for (int i = 0; i < ENGINE_SEGMENTS; ++i) {
            if (v.segment_state[i].load(std::memory_order_acquire) != 1) continue;
            const engine_segment& s = v.segments[i];
            if (!s.decoder || s.done.load() || s.eof.load() || s.rate <= 0) continue;
            const int64_t space = ENGINE_SEGMENT_FRAMES - (s.written.load() - s.read.load(std::memory_order_acquire));
            const int64_t missing = std::max<int64_t>(1, kReadFrames - space);
            atMost(missing * 1000000 / s.rate);
        }
    }
    if (inUse) atMost(kInUseNapMs * 1000);
    if (!e->offline && e->running.load()) atMost(kWatchNapMs * 1000);
    return us;
}

bool workersIdle(engine_context* e) {
    if (!e->offline && !e->running.load() && !e->commands.empty()) return false;
    for (auto& v : e->voices)
        if (!voiceIdle(e, v)) return false;
    return true;
}

}  // namespace

void engine_segment_reset(engine_segment* s) {
    s->frames = nullptr;
    s->written.store(0);
    s->read.store(0);
    s->eof.store(0);
    s->seg_start_s = 0;
    s->rate = 0;
    s->clip_frames = nullptr;
    s->clip_count = 0;
    s->decoder = nullptr;
    std::memset(&s->resampler, 0, sizeof s->resampler);
    s->done.store(0);
    s->error.store(0);
}

void engine_segment_free(engine_voice* v, int index) {
    engine_segment& s = v->segments[index];
    if (s.decoder) engine_decoder_close(s.decoder);
    if (s.decoder || s.frames) engine_resampler_free(&s.resampler);
    std::free(s.frames);
    engine_segment_reset(&s);
    v->segment_state[index].store(0, std::memory_order_release);
}

int engine_segment_open(engine_context* e, engine_voice* v, int index, double start_s) {
    int rate = engineRate(e);
    engine_segment& s = v->segments[index];
    engine_segment_reset(&s);
    engine_decoder* d = nullptr;
    int rc = engine_decoder_open(v->path, 1, &d);
    if (rc != 0 || !d) {
        if (d) engine_decoder_close(d);
        return rc != 0 ? rc : ENGINE_CANNOT_DECODE;
    }
    float* ring = (float*)std::malloc(sizeof(float) * 2 * (size_t)ENGINE_SEGMENT_FRAMES);
    if (!ring) {
        engine_decoder_close(d);
        return ENGINE_NO_MEMORY;
    }
    int fileRate = engine_decoder_rate(d);
    rc = engine_resampler_init(&s.resampler, fileRate, rate);
    if (rc == 0) rc = engine_resampler_seek(&s.resampler, d, start_s * fileRate);
    if (rc != 0) {
        engine_resampler_free(&s.resampler);
        engine_decoder_close(d);
        std::free(ring);
        engine_segment_reset(&s);
        return rc;
    }
    s.frames = ring;
    s.decoder = d;
    s.rate = rate;
    s.seg_start_s = start_s;
    int64_t length = engine_decoder_length(d);
    if (length > 0 && fileRate > 0) v->duration_s.store((double)length / fileRate);
    v->opened_at_s[index].store(start_s);
    v->opened_rate[index].store(rate);
    v->segment_state[index].store(1, std::memory_order_release);
    return 0;
}

void engine_preparer_thread(engine_context* e) {
    nameThisThread("quorla-prepare", e->preparer_tid);
    for (;;) {
        // The quit is read after the count: a quit's wake that came between
        // them would otherwise be taken for work done, and the sleep below
        // would wait for a wake that never comes.
        const uint64_t seen = lookAtWakeCount(e, e->preparer_wake, ENGINE_WORKER_PREPARER);
        if (lookAtQuit(e, ENGINE_WORKER_PREPARER)) break;
        bool worked = false, looping = false;
        for (auto& v : e->voices) {
            v.busy.store(1);
            if (v.state.load(std::memory_order_acquire) == 1 && !v.clip) {
                worked |= prepareVoice(e, v);
                looping |= v.loop.load() && !v.open_failed.load();
            }
            v.busy.store(0);
        }
        if (worked) {
            e->loader_wake.wake();
        } else if (looping) {
            e->preparer_wake.sleepUntil(seen, WakeClock::now() + std::chrono::milliseconds(kLoopUpkeepMs));
        } else {
            e->preparer_wake.sleep(seen);
        }
    }
}

void engine_set_worker_seam(engine_worker_seam seam) { gWorkerSeam.store(seam); }

void engine_wake_workers(engine_context* e) {
    e->loader_wake.wake();
    e->preparer_wake.wake();
}

int engine_watchdog_step(engine_context* e, engine_watchdog* w, int64_t now_ms) {
    const int32_t count = e->render_count.load();
    const int started = e->output_started.load();
    // The stall is counted from the last callback, or from the moment the
    // server started the stream.
    if (!w->primed || count != w->count || started != w->started) {
        w->primed = 1;
        w->count = count;
        w->started = started;
        w->since_ms = now_ms;
        return 0;
    }
    if (!e->running.load() || e->output_lost.load()) {
        w->since_ms = now_ms;
        return 0;
    }
    if (now_ms - w->since_ms > (started ? kStallMs : kStallMs + kStartGraceMs)) {
        e->output_silent.store(1);
        e->output_lost.store(1);
        w->since_ms = now_ms;
        return 1;
    }
    return 0;
}

void engine_loader_thread(engine_context* e) {
    nameThisThread("quorla-loader", e->loader_tid);
    float buf[kReadFrames * 2];  // 64 KB on the loader's own stack
    engine_watchdog watchdog;
    for (;;) {
        // After the count, as in the preparer.
        const uint64_t seen = lookAtWakeCount(e, e->loader_wake, ENGINE_WORKER_LOADER);
        if (lookAtQuit(e, ENGINE_WORKER_LOADER)) break;
        handleCommandsWithoutDevice(e);
        bool worked = fillLowRings(e, buf), freed = false;
        for (auto& v : e->voices) {
            int st = v.state.load(std::memory_order_acquire);
            if (st == 2) {
                if (!v.busy.load()) {
                    engine_voice_free(&v);
                    worked = true;
                }
                continue;
            }
            if (st != 1) continue;
            for (int i = 0; i < ENGINE_SEGMENTS; ++i)
                if (v.segment_state[i].load(std::memory_order_acquire) == 1 && v.segments[i].decoder)
                    worked |= fillSegment(v, v.segments[i], buf);
            publish(v, v.next_pending, v.pending_segment);
            publish(v, v.next_loop, v.loop_segment);
            for (int i = 0; i < ENGINE_SEGMENTS; ++i)
                if (v.segment_state[i].load(std::memory_order_acquire) == 2) {
                    engine_segment_free(&v, i);
                    freed = true;
                }
        }
        if (!e->offline) engine_watchdog_step(e, &watchdog, nowMs());
        // A free segment index may be what a waiting load request needs.
        if (freed) e->preparer_wake.wake();
        if (worked) continue;
        const bool watching = !e->offline && e->running.load();
        const int64_t napUs = loaderNapUs(e);
        if (napUs < 0)
            e->loader_wake.sleep(seen);
        else
            e->loader_wake.sleepUntil(seen, WakeClock::now() + std::chrono::microseconds(napUs));
        // A device that started while we slept gets its whole 1500 ms from
        // our next look, not from the look before the sleep.
        if (!watching) watchdog.primed = 0;
    }
}

bool engine_wait_idle(engine_context* e, int timeout_ms) {
    if (!e) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Idle must hold on two looks in a row: a worker may sit between two
    // steps that each look finished on their own.
    int calm = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool idle = workersIdle(e);
        // Rendering offline consumes faster than the workers' deadlines assume.
        if (!idle) engine_wake_workers(e);
        calm = idle ? calm + 1 : 0;
        if (calm >= 2) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return false;
}
