// Voice slots, their handles and direct setters, the command ring and the
// effect of every command. Producers are application threads; the one consumer
// is the mixer (or the loader while no device runs), which takes no lock.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decoder.h"
#include "engine_internal.h"
#include "resampler.h"
#include "streaming.h"

namespace {

// A handle holds the slot index plus one in its low 8 bits and the generation in the 22 bits
// above, so slot 4 at generation 3 gives 0x305 (773). The largest generation still leaves the sign
// bit clear, so a valid handle is positive and 0 can mean "no voice". The counter itself runs over
// 32 bits, which is why both building and checking a handle cut it to this width.
constexpr uint32_t kGenerationMask = 0x3FFFFF;  // 22 bits of generation in a handle

// The rate is a divisor in every ramp step below. Falling back to 48000 while none is set keeps
// those steps finite.
int commandRate(engine_context* e) {
    int r = e->sample_rate.load(std::memory_order_relaxed);
    return r > 0 ? r : 48000;
}

// Everything a fresh voice starts with; the slot is free, so no other thread
// reads it until state goes to 1.
void resetVoice(engine_voice& v) {
    // The generation is not reset here: it tells the handles of earlier occupants from the new
    // one. Path, clip, options and volume_now are left too, because engine_voice_claim fills them
    // in afterwards.
    for (int i = 0; i < ENGINE_SEGMENTS; ++i) {
        engine_segment_reset(&v.segments[i]);
        v.segment_state[i].store(0, std::memory_order_relaxed);
        v.opened_at_s[i].store(0, std::memory_order_relaxed);
        v.opened_rate[i].store(0, std::memory_order_relaxed);
    }
    v.pending_segment.store(-1);
    v.loop_segment.store(-1);
    v.next_pending.store(-1);
    v.next_loop.store(-1);
    v.current_segment = -1;
    v.outgoing_segment = -1;
    v.busy.store(0);
    v.handled_request.store(0);
    v.load_request.store(0);
    v.open_failed.store(0);
    v.loop_error.store(0);
    v.underruns_ring.store(0);
    v.underruns_loop.store(0);
    v.play_state = engine_play_state::idle;
    v.start_requested = 0;
    v.start_paused = 0;
    v.start_fade_s = 0;
    v.declick = 1.0;
    v.gain_now = 0;
    v.outgoing_gain = 0;
    v.fade_gain = 1.0f;
    v.fade_from = v.fade_to = 0;
    v.fade_pos = v.fade_step = 0;
    v.fade_shape = engine_fade_shape::none;
    v.stop_when_faded = 0;
    v.end_reason_after_fade = engine_end_reason::not_ended;
    v.pause_now = v.pause_target = 1.0;
    v.pause_step = 0;
    v.segue_armed = 0;
    v.segue_target = 0;
    v.segue_at_s = v.segue_xfade_s = 0;
    v.position_s.store(0);
    v.duration_s.store(0);
    v.fade_remaining_s.store(0);
    v.fade_gain_out.store(1.0);
    v.status.store(engine_voice_status::loading);
    v.end_reason.store(engine_end_reason::not_ended);
    v.fading_to_stop.store(0);
    v.segue_started_handle.store(0);
    v.error.store(0);
}

engine_voice* voiceFor(engine_context* e, engine_voice_handle h, bool requireInUse) {
    int slot = engine_handle_slot(e, h, requireInUse);
    return slot < 0 ? nullptr : &e->voices[slot];
}

// Stop at once: final, nothing more plays.
void stopNow(engine_voice& v, engine_end_reason reason) {
    // The play state and end reason must be stored before the recompute at the end, which derives
    // the status from both. applyCommand lets no start, pause, resume, stop or kill act on a
    // stopped voice, so this state lasts until the slot is reset.
    v.play_state = engine_play_state::stopped;
    v.start_requested = 0;
    v.segue_armed = 0;
    v.end_reason.store(reason);
    v.fading_to_stop.store(0);
    engine_voice_recompute_status(&v);
}

// Begins a fade rather than a stop: the play state stays playing, and stop_when_faded marks what
// follows at the end. It sets off from the present fade_gain, so a stop at 0.4 during a fade-in
// falls from 0.4 instead of jumping to 1 first. The step is the share of the fade per frame: 2 s
// at 48000 Hz gives 1/96000.
void fadeToStop(engine_voice& v, engine_fade_shape shape, double step, engine_end_reason reason) {
    v.fade_from = v.fade_gain;
    v.fade_to = 0;
    v.fade_pos = 0;
    v.fade_step = step;
    v.fade_shape = shape;
    v.stop_when_faded = 1;
    v.end_reason_after_fade = reason;
    v.fading_to_stop.store(1);
    v.segue_armed = 0;
}

// A command that does not suit the voice's play state is ignored without a report. r is the output
// rate in frames per second, which turns the seconds in a command into steps per frame.
void applyCommand(engine_voice& v, const engine_command& c, double r) {
    switch (c.type) {
        case engine_command_type::start:
            // Only an idle voice takes a start, so a repeated start changes nothing and an ended
            // voice cannot be replayed. The request is merely noted, since the voice may have no
            // segment yet.
            if (v.play_state == engine_play_state::idle) {
                v.start_requested = 1;
                v.start_fade_s = c.time_a;
            }
            break;
        case engine_command_type::pause:
            if (v.play_state == engine_play_state::idle) {
                // Order matters before playback: a pause after a queued start makes the voice
                // start paused, while a pause with no start pending is forgotten.
                if (v.start_requested) v.start_paused = 1;
            } else if (v.play_state == engine_play_state::playing) {
                // The pause is a 10 ms ramp, 480 frames at 48000 Hz. The play state remains
                // playing meanwhile, and a pause_target of 0 is what shows that a pause is under
                // way.
                v.pause_target = 0;
                v.pause_step = 1.0 / (0.01 * r);
            }
            break;
        case engine_command_type::resume:
            if (v.play_state == engine_play_state::idle) {
                // This lifts a pending paused start and replaces its fade, but start_requested is
                // untouched: resuming a voice that was not started does not start it.
                v.start_paused = 0;
                v.start_fade_s = c.time_a;
            } else if (v.play_state == engine_play_state::playing || v.play_state == engine_play_state::paused) {
                // Playing is accepted as well, because a voice whose pause ramp is still running
                // has not reached paused. The ramp turns round from the present pause_now. Its
                // length is at least 10 ms, which also covers zero, negative and NaN seconds.
                v.play_state = engine_play_state::playing;
                v.pause_target = 1;
                v.pause_step = 1.0 / (r * std::max(0.01, c.time_a));
                engine_voice_recompute_status(&v);
            }
            break;
        case engine_command_type::stop:
            if (v.play_state == engine_play_state::idle || v.play_state == engine_play_state::paused) {
                // An idle or paused voice has no sound to fade, so it ends at once.
                stopNow(v, engine_end_reason::stopped);
            } else if (v.play_state == engine_play_state::playing) {
                // A pause ramp is already leading to silence, so the voice ends here instead of
                // running a stop fade on top of it.
                if (v.pause_target <= 0) {
                    stopNow(v, engine_end_reason::stopped);
                } else {
                    // Shape 1 of engine_voice_stop is the crossfade's curve;
                    // any other the fade law.
                    fadeToStop(v, c.arg == 1 ? engine_fade_shape::cosine_out : engine_fade_shape::db_curve,
                               c.time_a > 0 ? 1.0 / (r * c.time_a) : 1.0, engine_end_reason::stopped);
                    engine_voice_recompute_status(&v);
                }
            }
            break;
        case engine_command_type::unfade:
            // A fade to stop can be taken back until it completes; after that the play state is
            // stopped and this does nothing. The segue that the fade disarmed stays disarmed and
            // has to be armed again.
            if (v.play_state == engine_play_state::playing && v.fading_to_stop.load()) {
                v.fade_from = v.fade_gain;
                v.fade_to = 1.0f;
                v.fade_pos = 0;
                // Half a second at 48000 Hz gives 1/24000. Zero, negative or NaN seconds give 1.0,
                // the whole fade in a single step.
                v.fade_step = c.time_a > 0 ? 1.0 / (r * c.time_a) : 1.0;
                v.fade_shape = engine_fade_shape::sine_in;
                v.stop_when_faded = 0;
                v.end_reason_after_fade = engine_end_reason::not_ended;
                v.fading_to_stop.store(0);
            }
            break;
        case engine_command_type::kill:
            if (v.play_state == engine_play_state::idle || v.play_state == engine_play_state::paused) {
                stopNow(v, engine_end_reason::killed);
            } else if (v.play_state == engine_play_state::playing) {
                // Six milliseconds is 288 frames at 48000 Hz, short but not an abrupt cut. A stop
                // fade already running is replaced from the gain it has reached.
                fadeToStop(v, engine_fade_shape::cosine_out, 1.0 / (0.006 * r), engine_end_reason::killed);
            }
            break;
        case engine_command_type::release:  // silent from the next block on; the loader frees it
            // From here the handle fails the in-use test, so later commands for it in the same
            // drain are dropped.
            v.state.store(2, std::memory_order_release);
            break;
        case engine_command_type::arm_segue:
            // Arming again overwrites the earlier target and times. The target handle is stored as
            // given, without a check at this point.
            v.segue_armed = 1;
            v.segue_target = c.arg;
            v.segue_at_s = c.time_a;
            v.segue_xfade_s = c.time_b;
            break;
        case engine_command_type::disarm_segue:
            v.segue_armed = 0;
            break;
        default:
            break;
    }
}

}  // namespace

// For example, handle 0x203 means slot 2 at generation 2. It resolves only while that slot's
// generation is still 2, so a handle kept after its voice was freed yields -1 instead of reaching
// the next occupant.
int engine_handle_slot(engine_context* e, engine_voice_handle h, bool require_in_use) {
    if (!e || h <= 0) return -1;
    int slot = (h & 0xFF) - 1;
    // A low byte of 0 gives slot -1, and larger bytes may exceed the table, so this test has to
    // come before the slot is indexed.
    if (slot < 0 || slot >= ENGINE_MAX_VOICES) return -1;
    engine_voice& v = e->voices[slot];
    if ((v.generation.load(std::memory_order_acquire) & kGenerationMask) != ((uint32_t)h >> 8)) return -1;
    if (require_in_use && v.state.load(std::memory_order_acquire) != 1) return -1;
    return slot;
}

// Must run on the consumer side, since it reads plain fields such as play_state and
// current_segment. An error outranks every play state and stays until the slot is reset, because
// nothing here clears it.
void engine_voice_recompute_status(engine_voice* v) {
    if (!v) return;
    // A voice that ran out of data because its file failed under it ends
    // through the ordinary end rule; it must not read as a clean end.
    if (v->play_state == engine_play_state::stopped && v->end_reason.load() == engine_end_reason::reached_end &&
        v->error.load() == 0) {
        // The current segment's own error comes first; a failed loop opening counts only while
        // looping is on. A voice that was stopped or killed skips this block and reads as ended
        // even if its file had failed.
        int cur = v->current_segment;
        int err = cur >= 0 ? v->segments[cur].error.load() : 0;
        if (!err && v->loop.load()) err = v->loop_error.load();  // a loop start that can no longer be opened
        if (err) v->error.store(err);
    }
    engine_voice_status status;
    if (v->error.load() != 0)
        status = engine_voice_status::error;
    else if (v->play_state == engine_play_state::playing)
        status = engine_voice_status::playing;
    else if (v->play_state == engine_play_state::paused)
        status = engine_voice_status::paused;
    else if (v->play_state == engine_play_state::stopped)
        status = engine_voice_status::ended;
    else
        status = v->current_segment < 0 ? engine_voice_status::loading : engine_voice_status::ready;
    // For a voice not yet started, having a current segment is what separates ready from loading.
    v->status.store(status);
}

engine_voice_handle engine_voice_claim(engine_context* e, const char* path, engine_clip* clip,
                                       const engine_voice_options* opt) {
    if (!e || !opt || (!path && !clip)) return 0;
    // One producer thread (the application's main thread) creates voices, so
    // a plain scan for a free slot is enough.
    for (int slot = 0; slot < ENGINE_MAX_VOICES; ++slot) {
        engine_voice& v = e->voices[slot];
        // A released slot (state 2) is passed over until the loader has freed it. The acquire
        // pairs with the release store in engine_voice_free, so the cleanup is complete once 0 is
        // seen.
        if (v.state.load(std::memory_order_acquire) != 0) continue;
        resetVoice(v);
        char* copy = nullptr;
        if (path) {
            // The voice keeps its own copy of the path, freed in engine_voice_free. If copying
            // fails, the state is still 0, so the slot stays available.
            copy = strdup(path);
            if (!copy) return 0;
        }
        v.path = copy;
        v.clip = clip;
        v.bus = opt->bus == 1 ? 1 : 0;
        v.trim_in_s.store(opt->trim_in_s);
        v.trim_out_s.store(opt->trim_out_s);
        v.fade_in_s.store(opt->fade_in_s);
        v.fade_out_s.store(opt->fade_out_s);
        v.gain_db.store(opt->gain_db);
        v.loop.store(opt->loop ? 1 : 0);
        // Decibels become a linear factor, so -6 dB starts at about 0.5. Setting it here means the
        // voice begins at its own volume, not at the previous occupant's.
        v.volume_now = (float)std::pow(10.0, opt->gain_db / 20.0);
        // A negative start_s means "from the trim point": with start_s -1 and trim_in_s 2.5 the
        // voice starts at 2.5 s.
        double start = opt->start_s >= 0 ? opt->start_s : opt->trim_in_s;  // NaN fails the test too
        v.position_s.store(start);
        v.seek_s.store(start);
        // This differs from handled_request, which the reset left at 0, and so marks an opening
        // still to be done.
        if (path) v.load_request.store(1);
        // Publishes the slot. Every field above has to be written before this release store,
        // because other threads may use the voice as soon as they see 1.
        v.state.store(1, std::memory_order_release);
        // A file to open; and any voice in use shortens the loader's sleep.
        engine_wake_workers(e);
        uint32_t gen = v.generation.load(std::memory_order_relaxed);
        return (engine_voice_handle)(((gen << 8) & 0x3FFFFF00u) | (uint32_t)(slot + 1));
    }
    return 0;
}

void engine_voice_free(engine_voice* v) {
    if (!v) return;
    for (int i = 0; i < ENGINE_SEGMENTS; ++i)
        if (v->segment_state[i].load() != 0) engine_segment_free(v, i);
    std::free(v->path);
    v->path = nullptr;
    if (v->clip) engine_clip_release(v->clip);
    v->clip = nullptr;
    // The generation must advance before the state goes to 0. In the other order a claim could
    // take the slot with the old generation and hand out a handle equal to one still held for the
    // freed voice.
    v->generation.fetch_add(1);
    v->state.store(0, std::memory_order_release);
}

// The handle is not checked here but when the command is drained, so a command for a voice that
// has gone is discarded there.
void engine_push_command(engine_context* e, engine_command_type type, engine_voice_handle h, int arg, double a,
                         double b) {
    if (!e) return;
    // The lock serialises the producers among themselves; the consumer drains without it.
    std::lock_guard<std::mutex> lock(e->command_lock);
    e->commands.push(engine_command{type, h, arg, a, b});  // full: dropped
    // Without a device the loader is the one that takes commands.
    if (!e->offline && !e->running.load()) e->loader_wake.wake();
}

void engine_drain_commands(engine_context* e) {
    if (!e) return;
    // Read once, so all commands of one drain turn seconds into steps at the same rate.
    const double r = commandRate(e);
    e->commands.drain([e, r](const engine_command& c) {
        // Checked for each command just before it is applied, since an earlier one in the same
        // batch may have released the voice.
        const int slot = engine_handle_slot(e, c.handle, true);
        if (slot >= 0) applyCommand(e->voices[slot], c, r);
    });
}

extern "C" {

engine_voice_handle engine_voice_create(engine_context* e, const char* path, const engine_voice_options* opt) {
    if (!path) return 0;
    return engine_voice_claim(e, path, nullptr, opt);
}

void engine_voice_start(engine_context* e, engine_voice_handle h, double fade_in_s) {
    engine_push_command(e, engine_command_type::start, h, 0, fade_in_s, 0);
}
void engine_voice_pause(engine_context* e, engine_voice_handle h) {
    engine_push_command(e, engine_command_type::pause, h, 0, 0, 0);
}
void engine_voice_resume(engine_context* e, engine_voice_handle h, double fade_s) {
    engine_push_command(e, engine_command_type::resume, h, 0, fade_s, 0);
}
// The shape travels in arg and the length in time_a; a voice that is idle, paused or pausing ends
// at once and ignores both.
void engine_voice_stop(engine_context* e, engine_voice_handle h, int shape, double seconds) {
    engine_push_command(e, engine_command_type::stop, h, shape, seconds, 0);
}
void engine_voice_unfade(engine_context* e, engine_voice_handle h, double seconds) {
    engine_push_command(e, engine_command_type::unfade, h, 0, seconds, 0);
}
void engine_voice_kill(engine_context* e, engine_voice_handle h) {
    engine_push_command(e, engine_command_type::kill, h, 0, 0, 0);
}
// Queued like the others, so it takes effect after commands sent before it. It does not wait for a
// fade: a stop over 2 s followed directly by a release is cut off, so let the voice end first.
void engine_voice_release(engine_context* e, engine_voice_handle h) {
    engine_push_command(e, engine_command_type::release, h, 0, 0, 0);
}
// The target handle goes in arg, the moment in time_a and the crossfade length in time_b.
void engine_voice_arm_segue(engine_context* e, engine_voice_handle h, engine_voice_handle target, double at_s,
                            double xfade_s) {
    engine_push_command(e, engine_command_type::arm_segue, h, target, at_s, xfade_s);
}
void engine_voice_disarm_segue(engine_context* e, engine_voice_handle h) {
    engine_push_command(e, engine_command_type::disarm_segue, h, 0, 0, 0);
}

// Direct setters check only the generation: a released slot that is not yet
// freed takes the value harmlessly.
void engine_voice_seek(engine_context* e, engine_voice_handle h, double seconds) {
    engine_voice* v = voiceFor(e, h, false);
    if (!v || v->clip) return;
    // The position is stored before the counter is raised, so a thread that sees the new request
    // also sees its position. Of two quick seeks the later position stands.
    v->seek_s.store(seconds > 0 ? seconds : 0.0, std::memory_order_relaxed);  // NaN lands on 0
    v->load_request.fetch_add(1);
    engine_wake_workers(e);
}
void engine_voice_set_loop(engine_context* e, engine_voice_handle h, int flag) {
    if (engine_voice* v = voiceFor(e, h, false)) {
        // Switching looping on calls for a loop segment, which the workers have to prepare, hence
        // the wake.
        v->loop.store(flag ? 1 : 0, std::memory_order_relaxed);
        engine_wake_workers(e);
    }
}
void engine_voice_set_trim(engine_context* e, engine_voice_handle h, double in_s, double out_s) {
    if (engine_voice* v = voiceFor(e, h, false)) {
        v->trim_in_s.store(in_s, std::memory_order_relaxed);
        v->trim_out_s.store(out_s, std::memory_order_relaxed);
        // A new loop start needs a new loop segment; a later range end, more decoding.
        engine_wake_workers(e);
    }
}
// No wake here: fade lengths change the gain, not what has to be decoded.
void engine_voice_set_fades(engine_context* e, engine_voice_handle h, double fade_in_s, double fade_out_s) {
    if (engine_voice* v = voiceFor(e, h, false)) {
        v->fade_in_s.store(fade_in_s, std::memory_order_relaxed);
        v->fade_out_s.store(fade_out_s, std::memory_order_relaxed);
    }
}
void engine_voice_set_gain_db(engine_context* e, engine_voice_handle h, double db) {
    // Sets the wanted gain only; volume_now, the linear value in use, belongs to the consumer side
    // and is not touched from this thread.
    if (engine_voice* v = voiceFor(e, h, false)) v->gain_db.store(db, std::memory_order_relaxed);
}

void engine_voice_get_info(engine_context* e, engine_voice_handle h, engine_voice_info* out) {
    if (!out) return;
    // Cleared first, so a stale or released handle reads as all zeros: status none, not ended, no
    // error.
    std::memset(out, 0, sizeof *out);
    engine_voice* v = voiceFor(e, h, true);
    if (!v) return;
    // Field by field: a torn read differs by at most one block.
    out->position_s = v->position_s.load();
    out->duration_s = v->duration_s.load();
    out->fade_gain = v->fade_gain_out.load();
    out->fade_remaining_s = v->fade_remaining_s.load();
    // The enum values are the numbers callers see, so reordering engine_voice_status or
    // engine_end_reason would change the interface; error, for instance, is reported as 6.
    out->status = static_cast<int32_t>(v->status.load());
    out->end_reason = static_cast<int32_t>(v->end_reason.load());
    out->fading_to_stop = v->fading_to_stop.load();
    out->segue_started_handle = v->segue_started_handle.load();
    out->loop = v->loop.load();
    out->error = v->error.load();
}

}  // extern "C"
