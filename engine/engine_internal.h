// The engine context record: allocated once, zeroed, lives until
// engine_destroy. Private to engine/; the application only holds the pointer.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "engine.h"
#include "mixer.h"
#include "output.h"
#include "spsc_ring.h"
#include "voice.h"
#include "voices.h"
#include "worker_wake.h"

struct engine_backend;         // sound-server connection (output layer)
struct engine_output_device;   // one open playback stream (output layer)
struct engine_device_monitor;  // device watcher (output layer)

struct engine_context {
    // Output layer (device side). Fields written on background queues and
    // read by other threads are atomic.
    engine_backend* backend = nullptr;
    int context_ok = 0;
    engine_output_device* device = nullptr;
    std::atomic<int> device_open{0};
    int offline = 0;
    std::atomic<int32_t> sample_rate{48000};
    std::atomic<int> running{0};
    // The server has started playing the open stream (its first data was
    // taken: it said so, or asked for more); until then a silent callback is
    // the server's wait, not a stall.
    std::atomic<int> output_started{0};
    std::atomic<int> output_lost{0};
    // Set with output_lost when it was the callback that fell silent (the
    // server stopped answering), not the device going away; reset by the
    // next open.
    std::atomic<int> output_silent{0};
    std::atomic<int> stopping_on_purpose{0};
    std::atomic<int> exclusive_ok{0};
    std::atomic<int> exclusive_failed{0};
    std::atomic<int32_t> underruns{0};
    std::atomic<int32_t> device_changes{0};
    std::mutex device_name_lock;  // the name is rewritten by a background open while the UI reads it
    char device_name[256] = {};
    std::mutex device_list_lock;
    engine_device_record devices[64] = {};
    int device_count = 0;
    engine_device_monitor* monitor = nullptr;
    std::atomic<int> exclusive_held{0};
    char exclusive_device[256] = {};

    // Command ring: producers serialise on command_lock, the one consumer
    // (mixer, or the loader while no device runs) takes no lock.
    std::mutex command_lock;
    engine_spsc_ring<engine_command, ENGINE_RING_SIZE> commands;

    std::mutex state_lock;
    std::mutex open_lock;
    std::atomic<int32_t> render_count{0};

    engine_voice voices[ENGINE_MAX_VOICES];

    std::atomic<int> quit{0};
    std::thread loader_thread, preparer_thread;
    int threads_started = 0;
    // Kernel thread ids, written by each worker as it starts, read when the
    // output opens to raise their priority (once: workers_raised).
    std::atomic<pid_t> loader_tid{0}, preparer_tid{0};
    std::atomic<int> workers_raised{0};
    engine_worker_wake loader_wake, preparer_wake;

    // Master, ducking (written directly by the application, read by the mixer).
    std::atomic<double> master_db{0.0};
    std::atomic<int> duck_on{0};
    double duck_db_now = 0.0;
    float master_gain_now = 1.0f;
    float duck_gain_now = 1.0f;

    engine_limiter limiter;
    float main_bus[256 * 2] = {};
    float fx_bus[256 * 2] = {};
    double peak_l = 0, peak_r = 0;
    std::atomic<float> meter_l{0}, meter_r{0};
    std::atomic<int> meter_reset{0};
};
