// Audio files made by the tests themselves: tones and arbitrary signals
// written with libsndfile, other formats converted with the ffmpeg tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

enum class Format { Wav, Flac, Mp3, Aiff };

// A fresh, empty folder in the process's scratch folder (support/scratch.h):
// removed with it when the process ends, unless a test failed.
std::string tempDir(const std::string& tag);

// Interleaved samples with `channels` channels at `rate`.
bool writeSignal(const std::string& path, Format f, int rate, int channels, const std::vector<float>& interleaved);

// Any libsndfile format (SF_FORMAT_* major | subtype).
bool writeSndfile(const std::string& path, int sfFormat, int rate, int channels, const std::vector<float>& interleaved);

// A sine of `freq` Hz at linear amplitude `amp` on every channel.
bool writeTone(const std::string& path, Format f, int rate, int channels, double seconds, double freq = 1000.0,
               double amp = 0.5);

// The one sine generator of the tests: `seconds` of a sine of `freq` Hz at
// linear amplitude `amp`, the same on every channel, interleaved. `phase` in
// radians at the first frame (a later piece of a longer tone).
std::vector<float> tone(int rate, int channels, double seconds, double freq, double amp, double phase = 0);

// Runs `ffmpeg -y -loglevel error -i src <args> dst`; true on exit code 0.
bool ffmpegConvert(const std::string& src, const std::string& dst, const std::string& args = "");

// A WAV as a recorder leaves one it never finished: a "LIST" chunk with the
// title (none when empty) before a data chunk whose size says 0xFFFFFFF0,
// then zeros up to `totalBytes`. Sparse: a 10 GiB file costs a few KB.
bool writeHugeWav(const std::string& path, const std::string& title, uint64_t totalBytes);

} // namespace fixtures
