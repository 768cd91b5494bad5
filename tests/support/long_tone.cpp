/*
 * Writes a stereo tone to a sound file in pieces of at most 8192 frames, so memory use stays small
 * however long the tone.
 */
#include "support/long_tone.h"

#include "support/audio_fixtures.h"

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
    if (!sf)
        return false;
    const long total = long(seconds * rate);
    bool ok = true;
    for (long at = 0; at < total && ok; at += 8192) {
        // The last piece is shorter: 48000 frames make five full pieces and one of 7040.
        const long n = std::min<long>(8192, total - at);
        // The phase continues from frame `at`; restarting at zero would click at the joins.
        const std::vector<float> piece =
            tone(rate, 2, double(n) / rate, freq, amp, 2 * M_PI * freq * double(at) / rate);
        ok = sf_writef_float(sf, piece.data(), n) == n;
    }
    sf_close(sf);
    return ok;
}

} // namespace fixtures
