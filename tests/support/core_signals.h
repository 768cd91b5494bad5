// Signals for the engine's streaming tests: float WAV files whose every
// sample tells where in the file it came from, so a rendered sample shows
// which file position the engine played.
#pragma once

#include <functional>
#include <string>

namespace core_signals {

// Value of the position ramp at `seconds` of the file: 1/100 per second, so a
// 40 s file stays below the limiter's ceiling.
inline double rampValue(double seconds)
{
    return seconds / 100.0;
}
inline double rampSeconds(double value)
{
    return value * 100.0;
}

// Stereo 32-bit float WAV with sample(frame) on both channels; true on success.
bool writeFloatWav(const std::string& path, int rate, long frames, const std::function<float(long)>& sample);

// The position ramp over `seconds` at `rate`.
bool writeRampWav(const std::string& path, int rate, double seconds);

} // namespace core_signals
