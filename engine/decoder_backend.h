// The decoder record and the two back ends behind engine_decoder_*. Only the
// decoder's own files include this; everyone else sees the opaque record.
#pragma once

#include <stdint.h>

#include "engine.h"

struct sf_private_tag;
struct engine_ffmpeg_file;

enum { ENGINE_DECODER_SNDFILE = 1, ENGINE_DECODER_FFMPEG = 3 };

struct engine_decoder {
    int kind;                 // 0 while no back end holds the file
    sf_private_tag* decoder;  // valid when kind is 1
    int file_channels;
    int file_rate;
    int64_t length_frames;  // frames at file_rate; -1 unknown
    float* scratch;         // interleaved multichannel read buffer
    int64_t scratch_frames;
    engine_ffmpeg_file* audio_file;  // valid when kind is 3
    int64_t seek_preroll;            // frames decoded and dropped before a seek target
};

// Each open fills kind, channels, rate and length and returns 0, or returns
// -4/-5/-8 and leaves the record as it found it.
int engine_sndfile_open(engine_decoder* d, const char* path);
void engine_sndfile_close(engine_decoder* d);
int engine_sndfile_seek(engine_decoder* d, int64_t frame);
// Interleaved frames with the file's channel count.
int64_t engine_sndfile_read(engine_decoder* d, float* out, int64_t frames);

int engine_ffmpeg_open(engine_decoder* d, const char* path);
void engine_ffmpeg_close(engine_decoder* d);
int engine_ffmpeg_seek(engine_decoder* d, int64_t frame);
int64_t engine_ffmpeg_read(engine_decoder* d, float* out, int64_t frames);

