// An effect clip: a whole file decoded into memory at the engine rate, shared
// by reference count between the pad that loaded it and every voice playing it.
// Voices are freed on the loader thread while the application releases clips
// on the main thread, hence the atomic count.
#pragma once

#include <stdint.h>

#include <atomic>

#include "engine.h"

struct engine_clip {
    float* clip_data = nullptr;  // interleaved stereo frames (malloc'd)
    int64_t frame_count = 0;
    int32_t clip_rate = 0;  // engine rate at load time
    std::atomic<int32_t> refcount{0};
};

// Adds one reference (a voice that starts playing the clip); null is accepted.
void engine_clip_retain(engine_clip* clip);
