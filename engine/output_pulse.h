// The sound-server side of the output layer (PulseAudio, or PipeWire's pulse
// server) through libpulse's threaded main loop.
#pragma once

#include <pulse/pulseaudio.h>
#include <stdint.h>
#include <sys/types.h>

#include <atomic>

#include "output_monitor.h"

struct engine_context;
struct engine_device_record;
struct engine_device_monitor;
struct engine_pulse_stream;
struct _snd_pcm;  // ALSA's snd_pcm_t

struct engine_backend {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;                 // null while no server is reachable
    std::atomic<int> server{0};                // 1 while ctx is ready
    // The server is there but gave up no answer: the last connection timed
    // out, or a request did. A ready connection clears it.
    std::atomic<int> no_answer{0};
    std::atomic<pid_t> loop_tid{0};            // the loop thread, which renders for the stream
    engine_device_monitor* monitor = nullptr;  // told when the server goes or comes back
    // Exclusive use: the sink's hardware device held open by us, with the sink
    // suspended so that the server lets go of it.
    _snd_pcm* exclusive_pcm = nullptr;
    char exclusive_sink[256] = {};
    int exclusive_suspended = 0;
};

// What the server says about one sink, read in one request.
struct engine_sink_facts {
    int found = 0;
    uint32_t index = PA_INVALID_INDEX;
    uint32_t card = PA_INVALID_INDEX;
    int rate = 0;
    char description[256] = {};
    char hw[64] = {};  // "hw:<card>,<device>" for a sink on an ALSA card, else empty
    engine_port_reading ports;
};

// Creates the loop and starts connecting to a server (never spawns one),
// without waiting for it. The backend is made even without a server: the
// ALSA default device is then the shared path.
engine_backend* engine_backend_create();
void engine_backend_destroy(engine_backend* b);
// 1 when a server answers, 0 when none does. Waits for a connection still
// being made, and reconnects when the last one was lost: never call it from
// the window's thread.
int engine_backend_server(engine_backend* b);

// The calls below wait for a connection still being made (never from the
// window's thread), but do not reconnect one that was lost.

// Up to max sinks into out, is_default from the server's default sink; -1 on
// failure.
int engine_pulse_list_sinks(engine_backend* b, engine_device_record* out, int max);
// 0 and the facts, or -1 when the server cannot be asked. Not found is
// facts->found == 0.
int engine_pulse_sink_facts(engine_backend* b, const char* sink, engine_sink_facts* facts);
engine_sink_facts engine_pulse_facts_of(const pa_sink_info* i);
// Suspends (1) or resumes (0) a sink; 0 on success.
int engine_pulse_suspend_sink(engine_backend* b, const char* sink, int suspend);

// One playback stream. Its callbacks run on the loop thread.
struct engine_pulse_stream {
    engine_context* e = nullptr;
    engine_backend* b = nullptr;
    pa_stream* s = nullptr;
    int rate = 0;
    char sink[256] = {};
    std::atomic<int32_t> underflows{0};
    int64_t last_request_ns = 0;  // loop thread only
    std::atomic<int64_t> longest_gap_ns{0};
    int requests = 0;  // the server's requests for data, counted to 2; loop thread only
};

// Playback stream on one sink at its own rate. Init makes the stream but
// sends nothing; start connects it and waits until it runs or fails.
int engine_pulse_stream_init(engine_context* e, const char* sink, engine_pulse_stream** out, int* rate);
int engine_pulse_stream_start(engine_pulse_stream* s);
void engine_pulse_stream_uninit(engine_pulse_stream* s);
// Times the server ran out of our data (the device-level dropout count).
int32_t engine_pulse_stream_underflows(const engine_pulse_stream* s);
// Longest time (µs) between two of the server's requests for data since the
// stream started: how long the loop thread was held off at worst.
int64_t engine_pulse_stream_longest_gap_us(const engine_pulse_stream* s);
