// Voice slots, ring entries and the limiter state held inside the context.
// (Placeholder shapes; the engine core fills them in.)
#pragma once

#include <stdint.h>

struct engine_command {
    int32_t type;
    int32_t handle;
    int32_t arg;
    double time_a;
    double time_b;
};

struct engine_voice {
    int state = 0;
    uint32_t generation = 1;
};

struct engine_limiter {
    int limiter_len = 0;
};
