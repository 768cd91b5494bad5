// The real-time mixer. Runs on the output callback thread (or the caller's
// thread offline): no lock, no allocation, no system call. Everything it
// touches lives in the context or in buffers other threads allocated; segments
// it no longer needs are only marked for the loader thread to free.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine_internal.h"

namespace {

constexpr double kHalfPi = 1.57079632679489661923;
// Ramps advanced in steps of K/(length × rate) miss their end by rounding
// alone; far less than a frame of slack lets them end on the frame they should.
constexpr double kProgressSlack = 1e-9;
constexpr int64_t kRingMask = ENGINE_SEGMENT_FRAMES - 1;
static_assert((ENGINE_SEGMENT_FRAMES & kRingMask) == 0, "segment ring must be a power of two");

// What one block of the render shares between the voice steps: a segue may
// start another voice part-way through the block, at the frame where it fired.
struct Block {
    engine_context* e;
    int r;                            // engine rate for the whole render call
    int n;                            // frames in this block
    float smooth32;                   // 1 - e^(-32/(0.05 r)): volume smoothing of a full chunk
    int start_at[ENGINE_MAX_VOICES];  // frame of this block at which a segue target starts
    bool segued[ENGINE_MAX_VOICES];   // started by a segue in this block
    bool joins[ENGINE_MAX_VOICES];    // … without crossfade
    bool scanned[ENGINE_MAX_VOICES];
    int late[ENGINE_MAX_VOICES];  // segue targets whose slot the scan had already passed
    int late_count;
};

// 10^(dB/20) through exp, which costs a fraction of pow: it runs for every
// voice in every block.
inline double db_to_gain(double db) { return std::exp(db * 0.11512925464970228420); }

void mark_free(engine_voice* v, int idx) {
    if (idx >= 0 && idx < ENGINE_SEGMENTS) v->segment_state[idx].store(2, std::memory_order_release);
}

int seg_rate(const engine_segment& s, int r) { return s.rate > 0 ? s.rate : r; }

int64_t seg_avail(const engine_segment& s) {
    return s.clip_frames ? s.clip_count : s.written.load(std::memory_order_acquire);
}

double seg_position(const engine_segment& s, int r) {
    return s.seg_start_s + double(s.read.load(std::memory_order_relaxed)) / seg_rate(s, r);
}

// Adds K frames of a contiguous source to the bus with a linear ramp whose
// frame i (1 … K) gets g0 + i·dg, so the last frame lands exactly on the
// chunk's target gain. This loop is most of the mixer's cost with 48 voices:
// two stereo frames per 128-bit vector, the width every x86-64 processor has
// (wider generic vectors are split through the stack without AVX).
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

void mix_run(float* __restrict bus, const float* __restrict src, int k, float g0, float dg, int i0) {
    int i = 0;
    const float a = float(i0);
    const Float4 base = {g0, g0, g0, g0};
    const Float4 slope = {dg, dg, dg, dg};
    const Float4 four = {4, 4, 4, 4};
    Float4 index_a = {a + 1, a + 1, a + 2, a + 2};
    Float4 index_b = {a + 3, a + 3, a + 4, a + 4};
    for (; i + 4 <= k; i += 4) {
        store4(bus + 2 * i, load4(bus + 2 * i) + load4(src + 2 * i) * (base + index_a * slope));
        store4(bus + 2 * i + 4, load4(bus + 2 * i + 4) + load4(src + 2 * i + 4) * (base + index_b * slope));
        index_a += four;
        index_b += four;
    }
    for (; i < k; ++i) {
        const float g = g0 + float(i0 + i + 1) * dg;
        bus[2 * i] += src[2 * i] * g;
        bus[2 * i + 1] += src[2 * i + 1] * g;
    }
}

void mix_segment(float* bus, const engine_segment& s, int64_t from, int k, float g0, float g1) {
    const float dg = (g1 - g0) / float(k);
    if (s.clip_frames) {
        mix_run(bus, s.clip_frames + 2 * from, k, g0, dg, 0);
        return;
    }
    const int64_t at = from & kRingMask;
    const int first = int(std::min<int64_t>(k, ENGINE_SEGMENT_FRAMES - at));
    mix_run(bus, s.frames + 2 * at, first, g0, dg, 0);
    if (first < k) mix_run(bus + 2 * first, s.frames, k - first, g0, dg, first);
}

void stop_now(engine_voice* v, engine_end_reason reason) {
    v->play_state = engine_play_state::stopped;
    v->start_requested = 0;
    v->segue_armed = 0;
    v->end_reason.store(reason, std::memory_order_relaxed);
    v->fading_to_stop.store(0, std::memory_order_relaxed);
    engine_voice_recompute_status(v);
}

void publish(engine_voice* v, int r) {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (v->current_segment >= 0) v->position_s.store(seg_position(v->segments[v->current_segment], r), relaxed);
    v->fade_gain_out.store(v->fade_gain, relaxed);
    v->fade_remaining_s.store(v->fade_shape != engine_fade_shape::none && v->fade_step > 0
                                  ? (1.0 - v->fade_pos) / v->fade_step / r
                                  : 0.0,
                              relaxed);
}

void fire_segue(Block& b, engine_voice* v, int w) {
    v->segue_armed = 0;
    v->segue_started_handle.store(v->segue_target, std::memory_order_relaxed);
    const int t = engine_handle_slot(b.e, v->segue_target, true);
    if (t >= 0) {
        engine_voice* tv = &b.e->voices[t];
        // Two segues reaching the same target in one block start it once,
        // at the first one's frame: it must not be mixed twice.
        if (tv != v && tv->play_state == engine_play_state::idle && !b.segued[t]) {
            b.segued[t] = true;
            tv->start_requested = 1;
            tv->start_fade_s = v->segue_xfade_s;
            // The target joins at the frame where this voice reached the segue
            // time, so a join without crossfade has neither gap nor overlap.
            b.start_at[t] = w;
            b.joins[t] = v->segue_xfade_s <= 0;
            if (b.scanned[t]) b.late[b.late_count++] = t;
        }
    }
    if (v->segue_xfade_s > 0) {
        v->fade_from = v->fade_gain;
        v->fade_to = 0;
        v->fade_pos = 0;
        v->fade_step = 1.0 / (v->segue_xfade_s * b.r);
        v->fade_shape = engine_fade_shape::cosine_out;
        v->stop_when_faded = 1;
        v->end_reason_after_fade = engine_end_reason::stopped;
        v->fading_to_stop.store(1, std::memory_order_relaxed);
    }
}

// Start request of an idle voice; false when it cannot start in this block.
bool take_start(engine_voice* v, int r) {
    if (v->current_segment < 0) return false;
    v->start_requested = 0;
    if (v->start_paused) {
        v->start_paused = 0;
        v->play_state = engine_play_state::paused;
        v->pause_now = v->pause_target = 0;
        v->fade_gain = 1;
        v->fade_shape = engine_fade_shape::none;
        engine_voice_recompute_status(v);
        return false;
    }
    v->play_state = engine_play_state::playing;
    v->pause_now = v->pause_target = 1;
    if (v->start_fade_s > 0) {
        v->fade_from = 0;
        v->fade_to = 1;
        v->fade_pos = 0;
        v->fade_step = 1.0 / (v->start_fade_s * r);
        v->stop_when_faded = 0;
        v->end_reason_after_fade = engine_end_reason::not_ended;
        v->fade_shape = engine_fade_shape::sine_in;
        v->fade_gain = 0;
    } else {
        v->fade_gain = 1;
        v->fade_shape = engine_fade_shape::none;
    }
    engine_voice_recompute_status(v);
    return true;
}

// The values the application writes directly, read once per block.
struct Settings {
    double trim_in, trim_out, fade_in, fade_out;
    double end;  // of the play range: trim_out when set, else the file's length
    float volume;
    int loop;

    explicit Settings(const engine_voice* v) {
        constexpr auto relaxed = std::memory_order_relaxed;
        trim_in = v->trim_in_s.load(relaxed);
        trim_out = v->trim_out_s.load(relaxed);
        fade_in = v->fade_in_s.load(relaxed);
        fade_out = v->fade_out_s.load(relaxed);
        end = trim_out > 0 ? trim_out : v->duration_s.load(relaxed);
        volume = float(db_to_gain(v->gain_db.load(relaxed)));
        loop = v->loop.load(relaxed);
    }

    // Automatic fades of the play range, evaluated from the file position so
    // that they apply again on every pass of a loop.
    double trim_fade(double pos) const {
        double q = 1.0;
        if (fade_in > 0 && pos < trim_in + fade_in)
            q = engine_fade_law(std::clamp((pos - trim_in) / fade_in, 0.0, 1.0));
        if (fade_out > 0 && end > 0 && pos > end - fade_out)
            q *= engine_fade_law(std::clamp((end - pos) / fade_out, 0.0, 1.0));
        return q;
    }
};

void voice_step(Block& b, int slot, int w) {
    engine_context* e = b.e;
    engine_voice* v = &e->voices[slot];
    const int r = b.r;
    const int n = b.n;
    b.scanned[slot] = true;

    engine_segment_switch(v, r);
    // A join continues this voice's predecessor without a gap: its first
    // chunk starts at full gain instead of rising from silence.
    bool join = false;
    if (v->play_state == engine_play_state::idle && v->start_requested) {
        if (!take_start(v, r)) return;
        join = b.joins[slot];
    }
    if (v->play_state != engine_play_state::playing) return;

    float* bus = v->bus == 1 ? e->fx_bus : e->main_bus;
    const Settings set(v);
    const double trim_out = set.trim_out;

    while (true) {
        engine_segment& s = v->segments[v->current_segment];
        const int64_t avail = seg_avail(s);
        const int64_t read = s.read.load(std::memory_order_relaxed);
        const double frame_s = 1.0 / seg_rate(s, r);  // seconds per frame of this segment
        const double p = s.seg_start_s + double(read) * frame_s;

        // Half a frame of tolerance, as for the range's end: the segue time
        // is seconds of the file and rarely falls exactly on a frame.
        if (v->segue_armed && p >= v->segue_at_s - 0.5 / r) fire_segue(b, v, w);

        if ((trim_out > 0 && p >= trim_out - 0.5 / r) || (avail - read < 1 && s.eof.load(std::memory_order_acquire))) {
            if (set.loop) {
                const int next = v->loop_segment.exchange(-1);
                if (next >= 0) {
                    mark_free(v, v->current_segment);
                    v->current_segment = next;
                    continue;  // the jump itself has no gap and no crossfade
                }
                // The file can no longer be opened at the loop start: end
                // (status 6, through the status rule) rather than wait in
                // silence for a loop segment that never comes.
                if (v->loop_error.load(std::memory_order_relaxed) == 0) {
                    e->underruns.fetch_add(1);
                    v->underruns_loop.fetch_add(1, std::memory_order_relaxed);
                    return;
                }
            } else if (v->segue_armed) {
                fire_segue(b, v, w);
            }
            stop_now(v, engine_end_reason::reached_end);
            return;
        }

        int k = int(std::min<int64_t>({avail - read, ENGINE_CHUNK, n - w}));
        if (trim_out > 0 && (trim_out - p) * r < k) k = std::max(1, int((trim_out - p) * r));
        if (v->segue_armed && (v->segue_at_s - p) * r < k) k = std::max(1, int((v->segue_at_s - p) * r));
        k = int(std::min<int64_t>(k, avail - read));
        if (k <= 0) {
            // The loader is behind: silence for the rest of the block.
            if (!e->offline) {
                e->underruns.fetch_add(1);
                v->underruns_ring.fetch_add(1, std::memory_order_relaxed);
            }
            return;
        }

        bool fade_done = false;
        if (v->fade_shape != engine_fade_shape::none) {
            v->fade_pos += k * v->fade_step;
            if (v->fade_pos >= 1.0 - kProgressSlack) {
                v->fade_pos = 1.0;
                v->fade_gain = v->fade_to;
                v->fade_shape = engine_fade_shape::none;
                fade_done = true;
            } else {
                const double a = v->fade_pos * kHalfPi;
                if (v->fade_shape == engine_fade_shape::sine_in)
                    v->fade_gain = float(v->fade_from + std::sin(a) * (v->fade_to - v->fade_from));
                else if (v->fade_shape == engine_fade_shape::cosine_out)
                    v->fade_gain = float(std::cos(a) * v->fade_from);
                else
                    v->fade_gain = float(v->fade_from * engine_fade_law(1.0 - v->fade_pos));
            }
        }
        if (v->pause_now != v->pause_target) {
            const double step = k * v->pause_step;
            v->pause_now = v->pause_now < v->pause_target ? std::min(v->pause_target, v->pause_now + step)
                                                          : std::max(v->pause_target, v->pause_now - step);
            if (std::fabs(v->pause_now - v->pause_target) < kProgressSlack) v->pause_now = v->pause_target;
        }
        if (v->volume_now != set.volume) {
            const float c = k == ENGINE_CHUNK ? b.smooth32 : float(1.0 - std::exp(-k / (0.05 * r)));
            v->volume_now += c * (set.volume - v->volume_now);
        }
        double o = double(v->volume_now) * v->fade_gain;
        if (v->pause_now < 1) o *= std::sin(v->pause_now * kHalfPi);
        if (v->declick < 1) v->declick = std::min(1.0, v->declick + k / (0.02 * r));
        double t = set.trim_fade(p + double(k) * frame_s) * o;
        if (v->declick < 1) t *= std::sin(v->declick * kHalfPi);

        if (join) {
            v->gain_now = float(t);
            join = false;
        }
        mix_segment(bus + 2 * w, s, read, k, v->gain_now, float(t));
        s.read.store(read + k, std::memory_order_release);
        v->gain_now = float(t);

        if (v->outgoing_segment >= 0) {
            engine_segment& o_s = v->segments[v->outgoing_segment];
            const float o_t = float(o * std::cos(v->declick * kHalfPi));
            const int64_t o_read = o_s.read.load(std::memory_order_relaxed);
            const int m = int(std::clamp<int64_t>(seg_avail(o_s) - o_read, 0, k));
            if (m > 0) {
                mix_segment(bus + 2 * w, o_s, o_read, m, v->outgoing_gain, o_t);
                o_s.read.store(o_read + m, std::memory_order_release);
            }
            v->outgoing_gain = o_t;
            if (m == 0 || v->declick >= 1) {
                mark_free(v, v->outgoing_segment);
                v->outgoing_segment = -1;
            }
        }

        if (fade_done && v->stop_when_faded) {
            v->stop_when_faded = 0;
            stop_now(v, v->end_reason_after_fade);
            publish(v, r);
            return;
        }
        w += k;
        if (v->pause_now <= 0 && v->pause_target <= 0) {
            v->play_state = engine_play_state::paused;
            engine_voice_recompute_status(v);
            publish(v, r);
            return;
        }
        if (w >= n) {
            publish(v, r);
            return;
        }
    }
}

void duck_and_master(engine_context* e, float* __restrict out, int n, int r) {
    const double target = e->duck_on.load(std::memory_order_relaxed) ? -12.0 : 0.0;
    double& now = e->duck_db_now;
    if (now > target)
        now = std::max(target, now - double(n) / r * 24.0);
    else if (now < target)
        now = std::min(target, now + double(n) / r * 8.0);
    const float d = float(db_to_gain(now));
    const float d0 = e->duck_gain_now;
    const float dd = (d - d0) / float(n);

    const float m = float(db_to_gain(e->master_db.load(std::memory_order_relaxed)));
    const float k = float(std::exp(-double(n) / (0.03 * r)));
    const float m0 = e->master_gain_now;
    const float m1 = m0 + (1.0f - k) * (m - m0);
    const float dm = (m1 - m0) / float(n);

    const float* __restrict main = e->main_bus;
    const float* __restrict fx = e->fx_bus;
    for (int i = 0; i < n; ++i) {
        const float duck = d0 + float(i + 1) * dd;
        const float master = m0 + float(i + 1) * dm;
        out[2 * i] = (main[2 * i] * duck + fx[2 * i]) * master;
        out[2 * i + 1] = (main[2 * i + 1] * duck + fx[2 * i + 1]) * master;
    }
    e->duck_gain_now = d;
    e->master_gain_now = m1;
}

// Gain = L-frame moving average of the L-frame moving minimum of an envelope
// with instant attack and 100 ms release; the signal is delayed by L frames so
// the gain has already come down when a peak leaves the delay line.
void limit(engine_limiter* l, float* __restrict out, int n) {
    constexpr int kQueue = ENGINE_LIMITER_MAX + 1;
    const int len = l->limiter_len;
    const double inv_len = 1.0 / len;
    const float ceiling = l->limiter_ceiling, release = l->limiter_release;
    // The state lives in locals for the block: stores to `out` could
    // otherwise alias it and force every field back to memory each frame.
    float env = l->limiter_env;
    double sum = l->limiter_sum;
    int head = l->queue_head, tail = l->queue_tail, pos = l->limiter_pos;
    // Stamps compare by unsigned difference: the clock wraps after some
    // twelve hours at 48 kHz, and a show can run that long.
    uint32_t clock = uint32_t(l->limiter_clock);
    float* __restrict delay = l->delay;
    float* __restrict minima = l->minima;
    float* __restrict qval = l->queue_val;
    int* __restrict qstamp = l->queue_stamp;

    for (int i = 0; i < n; ++i, ++clock) {
        const float in_l = out[2 * i], in_r = out[2 * i + 1];
        const float peak = std::max(std::fabs(in_l), std::fabs(in_r));
        const float target = peak > ceiling ? ceiling / peak : 1.0f;
        env = std::min(env + (1.0f - env) * release, target);

        while (head != tail && clock - uint32_t(qstamp[head]) >= uint32_t(len))
            head = head + 1 == kQueue ? 0 : head + 1;
        while (head != tail) {
            const int last = tail == 0 ? kQueue - 1 : tail - 1;
            if (qval[last] < env) break;
            tail = last;
        }
        qval[tail] = env;
        qstamp[tail] = int(clock);
        tail = tail + 1 == kQueue ? 0 : tail + 1;
        const float m = qval[head];

        sum += double(m) - minima[pos];
        minima[pos] = m;
        // The averaged minimum leaves out the leaving frame's own envelope
        // value in one of its L terms; without this bound a peak could pass
        // the ceiling by that one term's release.
        const float out_l = delay[2 * pos], out_r = delay[2 * pos + 1];
        const float out_peak = std::max(std::fabs(out_l), std::fabs(out_r));
        float g = sum == double(len) ? 1.0f : float(sum * inv_len);
        if (out_peak * g > ceiling) g = ceiling / out_peak;
        out[2 * i] = std::clamp(out_l * g, -1.0f, 1.0f);
        out[2 * i + 1] = std::clamp(out_r * g, -1.0f, 1.0f);
        delay[2 * pos] = in_l;
        delay[2 * pos + 1] = in_r;
        pos = pos + 1 == len ? 0 : pos + 1;
    }
    l->limiter_env = env;
    l->limiter_sum = sum;
    l->queue_head = head;
    l->queue_tail = tail;
    l->limiter_pos = pos;
    l->limiter_clock = int(clock);
}

void meter(engine_context* e, const float* out, int n) {
    if (e->meter_reset.load(std::memory_order_relaxed) && e->meter_reset.exchange(0)) e->peak_l = e->peak_r = 0;
    float pl = 0, pr = 0;
    for (int i = 0; i < n; ++i) {
        pl = std::max(pl, std::fabs(out[2 * i]));
        pr = std::max(pr, std::fabs(out[2 * i + 1]));
    }
    e->peak_l = std::max(e->peak_l, double(pl));
    e->peak_r = std::max(e->peak_r, double(pr));
    e->meter_l.store(float(e->peak_l), std::memory_order_relaxed);
    e->meter_r.store(float(e->peak_r), std::memory_order_relaxed);
}

}  // namespace

double engine_fade_law(double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    double g = std::pow(10.0, -3.5 * (1.0 - x));
    if (x < 0.05) g *= x / 0.05;
    return g;
}

void engine_limiter_reset(engine_limiter* l, int rate) {
    if (rate <= 0) rate = 48000;
    l->limiter_len = std::clamp(int(0.002 * rate), 8, int(ENGINE_LIMITER_MAX));
    l->limiter_pos = 0;
    std::memset(l->delay, 0, sizeof l->delay);
    for (int i = 0; i < l->limiter_len; ++i) l->minima[i] = 1.0f;
    l->limiter_sum = l->limiter_len;
    l->queue_head = l->queue_tail = 0;
    l->limiter_clock = 0;
    l->limiter_env = 1.0f;
    l->limiter_ceiling = 0.89125091f;
    l->limiter_release = float(1.0 - std::exp(-1.0 / (0.1 * rate)));
}

void engine_segment_switch(engine_voice* v, int rate) {
    // A plain look first: the exchange is a locked instruction, paid every
    // block for every voice otherwise.
    if (v->pending_segment.load(std::memory_order_relaxed) < 0) return;
    const int n = v->pending_segment.exchange(-1);
    if (n < 0 || n >= ENGINE_SEGMENTS) return;
    const int cur = v->current_segment;
    if (cur >= 0 && v->play_state == engine_play_state::playing && v->segments[cur].rate == rate) {
        // Same rate while playing: a short crossfade from the old material to
        // the new (a seek), so the jump does not click.
        mark_free(v, v->outgoing_segment);
        v->outgoing_segment = cur;
        v->outgoing_gain = v->gain_now;
        v->declick = 0;
    } else {
        mark_free(v, cur);
        mark_free(v, v->outgoing_segment);
        v->outgoing_segment = -1;
        v->declick = 1;
    }
    v->gain_now = 0;
    v->current_segment = n;
    v->position_s.store(seg_position(v->segments[n], rate));
    engine_voice_recompute_status(v);
}

void engine_render(engine_context* e, float* out, uint32_t frames) {
    int r = e->sample_rate.load(std::memory_order_relaxed);
    if (r <= 0) r = 48000;
    engine_drain_commands(e);

    Block b;
    b.e = e;
    b.r = r;
    b.smooth32 = float(1.0 - std::exp(-double(ENGINE_CHUNK) / (0.05 * r)));
    for (uint32_t done = 0; done < frames;) {
        const int n = int(std::min<uint32_t>(ENGINE_BLOCK, frames - done));
        b.n = n;
        b.late_count = 0;
        std::memset(b.start_at, 0, sizeof b.start_at);
        std::memset(b.scanned, 0, sizeof b.scanned);
        std::memset(b.joins, 0, sizeof b.joins);
        std::memset(b.segued, 0, sizeof b.segued);
        std::memset(e->main_bus, 0, sizeof(float) * 2 * n);
        std::memset(e->fx_bus, 0, sizeof(float) * 2 * n);

        for (int slot = 0; slot < ENGINE_MAX_VOICES; ++slot)
            if (e->voices[slot].state.load(std::memory_order_acquire) == 1) voice_step(b, slot, b.start_at[slot]);
        for (int i = 0; i < b.late_count; ++i) voice_step(b, b.late[i], b.start_at[b.late[i]]);

        float* o = out + 2 * size_t(done);
        duck_and_master(e, o, n, r);
        limit(&e->limiter, o, n);
        meter(e, o, n);
        done += uint32_t(n);
    }
}
