// The decoder record and the two back ends behind engine_decoder_*. Only the
// decoder's own files include this; everyone else sees the opaque record.
#pragma once

#include <stdint.h>

#include "engine.h"

struct sf_private_tag;
struct engine_ffmpeg_file;
struct mpg123_handle_struct;
typedef struct mpg123_handle_struct mpg123_handle;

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
    int fd;                          // the checked regular file both back ends read; -1 none
    int64_t file_bytes;              // its size when opened
    int64_t position;                // file frame the next read hands out
    mpg123_handle* mpeg;             // valid when kind is 1 and the file is MPEG audio
    int mpeg_cut;                    // the stream changed format: nothing more is read
};

// Each open reads d->fd, fills kind, channels, rate and length and returns 0,
// or returns -4/-5/-8 and leaves the record as it found it. Seeks leave
// d->position at the frame the next read hands out.
int engine_sndfile_open(engine_decoder* d);
void engine_sndfile_close(engine_decoder* d);
int engine_sndfile_seek(engine_decoder* d, int64_t frame);
// Interleaved frames with the file's channel count.
int64_t engine_sndfile_read(engine_decoder* d, float* out, int64_t frames);

// MPEG audio through mpg123, kind 1 like the rest of libsndfile's formats;
// the sndfile functions pass through to these while d->mpeg is set.
int engine_mpg123_open(engine_decoder* d);
void engine_mpg123_close(engine_decoder* d);
int engine_mpg123_seek(engine_decoder* d, int64_t frame);
int64_t engine_mpg123_read(engine_decoder* d, float* out, int64_t frames);

int engine_ffmpeg_open(engine_decoder* d);
void engine_ffmpeg_close(engine_decoder* d);
int engine_ffmpeg_seek(engine_decoder* d, int64_t frame);
int64_t engine_ffmpeg_read(engine_decoder* d, float* out, int64_t frames);
