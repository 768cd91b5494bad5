// File analysis: duration, integrated loudness, true peak, lead-in and the
// waveform overview, in one pass over the decoded file on the caller's
// thread. Needs no engine context; several runs may overlap.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "analysis_loudness.h"
#include "analysis_true_peak.h"
#include "decoder.h"
#include "engine.h"

namespace {

using analysis::ValueList;

constexpr int kWindowFrames = 1024;                    // one waveform RMS value per window
constexpr double kLeadInPeak = 0.0031622776601683794;  // -50 dBFS

// The RMS overview and the lead-in, both from 1024-frame windows counted
// from the start of the file.
struct WindowMeter {
    double sum = 0;  // of (l^2 + r^2) / 2
    float peak = 0;  // largest |sample|
    int count = 0;
    long long start = 0;    // first frame of the current window
    long long leadIn = -1;  // frame; -1 until a window was loud enough
    ValueList rms;
    bool failed = false;

    void close() {
        if (leadIn < 0 && peak > kLeadInPeak) leadIn = start;
        if (!rms.push(std::sqrt(sum / count))) failed = true;
        start += count;
        sum = 0;
        peak = 0;
        count = 0;
    }

    void feed(const float* f, int n) {
        int i = 0;
        while (i < n) {
            int run = kWindowFrames - count;
            if (run > n - i) run = n - i;
            // Four partial sums and a float peak keep the loop free of
            // dependencies and library calls, so it vectorises.
            double s4[4] = {0, 0, 0, 0};
            float p = peak;
            const float* x = f + 2 * i;
            const int m = 2 * run;
            int j = 0;
            for (; j + 4 <= m; j += 4)
                for (int k = 0; k < 4; ++k) {
                    const double v = x[j + k];
                    s4[k] += v * v;
                    const float a = std::fabs(x[j + k]);
                    p = a > p ? a : p;
                }
            for (; j < m; ++j) {
                const double v = x[j];
                s4[0] += v * v;
                const float a = std::fabs(x[j]);
                p = a > p ? a : p;
            }
            const double s = (s4[0] + s4[1]) + (s4[2] + s4[3]);
            sum += s * 0.5;
            peak = p;
            count += run;
            i += run;
            if (count == kWindowFrames) close();
        }
    }
};

// Each point is the loudest window in its share of the file, then the whole
// strip is scaled so that its loudest point is 1.
void fillWaveform(const ValueList& rms, float* out, int points) {
    const long long h = (long long)rms.n;
    double top = 0;
    for (int m = 0; m < points; ++m) {
        long long from = (long long)m * h / points;
        long long to = (long long)(m + 1) * h / points;
        if (to <= from) to = from + 1;
        if (to > h) to = h;
        double v = 0;
        for (long long j = from; j < to; ++j) v = rms.v[j] > v ? rms.v[j] : v;
        out[m] = (float)v;
        top = v > top ? v : top;
    }
    const double scale = top < 1e-9 ? 1e-9 : top;
    for (int m = 0; m < points; ++m) out[m] = (float)(out[m] / scale);
}

// Everything one run holds apart from the two growing lists.
struct RunState {
    float buf[2 * analysis::kReadFrames];
    analysis::TruePeakMeter peak;
    analysis::LoudnessMeter loudness;
    WindowMeter window;
};

}  // namespace

extern "C" int engine_analyze_file(const char* path, engine_analysis_result* out, float* waveform, int points,
                                   const volatile int* cancel) {
    engine_analysis_result scratch;
    engine_analysis_result* res = out ? out : &scratch;
    std::memset(res, 0, sizeof *res);

    engine_decoder* d = nullptr;
    const int opened = engine_decoder_open(path, 0, &d);
    if (opened != 0 || !d) return opened != 0 ? opened : ENGINE_CANNOT_DECODE;
    const int rate = engine_decoder_rate(d);
    if (rate <= 0) {
        engine_decoder_close(d);
        return ENGINE_CANNOT_DECODE;
    }

    auto* st = new (std::nothrow) RunState;
    if (!st) {
        engine_decoder_close(d);
        return ENGINE_NO_MEMORY;
    }
    res->sample_rate = rate;
    res->channels = engine_decoder_channels(d);
    analysis::truePeakReset(&st->peak);
    analysis::loudnessInit(&st->loudness, rate);

    long long frames = 0;
    int code = ENGINE_OK;
    for (;;) {
        if (cancel && *cancel) {
            code = ENGINE_CANCELLED;
            break;
        }
        float* buf = st->buf;
        const int64_t got = engine_decoder_read_stereo(d, buf, analysis::kReadFrames);
        if (got <= 0) break;
        const int n = (int)got;
        analysis::loudnessFeed(&st->loudness, buf, n);
        analysis::truePeakFeed(&st->peak, buf, n);
        st->window.feed(buf, n);
        frames += n;
        if (st->loudness.failed || st->window.failed) {
            code = ENGINE_NO_MEMORY;
            break;
        }
    }
    if (code == ENGINE_OK && frames == 0) code = ENGINE_CANNOT_DECODE;

    if (code == ENGINE_OK) {
        if (st->window.count > 0) st->window.close();
        if (st->window.failed) code = ENGINE_NO_MEMORY;
    }
    if (code == ENGINE_OK) {
        const double tp = st->peak.peak;
        res->duration_s = (double)frames / rate;
        res->integrated_lufs = analysis::loudnessIntegrated(&st->loudness);
        res->true_peak_db = tp > 1e-9 ? 20 * std::log10(tp) : -120;
        res->lead_in_s = st->window.leadIn >= 0 ? (double)st->window.leadIn / rate : 0;
        if (waveform && points > 0) fillWaveform(st->window.rms, waveform, points);
    }

    delete st;
    engine_decoder_close(d);
    return code;
}
