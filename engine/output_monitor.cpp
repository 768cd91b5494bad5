// The device watcher. The sound server tells us through its subscription
// when sinks come and go and when a sink or its card changes; the watched
// sink's active port then says whether the cable was pulled.
#include "output_monitor.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "output_pulse.h"

engine_port_reading engine_port_read(int has_port, const char* port_name, uint32_t type, int available) {
    engine_port_reading r;
    if (!has_port) return r;
    // Servers before port types, and some drivers, only name the speaker.
    const bool speaker = type == PA_DEVICE_PORT_TYPE_SPEAKER ||
        (type == PA_DEVICE_PORT_TYPE_UNKNOWN && port_name && strcasestr(port_name, "speaker"));
    r.source = speaker ? ENGINE_SOURCE_SPEAKER : ENGINE_SOURCE_OTHER;
    r.connected = available == PA_PORT_AVAILABLE_NO ? 0 : available == PA_PORT_AVAILABLE_YES ? 1 : -1;
    return r;
}

int engine_port_step(engine_port_memory* m, const engine_port_reading& r) {
    int out = 0;
    // Each of the two is looked at only when it changed, as a property
    // notification would report it; the jack comes first.
    if (r.connected != m->connected) {
        if (r.connected == 0 && m->data_source != ENGINE_SOURCE_SPEAKER)
            out |= ENGINE_PORT_LOST | ENGINE_PORT_UNPLUGGED;
        m->connected = r.connected;
    }
    if (r.source != m->data_source) {
        if (r.source == ENGINE_SOURCE_SPEAKER && m->data_source != ENGINE_SOURCE_NONE &&
            m->data_source != ENGINE_SOURCE_SPEAKER)
            out |= ENGINE_PORT_LOST | ENGINE_PORT_UNPLUGGED;
        m->data_source = r.source;
    }
    return out;
}

int engine_port_still_unplugged(const engine_port_reading& r) {
    return r.connected == 0 || r.source == ENGINE_SOURCE_SPEAKER;
}

namespace {
constexpr int kPendingQueries = 8;
}

struct engine_device_monitor {
    std::atomic<int32_t>* change_counter = nullptr;
    std::atomic<int>* lost_flag = nullptr;
    std::mutex lock;
    char watched_uid[256] = {};
    uint32_t watched_device = PA_INVALID_INDEX;  // sink index
    uint32_t watched_card = PA_INVALID_INDEX;
    engine_port_memory ports;
    int watching = 0;
    char unplugged_uid[256] = {};

    engine_backend* backend = nullptr;
    // Sink-info requests still out; touched only with the loop lock held.
    pa_operation* pending[kPendingQueries] = {};
};

namespace {

void raiseLost(engine_device_monitor* m) {
    if (m->lost_flag) m->lost_flag->store(1);
}

void countChange(engine_device_monitor* m) {
    if (m->change_counter) m->change_counter->fetch_add(1);
}

// Loop thread: a fresh look at the watched sink's ports.
void sinkLooked(pa_context*, const pa_sink_info* i, int eol, void* ud) {
    auto* m = static_cast<engine_device_monitor*>(ud);
    if (eol != 0 || !i) return;
    engine_sink_facts f = engine_pulse_facts_of(i);
    std::lock_guard g(m->lock);
    if (!m->watching || f.index != m->watched_device) return;
    m->watched_card = f.card;
    int d = engine_port_step(&m->ports, f.ports);
    if (d & ENGINE_PORT_LOST) raiseLost(m);
    if (d & ENGINE_PORT_UNPLUGGED) std::snprintf(m->unplugged_uid, sizeof m->unplugged_uid, "%s", m->watched_uid);
}

void lookAt(engine_device_monitor* m, uint32_t sink) {
    int slot = -1;
    for (int k = 0; k < kPendingQueries; ++k) {
        pa_operation*& op = m->pending[k];
        if (op && pa_operation_get_state(op) != PA_OPERATION_RUNNING) {
            pa_operation_unref(op);
            op = nullptr;
        }
        if (!op && slot < 0) slot = k;
    }
    // All slots busy means looks are already on their way; they see this change too.
    if (slot >= 0) m->pending[slot] = pa_context_get_sink_info_by_index(m->backend->ctx, sink, sinkLooked, m);
}

// Loop thread, with the loop lock held.
void onEvent(pa_context*, pa_subscription_event_type_t t, uint32_t idx, void* ud) {
    auto* m = static_cast<engine_device_monitor*>(ud);
    const unsigned facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned type = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    const bool listChange = (facility == PA_SUBSCRIPTION_EVENT_SINK && type != PA_SUBSCRIPTION_EVENT_CHANGE) ||
        facility == PA_SUBSCRIPTION_EVENT_SERVER;
    uint32_t look = PA_INVALID_INDEX;
    bool watchedChange = false;
    {
        std::lock_guard g(m->lock);
        if (listChange) {
            if (m->watching && facility == PA_SUBSCRIPTION_EVENT_SINK && type == PA_SUBSCRIPTION_EVENT_REMOVE &&
                idx == m->watched_device)
                raiseLost(m);
        } else if (m->watching && type == PA_SUBSCRIPTION_EVENT_CHANGE &&
                   ((facility == PA_SUBSCRIPTION_EVENT_SINK && idx == m->watched_device) ||
                    (facility == PA_SUBSCRIPTION_EVENT_CARD && idx == m->watched_card &&
                     m->watched_card != PA_INVALID_INDEX))) {
            // Port availability changes arrive on the card, port switches on the sink.
            watchedChange = true;
            look = m->watched_device;
        }
    }
    if (watchedChange) lookAt(m, look);
    if (listChange || watchedChange) countChange(m);
}

// With the loop lock held and a ready connection.
void subscribe(engine_device_monitor* m) {
    pa_context* c = m->backend->ctx;
    pa_context_set_subscribe_callback(c, onEvent, m);
    auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER |
                                                    PA_SUBSCRIPTION_MASK_CARD);
    if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr)) pa_operation_unref(op);
}

void dropPending(engine_device_monitor* m) {
    for (pa_operation*& op : m->pending) {
        if (!op) continue;
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
        pa_operation_unref(op);
        op = nullptr;
    }
}

}  // namespace

engine_device_monitor* engine_device_monitor_create(engine_backend* b, std::atomic<int32_t>* counter) {
    if (!b) return nullptr;
    auto* m = new (std::nothrow) engine_device_monitor;
    if (!m) return nullptr;
    m->change_counter = counter;
    m->backend = b;
    pa_threaded_mainloop_lock(b->loop);
    b->monitor = m;
    // Without a server now, the subscription is made when one answers.
    if (b->server && b->ctx) subscribe(m);
    pa_threaded_mainloop_unlock(b->loop);
    return m;
}

void engine_device_monitor_destroy(engine_device_monitor* m) {
    if (!m) return;
    engine_backend* b = m->backend;
    pa_threaded_mainloop_lock(b->loop);
    if (b->ctx) pa_context_set_subscribe_callback(b->ctx, nullptr, nullptr);
    dropPending(m);
    b->monitor = nullptr;
    pa_threaded_mainloop_unlock(b->loop);
    delete m;
}

void engine_device_monitor_server_lost(engine_device_monitor* m) {
    if (!m) return;
    {
        // The sink list can no longer be read: the watched sink counts as gone.
        std::lock_guard g(m->lock);
        if (m->watching) raiseLost(m);
    }
    dropPending(m);
    countChange(m);
}

void engine_device_monitor_server_back(engine_device_monitor* m) {
    if (!m) return;
    subscribe(m);
    countChange(m);
}

void engine_device_monitor_watch(engine_device_monitor* m, const char* uid, std::atomic<int>* lost_flag) {
    if (!m) return;
    {
        std::lock_guard g(m->lock);
        m->watched_device = PA_INVALID_INDEX;
        m->watched_card = PA_INVALID_INDEX;
        m->watching = 0;
        m->lost_flag = nullptr;
        m->watched_uid[0] = 0;
    }
    if (!uid || !*uid) return;
    engine_sink_facts f;
    if (engine_pulse_sink_facts(m->backend, uid, &f) != 0 || !f.found) return;
    std::lock_guard g(m->lock);
    std::snprintf(m->watched_uid, sizeof m->watched_uid, "%s", uid);
    m->watched_device = f.index;
    m->watched_card = f.card;
    m->ports.data_source = f.ports.source;
    m->ports.connected = f.ports.connected;
    m->lost_flag = lost_flag;
    m->watching = 1;
    if (std::strcmp(m->unplugged_uid, uid) == 0) m->unplugged_uid[0] = 0;
}

int engine_device_still_unplugged(engine_device_monitor* m, const char* uid) {
    if (!m || !uid) return 0;
    {
        std::lock_guard g(m->lock);
        if (!m->unplugged_uid[0] || std::strcmp(m->unplugged_uid, uid) != 0) return 0;
    }
    engine_sink_facts f;
    if (engine_pulse_sink_facts(m->backend, uid, &f) == 0 && f.found && engine_port_still_unplugged(f.ports)) return 1;
    std::lock_guard g(m->lock);
    if (std::strcmp(m->unplugged_uid, uid) == 0) m->unplugged_uid[0] = 0;
    return 0;
}
