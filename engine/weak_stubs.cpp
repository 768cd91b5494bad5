// Temporary weak stand-ins so that each part of the engine links while the
// others are being written; every real definition overrides them. Removed
// once the engine is complete.
#include <cstring>

#include "decoder.h"
#include "engine_internal.h"
#include "resampler.h"

// At link time a strong definition of the same symbol replaces a weak one without a
// duplicate-definition error.
#define WEAK __attribute__((weak))

// Gives silence: frames counts stereo pairs, so 512 frames clear 1024 floats in out. Commands are
// still drained first, through whichever engine_drain_commands is linked.
WEAK void engine_render(engine_context* e, float* out, uint32_t frames) {
    engine_drain_commands(e);
    std::memset(out, 0, sizeof(float) * 2 * frames);
}
WEAK void engine_segment_switch(engine_voice*, int) {}
WEAK void engine_limiter_reset(engine_limiter*, int) {}
// Linear, clamped to 0..1: 0.25 stays 0.25, -1 gives 0 and 3 gives 1.
WEAK double engine_fade_law(double x) { return x <= 0 ? 0 : x >= 1 ? 1 : x; }

WEAK int engine_handle_slot(engine_context*, engine_voice_handle, bool) { return -1; }
WEAK void engine_drain_commands(engine_context*) {}
WEAK void engine_voice_recompute_status(engine_voice*) {}
WEAK void engine_voice_free(engine_voice*) {}
WEAK engine_voice_handle engine_voice_claim(engine_context*, const char*, engine_clip*, const engine_voice_options*) {
    return 0;
}
WEAK void engine_push_command(engine_context*, int, engine_voice_handle, int, double, double) {}

// Clears the caller's pointer before failing, so no stale decoder is left in it; out itself may be
// null.
WEAK int engine_decoder_open(const char*, int, engine_decoder** out) {
    if (out) *out = nullptr;
    return ENGINE_CANNOT_DECODE;
}
WEAK void engine_decoder_close(engine_decoder*) {}
WEAK int engine_decoder_rate(const engine_decoder*) { return 0; }
WEAK int engine_decoder_channels(const engine_decoder*) { return 0; }
WEAK int64_t engine_decoder_length(const engine_decoder*) { return -1; }
WEAK int engine_decoder_kind(const engine_decoder*) { return 0; }
WEAK int engine_decoder_seek(engine_decoder*, int64_t) { return ENGINE_CANNOT_DECODE; }
WEAK int64_t engine_decoder_read_stereo(engine_decoder*, float*, int64_t) { return 0; }

// Reports success with a zeroed state, ignoring both numbers; r must not be null.
WEAK int engine_resampler_init(engine_resampler* r, int, int) {
    std::memset(r, 0, sizeof *r);
    return 0;
}
WEAK void engine_resampler_free(engine_resampler*) {}
WEAK int engine_resampler_seek(engine_resampler*, engine_decoder*, double) { return 0; }
// Passes the decoder's frames through unconverted and never touches the resampler. With the stub
// decoder linked that is 0 frames.
WEAK int64_t engine_resampler_read(engine_resampler*, engine_decoder* d, float* out, int64_t frames) {
    return engine_decoder_read_stereo(d, out, frames);
}

extern "C" {
WEAK void engine_clip_release(engine_clip*) {}
}
