// The engine's output device: the device list, opening and closing, the
// rate change that follows a new device, exclusive use, and the two device
// callbacks. The platform pieces sit in output_pulse.cpp, output_alsa.cpp
// and output_monitor.cpp.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine_internal.h"
#include "output.h"
#include "output_alsa.h"
#include "output_device.h"
#include "output_monitor.h"
#include "output_pulse.h"
#include "streaming.h"
#include "thread_priority.h"

void engine_data_callback(engine_context* e, float* out, uint32_t frames) {
    e->render_count.fetch_add(1);
    engine_render(e, out, frames);
}

void engine_notification_callback(engine_context* e, int notification) {
    if (notification != ENGINE_NOTIFY_STOPPED || e->stopping_on_purpose.load()) return;
    e->running = 0;
    e->output_lost = 1;
}

namespace {

// With open_lock held: stop and uninitialise the open device, on purpose.
void closeDevice(engine_context* e) {
    if (!e->device_open) return;
    e->stopping_on_purpose = 1;
    engine_output_device* d = e->device;
    if (d) {
        engine_pulse_stream_uninit(d->pulse);
        engine_alsa_stream_uninit(d->alsa);
        delete d;
    }
    e->device = nullptr;
    e->device_open = 0;
    {
        std::lock_guard g(e->state_lock);
        e->running = 0;
    }
    e->output_started = 0;
    e->stopping_on_purpose = 0;
}

void releaseExclusive(engine_context* e) {
    if (!e->exclusive_held) return;
    engine_exclusive_mode(e, e->exclusive_device, 0);
    e->exclusive_held = 0;
}

// With open_lock held: the close that every open begins with.
void closeAll(engine_context* e) {
    closeDevice(e);
    engine_device_monitor_watch(e->monitor, nullptr, nullptr);
    releaseExclusive(e);
}

int initDevice(engine_context* e, const engine_device_record& dev, engine_output_device** out) {
    auto* d = new (std::nothrow) engine_output_device;
    if (!d) return -3;
    int rc;
    if (e->exclusive_held)
        rc = engine_alsa_stream_init(e, nullptr, &d->alsa, &d->rate);
    else if (e->backend->server)
        rc = engine_pulse_stream_init(e, dev.id, &d->pulse, &d->rate);
    else
        rc = engine_alsa_stream_init(e, dev.id, &d->alsa, &d->rate);
    if (rc != 0) {
        delete d;
        return -3;
    }
    *out = d;
    return 0;
}

// A sound server starts a new stream when its sink first takes the data,
// which a sink with a long latency does only seconds later; it tells us. ALSA
// has nothing between our writing thread and the device.
int startDevice(engine_context* e, engine_output_device* d) {
    if (d->pulse) return engine_pulse_stream_start(d->pulse);
    e->output_started = 1;
    return engine_alsa_stream_start(d->alsa);
}

// File voices re-open where they are at the new rate; clips keep the rate
// they were loaded at.
void reloadFileVoices(engine_context* e) {
    for (engine_voice& v : e->voices) {
        if (v.state.load() != 1 || v.clip || !v.path) continue;
        v.seek_s.store(v.position_s.load());
        v.load_request.fetch_add(1);
    }
}

}  // namespace

int engine_output_backend_init(engine_context* e) {
    e->backend = engine_backend_create();
    if (!e->backend) return -1;
    e->context_ok = 1;
    e->monitor = engine_device_monitor_create(e->backend, &e->device_changes);
    return 0;
}

void engine_output_backend_shutdown(engine_context* e) {
    if (!e || e->offline) return;
    {
        std::lock_guard g(e->open_lock);
        closeAll(e);
    }
    engine_device_monitor_destroy(e->monitor);
    e->monitor = nullptr;
}

void engine_output_backend_free(engine_context* e) {
    if (!e) return;
    engine_backend_destroy(e->backend);
    e->backend = nullptr;
    e->context_ok = 0;
}

extern "C" {

int engine_refresh_devices(engine_context* e) {
    if (!e || !e->context_ok || !e->backend) return 0;
    // The server is asked without the list lock: a hung server holds this
    // call for as long as it hangs (up to libpulse's 30 s), and the lookups
    // of the last list must not wait for it. Only the copy is locked.
    engine_device_record fresh[64];
    // A server that is there but does not answer is not a machine without
    // one: its list is unknown, not ALSA's default device.
    const bool server = engine_backend_server(e->backend);
    const bool silent = !server && e->backend->no_answer.load();
    int n = server ? engine_pulse_list_sinks(e->backend, fresh, 64) : silent ? -1 : engine_alsa_list(fresh, 64);
    const int listed = n;
    if (n < 0) n = 0;
    std::lock_guard g(e->device_list_lock);
    std::copy(fresh, fresh + n, e->devices);
    e->device_count = n;
    return listed;
}

int engine_server_silent(engine_context* e) {
    return e && e->context_ok && e->backend && e->backend->no_answer.load() ? 1 : 0;
}

int engine_device_name(engine_context* e, int index, char* buf, int buf_len) {
    if (buf && buf_len > 0) buf[0] = 0;
    if (!e) return 0;
    std::lock_guard g(e->device_list_lock);
    if (index < 0 || index >= e->device_count) return 0;
    const char* name = e->devices[index].name;
    const int len = static_cast<int>(std::strlen(name));
    if (buf && buf_len > 0) {
        const int n = len < buf_len - 1 ? len : buf_len - 1;
        std::memcpy(buf, name, static_cast<size_t>(n));
        buf[n] = 0;
    }
    return len;
}

int engine_device_is_default(engine_context* e, int index) {
    if (!e) return 0;
    std::lock_guard g(e->device_list_lock);
    return index >= 0 && index < e->device_count && e->devices[index].is_default ? 1 : 0;
}

int engine_open_output(engine_context* e, const char* device_name, int exclusive) {
    if (!e || e->offline || !e->context_ok || !e->backend) return ENGINE_NOT_READY;
    std::lock_guard open(e->open_lock);
    closeAll(e);
    e->output_lost = 0;
    e->output_silent = 0;
    e->exclusive_ok = 0;
    e->exclusive_failed = 0;
    engine_refresh_devices(e);

    const bool named = device_name && *device_name;
    engine_device_record chosen{};
    {
        std::lock_guard g(e->device_list_lock);
        int pick = -1;
        for (int k = 0; k < e->device_count && pick < 0; ++k)
            if (named ? std::strcmp(e->devices[k].name, device_name) == 0 : e->devices[k].is_default) pick = k;
        // The name shown is the sink's description; the server's own sink
        // name is accepted as well, for callers that keep that.
        for (int k = 0; named && k < e->device_count && pick < 0; ++k)
            if (std::strcmp(e->devices[k].id, device_name) == 0) pick = k;
        if (pick < 0) return ENGINE_NO_DEVICE;
        chosen = e->devices[pick];
    }
    if (named && engine_device_still_unplugged(e->monitor, chosen.id)) return ENGINE_NO_DEVICE;
    std::snprintf(e->exclusive_device, sizeof e->exclusive_device, "%s", chosen.id);

    if (exclusive) {
        if (engine_exclusive_mode(e, chosen.id, 1)) {
            e->exclusive_held = 1;
            e->exclusive_ok = 1;
        } else {
            e->exclusive_failed = 1;
        }
    }
    engine_output_device* dev = nullptr;
    if (initDevice(e, chosen, &dev) != 0) {
        releaseExclusive(e);
        return ENGINE_DEVICE_FAILED;
    }
    e->device = dev;
    e->device_open = 1;
    {
        std::lock_guard g(e->device_name_lock);
        std::snprintf(e->device_name, sizeof e->device_name, "%s", chosen.name);
    }

    const int oldRate = e->sample_rate.load();
    engine_limiter_reset(&e->limiter, dev->rate);
    e->sample_rate = dev->rate;
    if (dev->rate != oldRate) reloadFileVoices(e);

    engine_device_monitor_watch(e->monitor, chosen.id, &e->output_lost);
    {
        std::lock_guard g(e->state_lock);
        e->running = 1;
    }
    // The loader now watches the callback, and reloads may be waiting.
    engine_wake_workers(e);
    engine_raise_worker_threads(e);
    if (startDevice(e, dev) == 0) return ENGINE_OK;

    closeAll(e);
    return ENGINE_DEVICE_FAILED;
}

void engine_close_output(engine_context* e) {
    if (!e || e->offline) return;
    std::lock_guard g(e->open_lock);
    closeAll(e);
}

}  // extern "C"
