// The real-time mixer: everything here runs on the rendering thread (the
// device callback, or the caller's thread offline) without locks or allocation.
#pragma once

#include <stdint.h>

struct engine_context;
struct engine_voice;
struct engine_limiter;

// Renders `frames` stereo frames into out: drains the command ring, mixes the
// voices in 256-frame blocks, ducks, applies master gain, limits and meters.
void engine_render(engine_context* e, float* out, uint32_t frames);
// Adopts a voice's pending segment (also run by the loader while no device runs).
void engine_segment_switch(engine_voice* v, int rate);
// Look-ahead 2 ms at the rate (8 … 512 frames), envelope back at unity.
void engine_limiter_reset(engine_limiter* l, int rate);
// Fade law: x is the fraction of the fade still to go towards silence.
double engine_fade_law(double x);
