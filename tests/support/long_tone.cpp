#include "support/long_tone.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fixtures {

bool writeLongTone(const std::string& path, int sfFormat, int rate, double seconds, double freq, double amp)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = sfFormat;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf) return false;
    std::vector<float> buf(2 * 8192);
    const long total = long(seconds * rate);
    bool ok = true;
    for (long at = 0; at < total && ok; at += 8192) {
        const long n = std::min<long>(8192, total - at);
        for (long i = 0; i < n; ++i)
            buf[2 * i] = buf[2 * i + 1] = float(amp * std::sin(2 * M_PI * freq * double(at + i) / rate));
        ok = sf_writef_float(sf, buf.data(), n) == n;
    }
    sf_close(sf);
    return ok;
}

}  // namespace fixtures
