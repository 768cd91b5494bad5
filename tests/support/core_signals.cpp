/*
 * Writes stereo float WAVs block by block from a function of the frame number; writeRampWav passes
 * the position ramp as that function.
 */
#include "support/core_signals.h"

#include <sndfile.h>

#include <vector>

namespace core_signals {

bool writeFloatWav(const std::string& path, int rate, long frames, const std::function<float(long)>& sample)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf)
        return false;
    std::vector<float> buf;
    bool ok = true;
    // Blocks keep the buffer small for long files: 100000 frames go out as 65536 and then 34464,
    // and a short write ends the loop.
    for (long at = 0; at < frames && ok; at += 65536) {
        long n = std::min<long>(65536, frames - at);
        buf.resize(2 * (size_t)n);
        for (long i = 0; i < n; ++i)
            buf[2 * i] = buf[2 * i + 1] = sample(at + i);
        ok = sf_writef_float(sf, buf.data(), n) == n;
    }
    sf_close(sf);
    return ok;
}

bool writeRampWav(const std::string& path, int rate, double seconds)
{
    return writeFloatWav(path, rate, (long)(seconds * rate),
                         [rate](long i) { return (float)rampValue((double)i / rate); });
}

} // namespace core_signals
