// Effect clips: decoded whole into memory ahead of time so that a pad starts
// in the mixer's next block, however busy the disk is, and as often as the
// operator presses it.
#include <cstdlib>
#include <new>

#include "clip.h"
#include "decoder.h"
#include "engine_internal.h"
#include "resampler.h"

namespace {

constexpr int64_t kReadFrames = 8192;

float* grow(float* buf, int64_t frames) {
    return static_cast<float*>(std::realloc(buf, size_t(frames) * 2 * sizeof(float)));
}

}  // namespace

void engine_clip_retain(engine_clip* clip) {
    if (clip) clip->refcount.fetch_add(1);
}

extern "C" {

engine_clip* engine_clip_load(engine_context* e, const char* path, double* duration_out, double max_seconds) {
    if (!e || !path) return nullptr;
    int r = e->sample_rate.load();
    if (r <= 0) r = 48000;

    engine_decoder* d = nullptr;
    if (engine_decoder_open(path, 0, &d) != ENGINE_OK || !d) return nullptr;
    engine_resampler rs{};
    if (engine_resampler_init(&rs, engine_decoder_rate(d), r) != ENGINE_OK) {
        engine_decoder_close(d);
        return nullptr;
    }
    if (rs.active) engine_resampler_seek(&rs, d, 0.0);

    int64_t room = int64_t(30) * r;
    int64_t count = 0;
    float* buf = grow(nullptr, room);
    bool failed = buf == nullptr;
    while (!failed) {
        if (room - count < kReadFrames) {
            float* bigger = grow(buf, room * 2);
            if (!bigger) {
                failed = true;
                break;
            }
            buf = bigger;
            room *= 2;
        }
        const int64_t got = engine_resampler_read(&rs, d, buf + 2 * count, kReadFrames);
        if (got <= 0) break;
        count += got;
        // A clip may overshoot the maximum by less than one read.
        if (max_seconds > 0 && double(count) >= double(r) * max_seconds) break;
    }
    engine_resampler_free(&rs);
    engine_decoder_close(d);

    engine_clip* clip = failed || count == 0 ? nullptr : new (std::nothrow) engine_clip;
    if (!clip) {
        std::free(buf);
        return nullptr;
    }
    if (float* fitted = grow(buf, count)) buf = fitted;
    clip->clip_data = buf;
    clip->frame_count = count;
    clip->clip_rate = r;
    clip->refcount.store(1);
    if (duration_out) *duration_out = double(count) / r;
    return clip;
}

void engine_clip_release(engine_clip* clip) {
    if (!clip) return;
    if (clip->refcount.fetch_sub(1) == 1) {
        std::free(clip->clip_data);
        delete clip;
    }
}

engine_voice_handle engine_clip_play(engine_context* e, engine_clip* clip, double gain_db) {
    if (!e || !clip) return 0;
    engine_voice_options opt{};
    opt.gain_db = gain_db;
    opt.bus = 1;
    // The voice's reference is taken before the slot is published, so that a
    // concurrent release by the pad's owner can never free the clip under it.
    engine_clip_retain(clip);
    const engine_voice_handle h = engine_voice_claim(e, nullptr, clip, &opt);
    const int slot = h ? engine_handle_slot(e, h, false) : -1;
    if (slot < 0) {
        engine_clip_release(clip);
        return 0;
    }

    engine_voice* v = &e->voices[slot];
    v->duration_s.store(double(clip->frame_count) / clip->clip_rate);
    // The clip's frames are the segment: no ring, no decoder, nothing for the
    // worker threads to do.
    engine_segment& s = v->segments[0];
    s.clip_frames = clip->clip_data;
    s.clip_count = clip->frame_count;
    s.rate = clip->clip_rate;
    s.seg_start_s = 0;
    s.eof.store(1);
    v->segment_state[0].store(1);
    v->pending_segment.store(0, std::memory_order_release);
    engine_push_command(e, engine_command_type::start, h, 0, 0.0, 0.0);
    return h;
}

}  // extern "C"
