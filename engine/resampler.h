// Polyphase windowed-sinc resampler (Kaiser, 32 taps, 512 phases with linear
// interpolation between phases) from a decoder's rate to the engine rate.
// A pass-through when the rates are equal.
#pragma once

#include <stdint.h>

struct engine_decoder;

enum { ENGINE_RESAMPLER_TAPS = 32, ENGINE_RESAMPLER_PHASES = 512, ENGINE_RESAMPLER_RING = 8224 };

struct engine_resampler {
    int active;       // 0 pass-through, 1 resampling
    double step;      // source frames per output frame
    float* table;     // (PHASES + 1) x TAPS coefficients
    float* src_ring;  // RING stereo frames around the read position
    int ring_capacity;
    int ring_fill;
    int end_index;  // ring index where the source ended, -1 while not ended
    int source_done;
    double read_pos;  // ring frames; fraction is the filter phase
};

int engine_resampler_init(engine_resampler* r, int source_rate, int target_rate);  // 0 or -8
void engine_resampler_free(engine_resampler* r);
int engine_resampler_seek(engine_resampler* r, engine_decoder* d, double source_frame);  // 0 or -5
int64_t engine_resampler_read(engine_resampler* r, engine_decoder* d, float* out, int64_t frames);
