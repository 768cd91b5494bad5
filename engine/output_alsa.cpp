// ALSA through libasound: exclusive use of a sink's hardware device, and the
// playback thread that feeds a PCM when the sound server is not in the path.
#include "output_alsa.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>

#include "engine_internal.h"
#include "output_device.h"
#include "output_pulse.h"
#include "thread_priority.h"

namespace {
constexpr unsigned kPeriodUs = 20000;
constexpr unsigned kPeriods = 2;
constexpr unsigned kFallbackRate = 48000;  // a hardware device has no "current" rate to keep

// Distinct ALSA errors said in a run; past that many, nothing more is said.
constexpr size_t kMaxDistinctErrors = 256;

// Set on the playback thread: it may not lock, allocate or write to a file.
thread_local bool tRealTime = false;

// alsa-lib writes each of its errors to standard error itself, several
// lines per failed open. With no card and no sound server the device is
// tried again a few times a second, and the same lines would pour out for
// the whole run: each distinct one is said once instead. Runs on the thread
// that called into alsa-lib (the device jobs).
void alsaError(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    if (tRealTime) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
    va_end(args);
    // Worded as alsa-lib words its own, so that it reads as it always has.
    std::string said = std::string("ALSA lib ") + (file ? file : "") + ":" + std::to_string(line) + ":(" +
                       (function ? function : "") + ") " + text;
    if (err) said += std::string(": ") + snd_strerror(err);
    static std::mutex lock;
    static std::set<std::string> saidBefore;
    std::lock_guard<std::mutex> guard(lock);
    if (saidBefore.size() >= kMaxDistinctErrors || !saidBefore.insert(said).second) return;
    std::fprintf(stderr, "%s\n", said.c_str());
}

// Before the first call into alsa-lib.
void routeAlsaErrors() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(alsaError); });
}
}  // namespace

int engine_alsa_list(engine_device_record* out, int max) {
    if (max < 1) return 0;
    engine_device_record& r = out[0];
    std::snprintf(r.id, sizeof r.id, "default");
    std::snprintf(r.name, sizeof r.name, "default");
    r.is_default = 1;
    return 1;
}

int engine_exclusive_mode(engine_context* e, const char* uid, int take) {
    routeAlsaErrors();
    engine_backend* b = e ? e->backend : nullptr;
    if (!b || !uid || !*uid) return 0;
    const bool ours = b->exclusive_pcm && std::strcmp(b->exclusive_sink, uid) == 0;
    if (!take) {
        if (!ours) return 1;  // nothing of ours to release
        snd_pcm_close(b->exclusive_pcm);
        b->exclusive_pcm = nullptr;
        if (b->exclusive_suspended) engine_pulse_suspend_sink(b, b->exclusive_sink, 0);
        b->exclusive_suspended = 0;
        b->exclusive_sink[0] = 0;
        return 1;
    }
    if (ours) return 1;
    if (b->exclusive_pcm) return 0;

    // The sink's hardware device; a sink with none (network, virtual,
    // Bluetooth) cannot be held.
    char hw[64] = {};
    const bool server = b->server.load() != 0;
    if (server) {
        engine_sink_facts f;
        if (engine_pulse_sink_facts(b, uid, &f) != 0 || !f.found || !f.hw[0]) return 0;
        std::snprintf(hw, sizeof hw, "%s", f.hw);
    } else if (std::strncmp(uid, "hw:", 3) == 0) {
        std::snprintf(hw, sizeof hw, "%s", uid);
    } else {
        return 0;
    }
    // The server lets go of a suspended sink's device; another program that
    // holds the device directly keeps it, and the open below is refused.
    const int suspended = server && engine_pulse_suspend_sink(b, uid, 1) == 0;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, hw, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        if (suspended) engine_pulse_suspend_sink(b, uid, 0);
        return 0;
    }
    snd_pcm_nonblock(pcm, 0);
    b->exclusive_pcm = pcm;
    b->exclusive_suspended = suspended;
    std::snprintf(b->exclusive_sink, sizeof b->exclusive_sink, "%s", uid);
    return 1;
}

struct engine_alsa_stream {
    engine_context* e = nullptr;
    snd_pcm_t* pcm = nullptr;
    int owns = 0;  // 0: the held exclusive device, closed by its release
    unsigned rate = 0;
    snd_pcm_format_t format = SND_PCM_FORMAT_FLOAT_LE;
    snd_pcm_uframes_t period = 0;
    float* mix = nullptr;
    unsigned char* wire = nullptr;  // the mix in the device's own sample format
    std::thread thread;
    std::atomic<int> stop{0};
    std::atomic<int32_t> underflows{0};
};

namespace {

int configure(engine_alsa_stream* s) {
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(s->pcm, hw) < 0) return -1;
    if (snd_pcm_hw_params_set_access(s->pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return -1;
    const snd_pcm_format_t formats[] = {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE};
    bool haveFormat = false;
    for (snd_pcm_format_t f : formats) {
        if (snd_pcm_hw_params_test_format(s->pcm, hw, f) == 0 && snd_pcm_hw_params_set_format(s->pcm, hw, f) == 0) {
            s->format = f;
            haveFormat = true;
            break;
        }
    }
    if (!haveFormat) return -1;
    if (snd_pcm_hw_params_set_channels(s->pcm, hw, 2) < 0) return -1;
    unsigned rate = kFallbackRate;
    if (snd_pcm_hw_params_set_rate_near(s->pcm, hw, &rate, nullptr) < 0) return -1;
    unsigned periodUs = kPeriodUs, periods = kPeriods;
    snd_pcm_hw_params_set_period_time_near(s->pcm, hw, &periodUs, nullptr);
    snd_pcm_hw_params_set_periods_near(s->pcm, hw, &periods, nullptr);
    if (snd_pcm_hw_params(s->pcm, hw) < 0) return -1;
    snd_pcm_uframes_t period = 0, buffer = 0;
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    if (period == 0 || rate == 0) return -1;
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(s->pcm, sw) == 0) {
        // Start once the whole buffer is full, so the first period never runs dry.
        snd_pcm_sw_params_set_start_threshold(s->pcm, sw, buffer);
        snd_pcm_sw_params(s->pcm, sw);
    }
    s->rate = rate;
    s->period = period;
    return 0;
}

void convert(engine_alsa_stream* s) {
    const size_t n = s->period * 2;
    if (s->format == SND_PCM_FORMAT_S32_LE) {
        auto* o = reinterpret_cast<int32_t*>(s->wire);
        for (size_t k = 0; k < n; ++k) o[k] = static_cast<int32_t>(std::clamp(s->mix[k], -1.0f, 1.0f) * 2147483392.0f);
    } else if (s->format == SND_PCM_FORMAT_S16_LE) {
        auto* o = reinterpret_cast<int16_t*>(s->wire);
        for (size_t k = 0; k < n; ++k) o[k] = static_cast<int16_t>(std::clamp(s->mix[k], -1.0f, 1.0f) * 32767.0f);
    }
}

// The device's thread: one period rendered, then written; writing blocks
// until the device has room, which paces the loop.
void run(engine_alsa_stream* s) {
    tRealTime = true;
    // Before the first period: the device starts only once the buffer is full.
    engine_thread_make_realtime(gettid());
    const void* out = s->format == SND_PCM_FORMAT_FLOAT_LE ? static_cast<const void*>(s->mix) : s->wire;
    const size_t frameBytes = static_cast<size_t>(snd_pcm_format_physical_width(s->format) / 8) * 2;
    while (!s->stop.load(std::memory_order_acquire)) {
        engine_data_callback(s->e, s->mix, static_cast<uint32_t>(s->period));
        convert(s);
        snd_pcm_uframes_t done = 0;
        while (done < s->period && !s->stop.load(std::memory_order_acquire)) {
            snd_pcm_sframes_t w =
                snd_pcm_writei(s->pcm, static_cast<const unsigned char*>(out) + done * frameBytes, s->period - done);
            if (w >= 0) {
                done += static_cast<snd_pcm_uframes_t>(w);
            } else if (w == -EAGAIN || w == -EINTR) {
                continue;
            } else if (w == -EPIPE || w == -ESTRPIPE) {
                s->underflows.fetch_add(1, std::memory_order_relaxed);
                if (snd_pcm_recover(s->pcm, static_cast<int>(w), 1) < 0) {
                    engine_notification_callback(s->e, ENGINE_NOTIFY_STOPPED);
                    return;
                }
            } else {
                // The device went away (unplugged, or taken from us).
                engine_notification_callback(s->e, ENGINE_NOTIFY_STOPPED);
                return;
            }
        }
    }
}

}  // namespace

int engine_alsa_stream_init(engine_context* e, const char* alsa_name, engine_alsa_stream** out, int* rate) {
    routeAlsaErrors();
    *out = nullptr;
    auto* s = new (std::nothrow) engine_alsa_stream;
    if (!s) return -3;
    s->e = e;
    if (e->backend && e->backend->exclusive_pcm) {
        s->pcm = e->backend->exclusive_pcm;
    } else {
        if (!alsa_name || snd_pcm_open(&s->pcm, alsa_name, SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            delete s;
            return -3;
        }
        s->owns = 1;
    }
    if (configure(s) == 0) {
        s->mix = new (std::nothrow) float[s->period * 2];
        s->wire = new (std::nothrow) unsigned char[s->period * 2 * sizeof(int32_t)];
    }
    if (!s->mix || !s->wire) {
        engine_alsa_stream_uninit(s);
        return -3;
    }
    *out = s;
    *rate = static_cast<int>(s->rate);
    return 0;
}

int engine_alsa_stream_start(engine_alsa_stream* s) {
    if (snd_pcm_prepare(s->pcm) < 0) return -3;
    try {
        s->thread = std::thread(run, s);
    } catch (...) {
        return -3;
    }
    return 0;
}

void engine_alsa_stream_uninit(engine_alsa_stream* s) {
    if (!s) return;
    s->stop.store(1, std::memory_order_release);
    if (s->thread.joinable()) s->thread.join();
    if (s->pcm) {
        snd_pcm_drop(s->pcm);
        if (s->owns) snd_pcm_close(s->pcm);
    }
    delete[] s->mix;
    delete[] s->wire;
    delete s;
}

int32_t engine_alsa_stream_underflows(const engine_alsa_stream* s) {
    return s ? s->underflows.load(std::memory_order_relaxed) : 0;
}
