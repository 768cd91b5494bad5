// Decoder front end: one record per open file, two back ends behind it
// (libsndfile for WAV/FLAC/MP3, FFmpeg for the AAC family, video containers,
// CAF and AIFF), chosen by extension with the other as fallback. Hands out
// interleaved stereo float frames at the file's own rate.
#pragma once

#include <stdint.h>

struct engine_decoder;

// 0, or -4/-5/-8; on failure *out is null. Anything but a regular file
// (a FIFO, a device, a folder) is -5 at once, and so is a rate outside
// 1 kHz to 768 kHz.
int engine_decoder_open(const char* path, int accurate_seek, engine_decoder** out);
// Tests only: a function every open calls with the path once the file is
// open and before a back end reads it (the mp3 back end's index of files
// already scanned included), on the opening thread, so that a test can hold
// a decoding job exactly there. Null, as it starts: nothing is called.
typedef void (*engine_open_seam)(const char* path);
void engine_set_open_seam(engine_open_seam seam);
void engine_decoder_close(engine_decoder* d);
int engine_decoder_rate(const engine_decoder* d);
int engine_decoder_channels(const engine_decoder* d);
// Frames at the file's rate, -1 unknown (or claimed beyond what the file's
// size allows); once a read has come up short, the frames that decoded.
int64_t engine_decoder_length(const engine_decoder* d);
int engine_decoder_kind(const engine_decoder* d);           // 1 libsndfile, 3 FFmpeg
int engine_decoder_seek(engine_decoder* d, int64_t frame);  // 0 or -5
// Up to `frames` stereo frames into out (2 * frames floats); 0 = end or error.
// Every sample handed out is finite and within +-16 (+24 dBFS).
int64_t engine_decoder_read_stereo(engine_decoder* d, float* out, int64_t frames);
