// Long audio files for benchmarks, written in pieces so a ten-minute file
// needs little memory.
#pragma once

#include <string>

namespace fixtures {

// A stereo sine of `freq` Hz at linear amplitude `amp`, `seconds` long, in any
// libsndfile format (SF_FORMAT_* major | subtype); true on success.
bool writeLongTone(const std::string& path, int sfFormat, int rate, double seconds, double freq = 440.0,
                   double amp = 0.3);

} // namespace fixtures
