// Voice slots, streaming segments, ring entries and the limiter state: the
// fixed records held inside the engine context, so nothing on the real-time
// path allocates. Fields written by one thread and read by another are atomic;
// single values written directly by the application use relaxed stores that
// the mixer reads once per chunk.
#pragma once

#include <stdint.h>

#include <atomic>

#include "resampler.h"

struct engine_decoder;
struct engine_clip;

enum {
    ENGINE_SEGMENTS = 4,
    ENGINE_SEGMENT_FRAMES = 262144,  // ring of stereo frames per segment (~5.5 s at 48 kHz)
    ENGINE_BLOCK = 256,              // mixer block, frames
    ENGINE_CHUNK = 32,               // gain evaluation chunk, frames
    ENGINE_LIMITER_MAX = 512,
};

// The numbers are the ones the plain C interface reports (engine_voice_info),
// converted at that edge only.
enum class engine_command_type : int32_t {
    start,
    pause,
    resume,
    stop,
    unfade,
    kill,
    release,
    arm_segue,
    disarm_segue,
};
enum class engine_play_state : int32_t { idle, playing, paused, stopped };
enum class engine_voice_status : int32_t { none, loading, ready, playing, paused, ended, error };
enum class engine_end_reason : int32_t { not_ended, reached_end, stopped, killed };
// none: no fade runs; db_curve: the fade law towards silence; cosine_out: the
// quarter cosine of crossfades and segues; sine_in: the quarter sine rising.
enum class engine_fade_shape : int32_t { none, db_curve, cosine_out, sine_in };

struct engine_command {
    engine_command_type type;
    int32_t handle;
    int32_t arg;
    double time_a;
    double time_b;
};

struct engine_segment {
    float* frames = nullptr;          // ring of ENGINE_SEGMENT_FRAMES stereo frames (null for a clip)
    std::atomic<int64_t> written{0};  // loader advances after writing (release)
    std::atomic<int64_t> read{0};     // mixer advances
    std::atomic<int> eof{0};
    double seg_start_s = 0;  // file position of the first frame, seconds
    int rate = 0;            // engine rate the segment was resampled to
    const float* clip_frames = nullptr;
    int64_t clip_count = 0;
    engine_decoder* decoder = nullptr;
    engine_resampler resampler{};
    std::atomic<int> done{0};  // atomic so that engine_wait_idle may look from another thread
    // Engine code (-5) when the decoder stopped short of the file's known end
    // (read error, file gone from under us). Set together with eof, so the
    // mixer ends the voice on it like on a normal end; engine_voice_recompute_status
    // then turns that end into status 6 with the voice's `error` set, instead
    // of a failure reported as a clean end.
    std::atomic<int> error{0};
};

struct engine_voice {
    std::atomic<int> state{0};  // 0 free, 1 in use, 2 released
    std::atomic<uint32_t> generation{1};
    char* path = nullptr;
    engine_clip* clip = nullptr;
    int bus = 0;
    std::atomic<double> trim_in_s{0}, trim_out_s{0}, fade_in_s{0}, fade_out_s{0}, gain_db{0};
    std::atomic<int> loop{0};
    std::atomic<double> seek_s{0};
    std::atomic<int32_t> load_request{0};
    std::atomic<int32_t> pending_segment{-1};
    std::atomic<int32_t> loop_segment{-1};
    std::atomic<int> segment_state[ENGINE_SEGMENTS] = {};  // 0 empty, 1 open, 2 to be freed
    engine_segment segments[ENGINE_SEGMENTS];
    std::atomic<int> busy{0};
    std::atomic<int32_t> next_pending{-1};
    std::atomic<int32_t> next_loop{-1};
    std::atomic<int32_t> handled_request{0};  // stored after next_pending is published
    std::atomic<int> open_failed{0};
    // Engine code of the last failed attempt to open the loop segment (0 after
    // a success). A looping voice whose file went away would otherwise wait
    // for a loop segment forever, playing silence as "playing": the mixer ends
    // a looping voice that reached its end with no loop segment ready while
    // this is set, and the status rule turns that end into status 6.
    std::atomic<int32_t> loop_error{0};
    // Written by the preparer only: where and at what rate it opened each
    // segment, so a published loop segment can be judged without touching
    // segment fields that the loader may be clearing.
    std::atomic<double> opened_at_s[ENGINE_SEGMENTS] = {};
    std::atomic<int> opened_rate[ENGINE_SEGMENTS] = {};

    // Consumer side (mixer, or the loader while no device runs).
    engine_play_state play_state = engine_play_state::idle;
    int start_requested = 0;
    int start_paused = 0;
    double start_fade_s = 0;
    int current_segment = -1;
    int outgoing_segment = -1;
    double declick = 1.0;
    float gain_now = 0, outgoing_gain = 0;
    float fade_gain = 1.0f, fade_from = 0, fade_to = 0;
    double fade_pos = 0, fade_step = 0;
    engine_fade_shape fade_shape = engine_fade_shape::none;
    int stop_when_faded = 0;
    engine_end_reason end_reason_after_fade = engine_end_reason::not_ended;
    double pause_now = 1.0, pause_target = 1.0, pause_step = 0;
    float volume_now = 1.0f;
    int segue_armed = 0;
    int32_t segue_target = 0;
    double segue_at_s = 0, segue_xfade_s = 0;

    // Published for engine_voice_get_info (read field by field on the main thread).
    std::atomic<double> position_s{0}, duration_s{0}, fade_gain_out{1.0}, fade_remaining_s{0};
    std::atomic<engine_voice_status> status{engine_voice_status::none};
    std::atomic<engine_end_reason> end_reason{engine_end_reason::not_ended};
    std::atomic<int32_t> fading_to_stop{0}, segue_started_handle{0}, error{0};

    // Blocks the mixer left silent for this voice, by cause (mixer writes,
    // anyone reads): its ring had no frames yet, or its play range ended with
    // no loop segment ready. Their sum per engine is `underruns`.
    std::atomic<int32_t> underruns_ring{0}, underruns_loop{0};
};

struct engine_limiter {
    int limiter_len = 96;
    int limiter_pos = 0;
    float delay[ENGINE_LIMITER_MAX * 2] = {};
    float minima[ENGINE_LIMITER_MAX] = {};
    float queue_val[ENGINE_LIMITER_MAX + 1] = {};
    int queue_stamp[ENGINE_LIMITER_MAX + 1] = {};
    int queue_head = 0, queue_tail = 0;
    int limiter_clock = 0;
    double limiter_sum = 0;
    float limiter_env = 1.0f;
    float limiter_ceiling = 0.89125091f;
    float limiter_release = 0.00020831163f;
};
