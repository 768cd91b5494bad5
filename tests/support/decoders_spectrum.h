// Spectral measurements for the resampler tests: a sine's level by a least
// squares fit, and everything else in the spectrum relative to it.
#pragma once

#include <vector>

namespace fixtures {

struct ToneMeasure {
    double levelDb; // fitted amplitude of the expected sine, dB re 1.0
    double spurDb;  // strongest other component (energy in one window main lobe), dB re the tone
    double spurHz;  // where that component sits
};

// `x`: mono samples at `rate` (a power-of-two count); `freq`: the sine that
// should be there. Uses a 7-term Blackman-Harris window (sidelobes near
// -180 dB), so leakage never hides a spur above -150 dB.
ToneMeasure measureTone(const std::vector<double>& x, double rate, double freq);

} // namespace fixtures
