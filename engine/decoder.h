// Decoder front end: one record per open file, two back ends behind it
// (libsndfile for WAV/FLAC/MP3, FFmpeg for the AAC family, video containers,
// CAF and AIFF), chosen by extension with the other as fallback. Hands out
// interleaved stereo float frames at the file's own rate.
#pragma once

#include <stdint.h>

struct engine_decoder;

// 0, or -4/-5/-8; on failure *out is null.
int engine_decoder_open(const char* path, int accurate_seek, engine_decoder** out);
void engine_decoder_close(engine_decoder* d);
int engine_decoder_rate(const engine_decoder* d);
int engine_decoder_channels(const engine_decoder* d);
int64_t engine_decoder_length(const engine_decoder* d);  // frames at the file's rate, -1 unknown
int engine_decoder_kind(const engine_decoder* d);        // 1 libsndfile, 3 FFmpeg
int engine_decoder_seek(engine_decoder* d, int64_t frame);  // 0 or -5
// Up to `frames` stereo frames into out (2 * frames floats); 0 = end or error.
int64_t engine_decoder_read_stereo(engine_decoder* d, float* out, int64_t frames);
