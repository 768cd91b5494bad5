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

// Largest |value| of the three interpolated points of both channels of one
// 12-frame window (24 interleaved floats). Four independent accumulators
// (L, R, L, R) let the compiler keep the whole thing in vector registers.
inline double interpolatedPeak(const InterpolationTables& t, const float* w) {
    double best = 0;
    for (int ph = 0; ph < kPhases; ++ph) {
        const double* c = t.taps[ph];
        double a[4] = {0, 0, 0, 0};
        for (int k = 0; k < 2 * kTaps; k += 4)
            for (int j = 0; j < 4; ++j) a[j] += c[k + j] * (double)w[k + j];
        const double l = std::fabs(a[0] + a[2]);
        const double r = std::fabs(a[1] + a[3]);
        best = std::fmax(best, std::fmax(l, r));
    }
    return best;
}

}  // namespace

void truePeakReset(TruePeakMeter* m) {
    std::memset(m->window, 0, sizeof m->window);
    m->peak = 0;
    (void)tables();
}

void truePeakFeed(TruePeakMeter* m, int n) {
    const InterpolationTables& t = tables();
    const float* cur = m->frames();
    double peak = m->peak;
    for (int i = 0; i < n; ++i) {
        const double p = std::fmax(std::fabs((double)cur[2 * i]), std::fabs((double)cur[2 * i + 1]));
        if (p > peak) peak = p;
        // The interpolated points lie between the 6th and 7th frames of the
        // window, five to six frames behind the newest; whether they are worth
        // ~70 multiply-adds is judged on those two frames. Judging on the
        // newest frame instead misses the peaks of short transients (a drum
        // hit that has decayed six frames later read up to 1 dB low).
        const float* w = m->window + 2 * i;
        const double q = std::fmax(std::fmax(std::fabs((double)w[10]), std::fabs((double)w[11])),
                                   std::fmax(std::fabs((double)w[12]), std::fabs((double)w[13])));
        // Below -12 dBFS or below half the peak so far they cannot matter.
        if (q > 0.25 && q > 0.5 * peak) {
            const double v = interpolatedPeak(t, w);
            if (v > peak) peak = v;
        }
    }
    m->peak = peak;
    if (n > 0) {
        // Keep the last 11 frames (zeros included when the read was short) as
        // the history of the next read.
        std::memmove(m->window, m->window + 2 * n, sizeof(float) * 2 * kPeakHistory);
    }
}

}  // namespace analysis
