#include "analysis_true_peak.h"

#include <cmath>
#include <cstring>

namespace analysis {
namespace {

constexpr int kTaps = 12;
constexpr int kPhases = 3;  // offsets 0.25, 0.5, 0.75 between the 6th and 7th sample

// Each tap stored twice (left, right) so that one pass over a window of
// interleaved frames yields both channels without shuffling.
struct InterpolationTables {
    alignas(32) double taps[kPhases][2 * kTaps];
};

InterpolationTables buildTables() {
    InterpolationTables t{};
    for (int ph = 0; ph < kPhases; ++ph) {
        const double f = 0.25 * (ph + 1);
        double raw[kTaps];
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            const double x = (k - 5) - f;
            const double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            const double window = std::fabs(x / 6) >= 1 ? 0.0 : 0.5 + 0.5 * std::cos(M_PI * x / 6);
            raw[k] = sinc * window;
            sum += raw[k];
        }
        // Unity gain at DC: a constant signal must not gain a true peak.
        for (int k = 0; k < kTaps; ++k) t.taps[ph][2 * k] = t.taps[ph][2 * k + 1] = raw[k] / sum;
    }
    return t;
}

// Built on the first call, then only read; the static's initialisation is
// thread-safe, so two first analyses running together build it once.
const InterpolationTables& tables() {
    static const InterpolationTables t = buildTables();
    return t;
}

// std::fmax is a library call in this build. A NaN (only a broken float file
// has one) never reaches the running peak: every result is compared with
// `>` before it is kept.
inline double maxOf(double a, double b) { return a > b ? a : b; }

typedef double V4 __attribute__((vector_size(32)));  // lanes L, R, L, R
typedef double V2 __attribute__((vector_size(16)));  // lanes L, R

// |L|, |R| of a 4-lane sum. Taken by reference: a 256-bit vector passed by
// value would depend on whether the build enables AVX.
inline V2 foldAbs(const V4& a) {
    const V2 s = __builtin_shufflevector(a, a, 0, 1) + __builtin_shufflevector(a, a, 2, 3);
    return s < 0 ? -s : s;
}

// Largest |value| of the three interpolated points of both channels of one
// 12-frame window (24 interleaved doubles): per phase, six 4-wide
// multiply-adds into two accumulators (short dependency chains), then one
// fold to (L, R). Written with vector types so that it compiles to packed
// operations (pairs of 128-bit ones in the baseline x86-64 build, 256-bit
// ones where AVX is enabled) instead of relying on the auto-vectoriser.
inline double interpolatedPeak(const InterpolationTables& t, const double* w) {
    V4 acc[kPhases][2] = {};
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k) {
        V4 x;
        std::memcpy(&x, w + 4 * k, sizeof x);
#pragma GCC unroll 3
        for (int ph = 0; ph < kPhases; ++ph) {
            V4 c;
            std::memcpy(&c, t.taps[ph] + 4 * k, sizeof c);
            acc[ph][k & 1] += c * x;
        }
    }
    const V4 s0 = acc[0][0] + acc[0][1], s1 = acc[1][0] + acc[1][1], s2 = acc[2][0] + acc[2][1];
    const V2 a = foldAbs(s0), b = foldAbs(s1), c = foldAbs(s2);
    const V2 ab = a > b ? a : b;
    const V2 m = ab > c ? ab : c;
    return maxOf(m[0], m[1]);
}

}  // namespace

void truePeakReset(TruePeakMeter* m) {
    std::memset(m->window, 0, sizeof m->window);
    m->peak = 0;
    (void)tables();
}

void truePeakFeed(TruePeakMeter* m, const float* frames, int n) {
    const InterpolationTables& t = tables();
    double* cur = m->window + 2 * kPeakHistory;
    int j = 0;
    for (; j + 8 <= 2 * n; j += 8)  // fixed-size chunks so that it vectorises
        for (int k = 0; k < 8; ++k) cur[j + k] = frames[j + k];
    for (; j < 2 * n; ++j) cur[j] = frames[j];
    double peak = m->peak;
    for (int i = 0; i < n; ++i) {
        const double p = maxOf(std::fabs(cur[2 * i]), std::fabs(cur[2 * i + 1]));
        if (p > peak) peak = p;
        // The interpolated points lie between the 6th and 7th frames of the
        // window, five to six frames behind the newest; whether they are worth
        // ~70 multiply-adds is judged on those two frames. Judging on the
        // newest frame instead misses the peaks of short transients (a drum
        // hit that has decayed six frames later read up to 1 dB low).
        const double* w = m->window + 2 * i;
        const double q = maxOf(maxOf(std::fabs(w[10]), std::fabs(w[11])), maxOf(std::fabs(w[12]), std::fabs(w[13])));
        // Below -12 dBFS or below half the peak so far they cannot matter.
        if (q > 0.25 && q > 0.5 * peak) {
            const double v = interpolatedPeak(t, w);
            if (v > peak) peak = v;
        }
    }
    m->peak = peak;
    if (n > 0) {
        // The newest 11 frames become the history of the next read.
        std::memmove(m->window, m->window + 2 * n, sizeof(double) * 2 * kPeakHistory);
    }
}

}  // namespace analysis
