// Decoder and resampler test helpers: files in formats the shared fixtures do
// not write, and whole-file reads through the decoder front end.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct engine_decoder;

namespace fixtures {

// Interleaved samples written with libsndfile in any of its formats
// (SF_FORMAT_* major | subtype).
bool writeSndfile(const std::string& path, int sfFormat, int rate, int channels, const std::vector<float>& interleaved);

// Every remaining stereo frame of d, read in blocks of `block` frames.
std::vector<float> readAllStereo(engine_decoder* d, int64_t block = 4096);

// Renames by copying, so the source stays for other cases.
bool copyFile(const std::string& from, const std::string& to);

}  // namespace fixtures
