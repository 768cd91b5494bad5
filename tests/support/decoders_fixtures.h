// Decoder and resampler test helpers: whole-file reads through the decoder
// front end.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "support/audio_fixtures.h"

struct engine_decoder;

namespace fixtures {

// Every remaining stereo frame of d, read in blocks of `block` frames.
std::vector<float> readAllStereo(engine_decoder* d, int64_t block = 4096);

// Renames by copying, so the source stays for other cases.
bool copyFile(const std::string& from, const std::string& to);

} // namespace fixtures
