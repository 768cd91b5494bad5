// The worker threads that keep files off the real-time thread: the preparer
// opens and seeks, the loader fills segment rings, publishes them, frees what
// is no longer used, stands in for the mixer's command handling while no
// device runs, and watches the device callback for stalls.
#pragma once

#include <stdint.h>

struct engine_context;
struct engine_voice;
struct engine_segment;

// Opens the voice's file into segment `index` at `start_s` seconds of the file,
// resampled to the engine rate: 0, or the decoder's/resampler's code, or -8.
int engine_segment_open(engine_context* e, engine_voice* v, int index, double start_s);
// Closes and frees one segment and marks it empty (loader thread, or the voice free).
void engine_segment_free(engine_voice* v, int index);
void engine_segment_reset(engine_segment* s);

// The thread bodies. Each sleeps when a pass finds nothing to do: the
// preparer until woken (or, while a loop plays, for the loop upkeep's beat),
// the loader until a ring has room for a piece, a few tens of ms while voices
// are in use, or the watchdog's beat while the device runs.
void engine_preparer_thread(engine_context* e);
void engine_loader_thread(engine_context* e);
// From any thread but the real-time one, after handing the workers something
// to do: a load request, a loop or play-range change, a command pushed while
// no device runs, the device starting, quit.
void engine_wake_workers(engine_context* e);

// Tests only: a function each worker calls on every pass right after each of
// its two looks, at its wake count and at the quit, with
// ENGINE_WORKER_LOADER or ENGINE_WORKER_PREPARER and the look just made, so
// that a test can make a destroy land between the two whichever comes
// first. Null, as it starts: nothing is called.
enum { ENGINE_WORKER_LOADER = 0, ENGINE_WORKER_PREPARER = 1 };
enum { ENGINE_LOOK_WAKE_COUNT = 0, ENGINE_LOOK_QUIT = 1 };
typedef void (*engine_worker_seam)(engine_context* e, int worker, int look);
void engine_set_worker_seam(engine_worker_seam seam);

// Output-callback watchdog: one pass with the time in ms of a monotonic clock.
// Sets output_lost, and output_silent for its cause, after 1500 ms without a
// device callback while running (counted from the server's start of the
// stream at the earliest; a stream not started gets 2500 ms more); returns 1
// on the pass that set it.
struct engine_watchdog {
    int32_t count = 0;
    int64_t since_ms = 0;
    int started = 0;
    int primed = 0;
};
int engine_watchdog_step(engine_context* e, engine_watchdog* w, int64_t now_ms);

// True once the worker threads have nothing left to do for the voices in use
// (every load handled and published, every ring full or at its end, loop
// segments ready, released slots freed, and without a device the command ring
// drained); false after timeout_ms. For tests and benchmarks: the offline
// engine renders silence where the loader lags, and this lets them render only
// what is buffered. The real-time path never calls it.
bool engine_wait_idle(engine_context* e, int timeout_ms);
