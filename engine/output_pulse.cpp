// libpulse: the connection to the sound server, its sink list and one
// playback stream. Serves PulseAudio and PipeWire's pulse server alike.
#include "output_pulse.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine_internal.h"
#include "output_device.h"
#include "thread_priority.h"

namespace {

constexpr const char* kClientName = "QuorlaPlayer";
// Periods of 20 ms, two of them queued: stability over latency, as a live
// show wants.
constexpr int kPeriodMs = 20;
constexpr int kPeriods = 2;

void copyText(char* dst, size_t cap, const char* src) {
    if (!src) src = "";
    std::snprintf(dst, cap, "%s", src);
}

// Waits for an operation with the loop lock held; callbacks signal the loop,
// and a dying connection cancels the operation, so this cannot hang.
bool finish(engine_backend* b, pa_operation* op) {
    if (!op) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(b->loop);
    bool ok = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return ok;
}

// Loop thread, with the loop lock held. A connection that comes up, the
// first or a later one, brings the device watch with it.
void contextState(pa_context* c, void* ud) {
    auto* b = static_cast<engine_backend*>(ud);
    switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            b->no_answer = 0;
            b->server = 1;
            engine_device_monitor_server_back(b->monitor);
            break;
        case PA_CONTEXT_FAILED:
            // A server stopped where it is takes the connection and never
            // answers it: libpulse gives up with a timeout. Any other failure
            // is a server gone, or none there.
            b->no_answer = pa_context_errno(c) == PA_ERR_TIMEOUT ? 1 : 0;
            [[fallthrough]];
        case PA_CONTEXT_TERMINATED:
            if (b->server.exchange(0)) engine_device_monitor_server_lost(b->monitor);
            break;
        default:
            break;
    }
    pa_threaded_mainloop_signal(b->loop, 0);
}

// The loop thread renders for the device; its priority is raised at
// output open, from the opening thread, by its id.
void noteLoopThread(pa_threaded_mainloop*, void* ud) { static_cast<engine_backend*>(ud)->loop_tid.store(gettid()); }

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);  // vDSO: no system call
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// With the loop lock held: drop a dead connection and start a new one,
// without waiting for it. A connection still being made is kept: the server
// may only be slow to answer.
void startConnectLocked(engine_backend* b) {
    if (b->ctx) {
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(b->ctx))) return;
        pa_context_set_state_callback(b->ctx, nullptr, nullptr);
        pa_context_disconnect(b->ctx);
        pa_context_unref(b->ctx);
        b->ctx = nullptr;
        b->server = 0;
    }
    b->ctx = pa_context_new(pa_threaded_mainloop_get_api(b->loop), kClientName);
    if (!b->ctx) return;
    pa_context_set_state_callback(b->ctx, contextState, b);
    // A refusal here leaves the context unconnected or failed: the next
    // caller that needs the server tries again.
    pa_context_connect(b->ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

// With the loop lock held: waits while a connection is being made, until it
// is ready or has failed. A hung server holds this until libpulse gives up
// on it (30 s).
void awaitConnectionLocked(engine_backend* b) {
    while (b->ctx) {
        pa_context_state_t st = pa_context_get_state(b->ctx);
        if (st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st)) break;
        pa_threaded_mainloop_wait(b->loop);
    }
}

// With the loop lock held: a ready connection, or the server found missing.
void connectLocked(engine_backend* b) {
    startConnectLocked(b);
    awaitConnectionLocked(b);
}

struct SinkList {
    engine_backend* b;
    engine_device_record* out;
    int max;
    int n = 0;
    int failed = 0;
    char def[256] = {};
};

void serverInfo(pa_context*, const pa_server_info* i, void* ud) {
    auto* l = static_cast<SinkList*>(ud);
    if (i) copyText(l->def, sizeof l->def, i->default_sink_name);
    pa_threaded_mainloop_signal(l->b->loop, 0);
}

void sinkListed(pa_context*, const pa_sink_info* i, int eol, void* ud) {
    auto* l = static_cast<SinkList*>(ud);
    if (eol < 0) l->failed = 1;
    if (eol == 0 && i && l->n < l->max) {
        engine_device_record& r = l->out[l->n++];
        copyText(r.id, sizeof r.id, i->name);
        copyText(r.name, sizeof r.name, i->description && *i->description ? i->description : i->name);
        r.is_default = 0;
    }
    pa_threaded_mainloop_signal(l->b->loop, 0);
}

struct FactsQuery {
    engine_backend* b;
    engine_sink_facts* f;
    int failed = 0;
};

void sinkFacts(pa_context* c, const pa_sink_info* i, int eol, void* ud) {
    auto* q = static_cast<FactsQuery*>(ud);
    // Asking for a sink that is not there ends the list with an error.
    if (eol < 0 && pa_context_errno(c) != PA_ERR_NOENTITY) q->failed = 1;
    if (eol == 0 && i) *q->f = engine_pulse_facts_of(i);
    pa_threaded_mainloop_signal(q->b->loop, 0);
}

void opDone(pa_context*, int success, void* ud) {
    auto* r = static_cast<std::pair<engine_backend*, int>*>(ud);
    r->second = success;
    pa_threaded_mainloop_signal(r->first->loop, 0);
}

}  // namespace

engine_backend* engine_backend_create() {
    auto* b = new (std::nothrow) engine_backend;
    if (!b) return nullptr;
    b->loop = pa_threaded_mainloop_new();
    if (!b->loop) {
        delete b;
        return nullptr;
    }
    pa_threaded_mainloop_set_name(b->loop, "quorla-output");
    if (pa_threaded_mainloop_start(b->loop) < 0) {
        pa_threaded_mainloop_free(b->loop);
        delete b;
        return nullptr;
    }
    pa_threaded_mainloop_lock(b->loop);
    // Scheduling this adds a defer event to the loop the worker is already
    // iterating: only safe under the loop's lock.
    pa_threaded_mainloop_once_unlocked(b->loop, noteLoopThread, b);
    // Only started: the program's start must not wait on a server that is
    // slow or hung. The first caller that needs the server waits for it.
    startConnectLocked(b);
    pa_threaded_mainloop_unlock(b->loop);
    return b;
}

void engine_backend_destroy(engine_backend* b) {
    if (!b) return;
    pa_threaded_mainloop_lock(b->loop);
    if (b->ctx) {
        pa_context_set_state_callback(b->ctx, nullptr, nullptr);
        pa_context_set_subscribe_callback(b->ctx, nullptr, nullptr);
        pa_context_disconnect(b->ctx);
        pa_context_unref(b->ctx);
        b->ctx = nullptr;
    }
    pa_threaded_mainloop_unlock(b->loop);
    pa_threaded_mainloop_stop(b->loop);
    pa_threaded_mainloop_free(b->loop);
    delete b;
}

int engine_backend_server(engine_backend* b) {
    if (!b) return 0;
    pa_threaded_mainloop_lock(b->loop);
    connectLocked(b);
    int ok = b->server.load();
    pa_threaded_mainloop_unlock(b->loop);
    return ok;
}

int engine_pulse_list_sinks(engine_backend* b, engine_device_record* out, int max) {
    if (!b) return -1;
    SinkList l{b, out, max};
    pa_threaded_mainloop_lock(b->loop);
    awaitConnectionLocked(b);
    bool ok = b->server && finish(b, pa_context_get_server_info(b->ctx, serverInfo, &l)) &&
        finish(b, pa_context_get_sink_info_list(b->ctx, sinkListed, &l)) && !l.failed;
    if (ok) b->no_answer = 0;
    else if (b->server) b->no_answer = 1;
    pa_threaded_mainloop_unlock(b->loop);
    if (!ok) return -1;
    for (int k = 0; k < l.n; ++k) out[k].is_default = l.def[0] && std::strcmp(out[k].id, l.def) == 0;
    return l.n;
}

engine_sink_facts engine_pulse_facts_of(const pa_sink_info* i) {
    engine_sink_facts f;
    f.found = 1;
    f.index = i->index;
    f.card = i->card;
    f.rate = static_cast<int>(i->sample_spec.rate);
    copyText(f.description, sizeof f.description, i->description);
    const char* api = pa_proplist_gets(i->proplist, "device.api");
    const char* card = pa_proplist_gets(i->proplist, "alsa.card");
    const char* dev = pa_proplist_gets(i->proplist, "alsa.device");
    if (api && std::strcmp(api, "alsa") == 0 && card && dev) std::snprintf(f.hw, sizeof f.hw, "hw:%s,%s", card, dev);
    const pa_sink_port_info* p = i->active_port;
    f.ports = engine_port_read(p != nullptr, p ? p->name : nullptr, p ? p->type : 0, p ? p->available : 0);
    return f;
}

int engine_pulse_sink_facts(engine_backend* b, const char* sink, engine_sink_facts* facts) {
    *facts = engine_sink_facts{};
    if (!b || !sink || !*sink) return -1;
    FactsQuery q{b, facts};
    pa_threaded_mainloop_lock(b->loop);
    awaitConnectionLocked(b);
    bool ok = b->server && b->ctx;
    if (ok) finish(b, pa_context_get_sink_info_by_name(b->ctx, sink, sinkFacts, &q));
    ok = ok && !q.failed;
    pa_threaded_mainloop_unlock(b->loop);
    return ok ? 0 : -1;
}

int engine_pulse_suspend_sink(engine_backend* b, const char* sink, int suspend) {
    if (!b) return -1;
    std::pair<engine_backend*, int> r{b, 0};
    pa_threaded_mainloop_lock(b->loop);
    awaitConnectionLocked(b);
    if (b->server) finish(b, pa_context_suspend_sink_by_name(b->ctx, sink, suspend, opDone, &r));
    pa_threaded_mainloop_unlock(b->loop);
    return r.second ? 0 : -1;
}

// ---- playback stream ----

namespace {

// The server's thread asks for data: render straight into the server's own
// buffer. No allocation or lock here beyond what libpulse's two calls need.
void streamWrite(pa_stream* s, size_t nbytes, void* ud) {
    auto* ps = static_cast<engine_pulse_stream*>(ud);
    const int64_t now = monotonicNs();
    if (ps->last_request_ns && now - ps->last_request_ns > ps->longest_gap_ns.load(std::memory_order_relaxed))
        ps->longest_gap_ns.store(now - ps->last_request_ns, std::memory_order_relaxed);
    ps->last_request_ns = now;
    // The first request fills the queue before the server plays anything;
    // it asks again only once its sink has taken data. That second request
    // starts the stream for the watchdog as the server's "started" would: a
    // server that never sends it must not leave later stalls unseen for
    // the start grace. An atomic store, once.
    if (ps->requests < 2 && ++ps->requests == 2) ps->e->output_started.store(1, std::memory_order_relaxed);
    constexpr size_t frameBytes = 2 * sizeof(float);
    while (nbytes >= frameBytes) {
        void* data = nullptr;
        size_t size = nbytes;
        if (pa_stream_begin_write(s, &data, &size) < 0 || !data) return;
        size -= size % frameBytes;
        if (size == 0) {
            pa_stream_cancel_write(s);
            return;
        }
        engine_data_callback(ps->e, static_cast<float*>(data), static_cast<uint32_t>(size / frameBytes));
        if (pa_stream_write(s, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        nbytes -= std::min(size, nbytes);
    }
}

// The sink took our first data: from now on a silent server is a stalled
// output. Also after each underflow, which changes nothing here.
void streamStarted(pa_stream*, void* ud) {
    static_cast<engine_pulse_stream*>(ud)->e->output_started.store(1);
}

void streamUnderflow(pa_stream*, void* ud) {
    static_cast<engine_pulse_stream*>(ud)->underflows.fetch_add(1, std::memory_order_relaxed);
}

// A stream that fails or ends without us asking is the device stopping: with
// DONT_MOVE this is what the server does when our sink goes away.
void streamState(pa_stream* s, void* ud) {
    auto* ps = static_cast<engine_pulse_stream*>(ud);
    pa_stream_state_t st = pa_stream_get_state(s);
    if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED)
        engine_notification_callback(ps->e, ENGINE_NOTIFY_STOPPED);
    pa_threaded_mainloop_signal(ps->b->loop, 0);
}

}  // namespace

int engine_pulse_stream_init(engine_context* e, const char* sink, engine_pulse_stream** out, int* rate) {
    *out = nullptr;
    engine_backend* b = e->backend;
    engine_sink_facts f;
    if (engine_pulse_sink_facts(b, sink, &f) != 0 || !f.found || f.rate <= 0 || f.rate > 384000) return -3;
    auto* ps = new (std::nothrow) engine_pulse_stream;
    if (!ps) return -3;
    ps->e = e;
    ps->b = b;
    ps->rate = f.rate;
    copyText(ps->sink, sizeof ps->sink, sink);
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(f.rate), 2};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    pa_threaded_mainloop_lock(b->loop);
    if (b->server) ps->s = pa_stream_new(b->ctx, kClientName, &spec, &map);
    if (ps->s) {
        pa_stream_set_state_callback(ps->s, streamState, ps);
        pa_stream_set_write_callback(ps->s, streamWrite, ps);
        pa_stream_set_underflow_callback(ps->s, streamUnderflow, ps);
        pa_stream_set_started_callback(ps->s, streamStarted, ps);
    }
    pa_threaded_mainloop_unlock(b->loop);
    if (!ps->s) {
        delete ps;
        return -3;
    }
    *out = ps;
    *rate = f.rate;
    return 0;
}

int engine_pulse_stream_start(engine_pulse_stream* ps) {
    engine_backend* b = ps->b;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(ps->rate), 2};
    const auto period = static_cast<uint32_t>(pa_usec_to_bytes(kPeriodMs * PA_USEC_PER_MSEC, &spec));
    // With ADJUST_LATENCY the server gives the sink (tlength - 2 minreq) / 2
    // of buffer. Asked for as two 20 ms periods topped up 10 ms at a time,
    // the sink keeps one period and two wait in the queue. Asking tlength =
    // 2 minreq instead would drive the sink to its 0.5 ms minimum and keep
    // the server busy waking up for it.
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.minreq = period / 2 / 8 * 8;  // whole frames
    attr.tlength = period * kPeriods + 2 * attr.minreq;
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    // DONT_MOVE: when our sink goes, the server must fail the stream, never
    // carry the show on to another output such as the built-in speaker.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    engine_thread_make_realtime(b->loop_tid.load());
    pa_threaded_mainloop_lock(b->loop);
    int rc = -3;
    if (b->server && pa_stream_connect_playback(ps->s, ps->sink, &attr, flags, nullptr, nullptr) == 0) {
        for (;;) {
            pa_stream_state_t st = pa_stream_get_state(ps->s);
            if (st == PA_STREAM_READY) {
                rc = 0;
                break;
            }
            if (!PA_STREAM_IS_GOOD(st)) break;
            pa_threaded_mainloop_wait(b->loop);
        }
    }
    pa_threaded_mainloop_unlock(b->loop);
    return rc;
}

void engine_pulse_stream_uninit(engine_pulse_stream* ps) {
    if (!ps) return;
    engine_backend* b = ps->b;
    pa_threaded_mainloop_lock(b->loop);
    if (ps->s) {
        // Callbacks off first: after this nothing of ours runs on the loop
        // thread for this stream, so it can be freed at once.
        pa_stream_set_state_callback(ps->s, nullptr, nullptr);
        pa_stream_set_write_callback(ps->s, nullptr, nullptr);
        pa_stream_set_underflow_callback(ps->s, nullptr, nullptr);
        pa_stream_set_started_callback(ps->s, nullptr, nullptr);
        if (pa_stream_get_state(ps->s) != PA_STREAM_UNCONNECTED) pa_stream_disconnect(ps->s);
        pa_stream_unref(ps->s);
    }
    pa_threaded_mainloop_unlock(b->loop);
    delete ps;
}

int32_t engine_pulse_stream_underflows(const engine_pulse_stream* ps) {
    return ps ? ps->underflows.load(std::memory_order_relaxed) : 0;
}

int64_t engine_pulse_stream_longest_gap_us(const engine_pulse_stream* ps) {
    return ps ? ps->longest_gap_ns.load(std::memory_order_relaxed) / 1000 : 0;
}
