// Engine creation, the offline variant, destruction, and the small direct
// reads and writes on the context (status, device name, master, duck, meters).
#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "engine_internal.h"
#include "streaming.h"

namespace {

// A failure to start threads is not reported: the engine then simply never
// loads files, which shows as voices that stay loading.
void startThreads(engine_context* e) {
    try {
        e->loader_thread = std::thread(engine_loader_thread, e);
    } catch (const std::system_error&) {
        e->threads_started = 0;
        return;
    }
    e->threads_started = 1;
    try {
        e->preparer_thread = std::thread(engine_preparer_thread, e);
        e->threads_started = 2;
    } catch (const std::system_error&) {
    }
}

void stopThreads(engine_context* e) {
    e->quit.store(1);
    engine_wake_workers(e);
    if (e->threads_started >= 2 && e->preparer_thread.joinable()) e->preparer_thread.join();
    if (e->threads_started >= 1 && e->loader_thread.joinable()) e->loader_thread.join();
    e->threads_started = 0;
}

engine_context* allocate() {
    // The mutexes are constructed with the record and cannot fail here.
    return new (std::nothrow) engine_context();
}

}  // namespace

extern "C" {

engine_context* engine_create(void) {
    engine_context* e = allocate();
    if (!e) return nullptr;
    if (engine_output_backend_init(e) != 0) {
        engine_output_backend_free(e);
        delete e;
        return nullptr;
    }
    e->sample_rate.store(48000);
    engine_limiter_reset(&e->limiter, 48000);
    startThreads(e);
    return e;
}

engine_context* engine_create_offline(uint32_t rate) {
    if (rate == 0 || rate > 1000000) return nullptr;
    engine_context* e = allocate();
    if (!e) return nullptr;
    e->offline = 1;
    e->sample_rate.store((int32_t)rate);
    e->running.store(1);
    e->output_started.store(1);
    engine_limiter_reset(&e->limiter, (int)rate);
    startThreads(e);
    return e;
}

void engine_destroy(engine_context* e) {
    if (!e) return;
    // Closes the device on purpose (so its stop is not taken for a loss),
    // stops watching, releases exclusive use, destroys the monitor.
    if (!e->offline) engine_output_backend_shutdown(e);
    stopThreads(e);
    // Voices still playing are freed without waiting for their fades.
    for (auto& v : e->voices)
        if (v.state.load() != 0) engine_voice_free(&v);
    if (!e->offline) engine_output_backend_free(e);
    delete e;
}

void engine_render_offline(engine_context* e, float* out, uint32_t frames) {
    if (!e || !out || !e->offline) return;
    engine_render(e, out, frames);
}

void engine_get_status(engine_context* e, engine_status* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    if (!e) return;
    out->state = e->output_lost.load() ? 2 : e->running.load() ? 1 : 0;
    out->exclusive_granted = e->exclusive_ok.load();
    out->exclusive_refused = e->exclusive_failed.load();
    out->sample_rate = e->sample_rate.load();
    out->device_changes = e->device_changes.load();
    out->underruns = e->underruns.load();
}

int engine_output_lost_reason(engine_context* e) {
    if (!e || !e->output_lost.load()) return ENGINE_LOST_NONE;
    return e->output_silent.load() ? ENGINE_LOST_SILENT : ENGINE_LOST_DEVICE;
}

int engine_current_device_name(engine_context* e, char* buf, int buf_len) {
    if (buf && buf_len > 0) buf[0] = 0;
    if (!e) return 0;
    // A background open may rewrite the name while the tick reads it.
    std::lock_guard<std::mutex> lock(e->device_name_lock);
    int len = (int)strnlen(e->device_name, sizeof e->device_name);
    if (buf && buf_len > 0) {
        int n = std::min(len, buf_len - 1);
        std::memcpy(buf, e->device_name, (size_t)n);
        buf[n] = 0;
    }
    return len;
}

void engine_set_master_db(engine_context* e, double db) {
    // The comparisons are false for NaN as well.
    if (!(db >= ENGINE_MASTER_DB_MIN && db <= ENGINE_MASTER_DB_MAX)) return;
    if (e) e->master_db.store(db, std::memory_order_relaxed);
}

void engine_set_duck(engine_context* e, int on) {
    if (e) e->duck_on.store(on ? 1 : 0, std::memory_order_relaxed);
}

void engine_read_peaks(engine_context* e, float* left, float* right) {
    float l = 0, r = 0;
    if (e) {
        l = e->meter_l.load();
        r = e->meter_r.load();
        e->meter_reset.store(1);
    }
    if (left) *left = l;
    if (right) *right = r;
}

}  // extern "C"
