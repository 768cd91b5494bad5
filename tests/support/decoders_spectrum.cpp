/*
 * Measures a sine and the strongest component beside it. measureTone first fits the sine to the
 * raw samples for its level, then windows them, runs fft and compares the energy around other bins
 * with that around the tone. The spur is thus relative to the tone's spectral energy, not to the
 * fitted level.
 */
#include "support/decoders_spectrum.h"

#include <cmath>
#include <complex>

namespace fixtures {
namespace {

// In-place radix-2 transform: the length must be a power of two.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swaps each bit-reversed pair once; without the test the second visit would undo it. For
        // n = 8, index 1 trades with 4.
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * M_PI / (double)len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<double> w = std::polar(1.0, ang * (double)k);
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

constexpr int kLobe = 7; // half-width of the window's main lobe, bins

} // namespace

ToneMeasure measureTone(const std::vector<double>& x, double rate, double freq)
{
    const size_t n = x.size();
    // Least squares fit of a sin + b cos at the known frequency.
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t i = 0; i < n; ++i) {
        double s = std::sin(2 * M_PI * freq * (double)i / rate), c = std::cos(2 * M_PI * freq * (double)i / rate);
        ss += s * s, sc += s * c, cc += c * c, xs += x[i] * s, xc += x[i] * c;
    }
    // Solves the 2 by 2 normal equations; sc is not zero in general when the block holds a broken
    // cycle.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    ToneMeasure m{};
    m.levelDb = 20 * std::log10(std::hypot(a, b));

    static const double kA[7] = {0.27105140069342, -0.43329793923448, 0.21812299954311, -0.06592544638803,
                                 0.01081174209837, -0.00077658482522, 0.00001388721735};
    std::vector<std::complex<double>> buf(n);
    for (size_t i = 0; i < n; ++i) {
        double w = 0;
        for (int k = 0; k < 7; ++k)
            w += kA[k] * std::cos(2 * M_PI * k * (double)i / (double)n);
        buf[i] = x[i] * w;
    }
    fft(buf);
    const size_t half = n / 2;
    std::vector<double> p(half);
    for (size_t k = 0; k < half; ++k)
        p[k] = std::norm(buf[k]);
    // Needs c >= kLobe and c + kLobe < half, or the sum leaves p.
    auto lobe = [&](size_t c) {
        double e = 0;
        for (size_t k = c - kLobe; k <= c + kLobe; ++k)
            e += p[k];
        return e;
    };
    const size_t tone = (size_t)std::llround(freq / rate * (double)n);
    const double toneE = lobe(tone);
    m.spurDb = -400;
    for (size_t k = kLobe; k + kLobe < half; ++k) {
        // The first bin measured above the tone is tone + 15, whose sum starts at tone + 8, just
        // past the tone's own lobe. Adding on the left avoids a size_t wrapping below zero.
        if (k + 2 * kLobe >= tone && k <= tone + 2 * kLobe)
            continue;
        double db = 10 * std::log10(lobe(k) / toneE + 1e-300);
        if (db > m.spurDb)
            m.spurDb = db, m.spurHz = (double)k * rate / (double)n;
    }
    return m;
}

} // namespace fixtures
