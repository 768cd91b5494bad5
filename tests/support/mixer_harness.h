// Voices for mixer tests without files: a voice whose one segment serves
// frames from memory (the way a clip voice does), placed at any file position,
// on either bus, with any play range. The worker threads leave such voices
// alone, so what is rendered depends only on the mixer and the commands.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/clip.h"
#include "engine/engine_internal.h"
#include "support/audio_fixtures.h"

namespace mixtest {

constexpr int kRate = 48000;
constexpr int kLookAhead = 96; // limiter delay at 48 kHz, frames

struct EngineFree {
    void operator()(engine_context* e) const { engine_destroy(e); }
};
using Engine = std::unique_ptr<engine_context, EngineFree>;

inline Engine offline(int rate = kRate)
{
    return Engine(engine_create_offline(uint32_t(rate)));
}

// A clip holding `interleaved` stereo frames, as engine_clip_load hands one
// out: one reference, owned by the caller.
inline engine_clip* makeClip(const std::vector<float>& interleaved, int rate = kRate)
{
    auto* c = new engine_clip;
    c->frame_count = int64_t(interleaved.size() / 2);
    c->clip_data = static_cast<float*>(std::malloc(sizeof(float) * interleaved.size()));
    std::memcpy(c->clip_data, interleaved.data(), sizeof(float) * interleaved.size());
    c->clip_rate = rate;
    c->refcount.store(1);
    return c;
}

inline std::vector<float> constant(double seconds, float left, float right, int rate = kRate)
{
    std::vector<float> v(size_t(std::llround(seconds * rate)) * 2);
    for (size_t i = 0; i < v.size(); i += 2) {
        v[i] = left;
        v[i + 1] = right;
    }
    return v;
}

inline std::vector<float> sine(double seconds, double freq, float amp, int rate = kRate)
{
    return fixtures::tone(rate, 2, seconds, freq, amp);
}

inline engine_voice* voiceOf(engine_context* e, engine_voice_handle h)
{
    const int slot = engine_handle_slot(e, h, false);
    return slot < 0 ? nullptr : &e->voices[slot];
}

// Points segment `idx` at `clip`'s frames from `first_frame` on, as if the
// file had been opened at seg_start_s.
inline void fillSegment(engine_voice* v, int idx, engine_clip* clip, int64_t first_frame, double seg_start_s)
{
    engine_segment& s = v->segments[idx];
    s.clip_frames = clip->clip_data + 2 * first_frame;
    s.clip_count = clip->frame_count - first_frame;
    s.rate = clip->clip_rate;
    s.seg_start_s = seg_start_s;
    s.read.store(0);
    s.eof.store(1);
    v->segment_state[idx].store(1, std::memory_order_release);
}

// A voice in use whose frames come from `clip` (which gains the voice's
// reference) from first_frame on; that frame is at file position seg_start_s.
// The voice is idle until started, like a file voice that is ready.
inline engine_voice_handle memoryVoice(engine_context* e, engine_clip* clip, const engine_voice_options& opt,
                                       double seg_start_s = 0.0, int64_t first_frame = 0)
{
    engine_clip_retain(clip);
    const engine_voice_handle h = engine_voice_claim(e, nullptr, clip, &opt);
    if (!h) {
        engine_clip_release(clip);
        return 0;
    }
    engine_voice* v = voiceOf(e, h);
    if (!v)
        return 0;
    v->duration_s.store(seg_start_s + double(clip->frame_count - first_frame) / clip->clip_rate);
    fillSegment(v, 0, clip, first_frame, seg_start_s);
    v->pending_segment.store(0, std::memory_order_release);
    return h;
}

inline engine_voice_options options(int bus = 0)
{
    engine_voice_options o{};
    o.bus = bus;
    o.start_s = -1;
    return o;
}

// Hands a looping memory voice its next loop segment (the clip's frames from
// the play range's start) when it has none waiting, the way the preparer does
// for a file. Waits for the loader to free a used segment when all are taken.
inline bool supplyLoopSegment(engine_voice* v, engine_clip* clip, double clip_start_s)
{
    if (v->loop_segment.load() >= 0)
        return true;
    const double in = v->trim_in_s.load();
    const int64_t first = std::llround((in - clip_start_s) * clip->clip_rate);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < ENGINE_SEGMENTS; ++i) {
            if (i == v->current_segment || i == v->outgoing_segment)
                continue;
            if (v->segment_state[i].load(std::memory_order_acquire) != 0)
                continue;
            fillSegment(v, i, clip, first, in);
            v->loop_segment.store(i, std::memory_order_release);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline std::vector<float> render(engine_context* e, int frames)
{
    std::vector<float> out(size_t(frames) * 2);
    engine_render_offline(e, out.data(), uint32_t(frames));
    return out;
}

inline engine_voice_info info(engine_context* e, engine_voice_handle h)
{
    engine_voice_info i{};
    engine_voice_get_info(e, h, &i);
    return i;
}

inline double db(double gain)
{
    return 20.0 * std::log10(std::max(gain, 1e-12));
}

} // namespace mixtest
