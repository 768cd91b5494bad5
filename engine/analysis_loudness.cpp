#include "analysis_loudness.h"

#include <cmath>
#include <cstdlib>

namespace analysis {

ValueList::~ValueList() { std::free(v); }

bool ValueList::push(double x) {
    if (n == cap) {
        const size_t want = cap ? cap * 2 : 1024;
        auto* grown = static_cast<double*>(std::realloc(v, want * sizeof(double)));
        if (!grown) return false;
        v = grown;
        cap = want;
    }
    v[n++] = x;
    return true;
}

namespace {

// -70 LUFS as a block mean square: 10^((-70 + 0.691) / 10).
constexpr double kAbsoluteGate = 1.1724653045822981e-7;

// The pre-filter in the form derived from the analogue prototype, so that
// every sample rate gets the same response (not only 48 kHz).
Biquad highShelf(int rate) {
    const double K = std::tan(M_PI * 1681.974450955533 / rate);
    const double Vh = 1.584864701130855, Vb = 1.258720930232562, Q = 0.7071752369554196;
    const double a0 = 1 + K / Q + K * K;
    return {(Vh + Vb * K / Q + K * K) / a0, 2 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0, 2 * (K * K - 1) / a0,
            (1 - K / Q + K * K) / a0};
}

Biquad highPass(int rate) {
    const double K = std::tan(M_PI * 38.13547087602444 / rate);
    const double Q = 0.5003270373238773;
    const double a0 = 1 + K / Q + K * K;
    return {1, -2, 1, 2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
}

void completeSubBlock(LoudnessMeter* m) {
    m->lastFour[m->completed & 3] = m->subBlockSum / m->subBlockFrames;
    ++m->completed;
    if (m->completed >= 4) {
        const double ms = (m->lastFour[0] + m->lastFour[1] + m->lastFour[2] + m->lastFour[3]) / 4;
        if (!m->blocks.push(ms)) m->failed = true;
    }
    m->subBlockSum = 0;
    m->subBlockCount = 0;
}

// After silence the filter states decay towards zero; once they are far
// below anything audible they are cleared, so they never turn subnormal
// (which makes every following multiply many times slower).
void flushTiny(double (&s)[2][2]) {
    for (auto& ch : s)
        for (double& v : ch)
            if (std::fabs(v) < 1e-20) v = 0;
}

}  // namespace

void loudnessInit(LoudnessMeter* m, int rate) {
    m->shelf = highShelf(rate);
    m->highPass = highPass(rate);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 2; ++j) m->shelfState[c][j] = m->highPassState[c][j] = 0;
    m->subBlockFrames = rate / 10 > 0 ? rate / 10 : 1;
    m->subBlockCount = 0;
    m->subBlockSum = 0;
    for (double& v : m->lastFour) v = 0;
    m->completed = 0;
    m->failed = false;
}

// Both channels run side by side as the two lanes of one vector: the same
// arithmetic in half the instructions.
typedef double Lanes __attribute__((vector_size(16)));  // left, right

void loudnessFeed(LoudnessMeter* m, const float* frames, int n) {
    const Biquad s = m->shelf, h = m->highPass;
    Lanes s1 = {m->shelfState[0][0], m->shelfState[1][0]};
    Lanes s2 = {m->shelfState[0][1], m->shelfState[1][1]};
    Lanes h1 = {m->highPassState[0][0], m->highPassState[1][0]};
    Lanes h2 = {m->highPassState[0][1], m->highPassState[1][1]};
    int i = 0;
    while (i < n) {
        int run = m->subBlockFrames - m->subBlockCount;
        if (run > n - i) run = n - i;
        Lanes sum = {0, 0};
        for (int f = i; f < i + run; ++f) {
            const Lanes x = {frames[2 * f], frames[2 * f + 1]};
            const Lanes y = s.b0 * x + s1;
            s1 = s.b1 * x - s.a1 * y + s2;
            s2 = s.b2 * x - s.a2 * y;
            const Lanes z = y + h1;
            h1 = -2 * y - h.a1 * z + h2;
            h2 = y - h.a2 * z;
            sum += z * z;
        }
        m->subBlockSum += sum[0] + sum[1];
        m->subBlockCount += run;
        i += run;
        if (m->subBlockCount == m->subBlockFrames) completeSubBlock(m);
    }
    for (int c = 0; c < 2; ++c) {
        m->shelfState[c][0] = s1[c];
        m->shelfState[c][1] = s2[c];
        m->highPassState[c][0] = h1[c];
        m->highPassState[c][1] = h2[c];
    }
    flushTiny(m->shelfState);
    flushTiny(m->highPassState);
}

namespace {

double gatedLoudness(const double* blocks, size_t n) {
    double sum = 0;
    size_t count = 0;
    for (size_t j = 0; j < n; ++j)
        if (blocks[j] > kAbsoluteGate) {
            sum += blocks[j];
            ++count;
        }
    if (count == 0) return -70;
    const double relativeGate = 0.1 * (sum / count);  // -10 LU
    sum = 0;
    count = 0;
    for (size_t j = 0; j < n; ++j)
        if (blocks[j] > kAbsoluteGate && blocks[j] > relativeGate) {
            sum += blocks[j];
            ++count;
        }
    if (count == 0) return -70;
    return -0.691 + 10 * std::log10(sum / count);
}

}  // namespace

double loudnessIntegrated(const LoudnessMeter* m) {
    if (m->blocks.n > 0) return gatedLoudness(m->blocks.v, m->blocks.n);
    if (m->completed == 0) return -70;
    // Shorter than 400 ms: one block from the sub-blocks there are.
    const int k = m->completed < 4 ? (int)m->completed : 4;
    double sum = 0;
    for (int j = 0; j < k; ++j) sum += m->lastFour[(m->completed - 1 - j) & 3];
    const double block = sum / k;
    return gatedLoudness(&block, 1);
}

}  // namespace analysis
