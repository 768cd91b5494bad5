// Polyphase windowed-sinc resampler from a decoder's rate to the engine rate.
#include "resampler.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "decoder.h"
#include "engine.h"

namespace {

constexpr int kTaps = ENGINE_RESAMPLER_TAPS;
constexpr int kPhases = ENGINE_RESAMPLER_PHASES;
constexpr int kHistory = 15;  // frames before the current one in the window
constexpr int kTail = 17;     // zero frames after the source's end, so the last frames ring out
constexpr double kBeta = 9.0;

// Zeroth-order modified Bessel function by its power series.
double besselI0(double x) {
    const double q = (x / 2) * (x / 2);
    double term = 1, sum = 1;
    for (int k = 1; k <= 31; ++k) {
        term = term * q / ((double)k * k);
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

void buildTable(float* table, double fc) {
    const double i0Beta = besselI0(kBeta);
    for (int j = 0; j <= kPhases; ++j) {
        const double f = (double)j / kPhases;
        double c[kTaps];
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            const double x = (k - kHistory) - f;
            const double sinc = fabs(x) < 1e-9 ? fc : sin(fc * M_PI * x) / (M_PI * x);
            const double u = x / 16;
            const double w = fabs(u) >= 1 ? 0 : besselI0(kBeta * sqrt(1 - u * u)) / i0Beta;
            c[k] = sinc * w;
            sum += c[k];
        }
        // Unity gain at 0 Hz in every phase, so no phase adds a ripple.
        for (int k = 0; k < kTaps; ++k) table[j * kTaps + k] = (float)(c[k] / sum);
    }
}

// Keeps 15 frames of history before the current frame and tops the ring up
// from the decoder; at the source's end marks it and appends the tail.
// False when the source had already ended: nothing more can come.
bool refill(engine_resampler* r, engine_decoder* d) {
    const int ip = (int)r->read_pos;
    if (ip > kHistory) {
        int shift = ip - kHistory;
        // A step of many source frames can leave the position past the
        // frames held; then everything held is history already passed.
        if (shift > r->ring_fill) shift = r->ring_fill;
        memmove(r->src_ring, r->src_ring + 2 * shift, sizeof(float) * 2 * (size_t)(r->ring_fill - shift));
        r->ring_fill -= shift;
        r->read_pos -= shift;
        if (r->end_index >= 0) r->end_index -= shift;
    }
    if (r->source_done) return false;
    const int space = r->ring_capacity - r->ring_fill;
    int64_t got = engine_decoder_read_stereo(d, r->src_ring + 2 * r->ring_fill, space);
    if (got > 0) {
        r->ring_fill += (int)got;
        return true;
    }
    r->end_index = r->ring_fill;
    const int zeros = space < kTail ? space : kTail;
    memset(r->src_ring + 2 * r->ring_fill, 0, sizeof(float) * 2 * (size_t)zeros);
    r->ring_fill += zeros;
    r->source_done = 1;
    return true;
}

// A fresh (or just seeked) ring: `zeros` silent frames of history, then the
// decoder's frames from wherever it stands.
void startRing(engine_resampler* r, int zeros, double frac) {
    memset(r->src_ring, 0, sizeof(float) * 2 * (size_t)zeros);
    r->ring_fill = zeros;
    r->read_pos = kHistory + frac;
    r->end_index = -1;
    r->source_done = 0;
}

}  // namespace

int engine_resampler_init(engine_resampler* r, int source_rate, int target_rate) {
    memset(r, 0, sizeof *r);
    if (source_rate == target_rate || source_rate <= 0 || target_rate <= 0) return 0;
    r->active = 1;
    r->step = (double)source_rate / target_rate;
    r->ring_capacity = ENGINE_RESAMPLER_RING;
    r->end_index = -1;
    r->table = (float*)malloc(sizeof(float) * (kPhases + 1) * kTaps);
    r->src_ring = (float*)malloc(sizeof(float) * 2 * ENGINE_RESAMPLER_RING);
    if (!r->table || !r->src_ring) {
        free(r->table);
        free(r->src_ring);
        memset(r, 0, sizeof *r);
        return ENGINE_NO_MEMORY;
    }
    // Relative to the source's Nyquist frequency; going down, the cut-off
    // follows the target's Nyquist frequency so nothing folds back.
    const double fc = target_rate >= source_rate ? 0.98 : 0.98 * target_rate / source_rate;
    buildTable(r->table, fc);
    // A read before any seek starts at the decoder's current frame with
    // silent history, as a seek to frame 0 would, instead of reaching in
    // front of the ring.
    startRing(r, kHistory, 0);
    return 0;
}

void engine_resampler_free(engine_resampler* r) {
    free(r->table);
    free(r->src_ring);
    memset(r, 0, sizeof *r);
}

int engine_resampler_seek(engine_resampler* r, engine_decoder* d, double source_frame) {
    if (!r->active) {
        const double q = floor(source_frame + 0.5);
        return engine_decoder_seek(d, q >= 1 ? (int64_t)q : 0) == 0 ? 0 : ENGINE_CANNOT_DECODE;
    }
    // A file has nothing before its start; the history there is silence.
    if (!(source_frame >= 0)) source_frame = 0;
    const double whole = floor(source_frame);
    const int64_t F = (int64_t)whole;
    if (engine_decoder_seek(d, F > kHistory ? F - kHistory : 0) != 0) return ENGINE_CANNOT_DECODE;
    startRing(r, F < kHistory + 1 ? (int)(kHistory - F) : 0, source_frame - whole);
    return 0;
}

int64_t engine_resampler_read(engine_resampler* r, engine_decoder* d, float* out, int64_t frames) {
    if (!r->active) return engine_decoder_read_stereo(d, out, frames);
    int64_t produced = 0;
    while (produced < frames) {
        const int ip = (int)r->read_pos;
        if (r->end_index >= 0 && ip >= r->end_index) break;
        if (ip + 16 < r->ring_fill) {
            const double phase = (r->read_pos - ip) * kPhases;
            const int p = (int)phase;
            const float dp = (float)(phase - p);
            const float* t0 = r->table + p * kTaps;
            const float* t1 = t0 + kTaps;
            const float* s = r->src_ring + 2 * (ip - kHistory);
            float left = 0, right = 0;
            for (int k = 0; k < kTaps; ++k) {
                const float c = t0[k] + (t1[k] - t0[k]) * dp;
                left += c * s[2 * k];
                right += c * s[2 * k + 1];
            }
            out[2 * produced] = left;
            out[2 * produced + 1] = right;
            ++produced;
            r->read_pos += r->step;
            continue;
        }
        if (!refill(r, d)) break;
    }
    return produced;
}
