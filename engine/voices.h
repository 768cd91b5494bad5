// Voice slots and the command ring, shared by the mixer, the worker threads
// and the clip player.
#pragma once

#include "engine.h"
#include "voice.h"

struct engine_context;
struct engine_voice;
struct engine_clip;

// Slot index for a handle of the slot's current generation, or -1. With
// require_in_use, also -1 unless the slot's state is 1.
int engine_handle_slot(engine_context* e, engine_voice_handle h, bool require_in_use);
// Applies every queued command; the caller is the ring's one consumer.
void engine_drain_commands(engine_context* e);
// Derived status: error, else playing/paused/ended from the play state, else
// loading or ready.
void engine_voice_recompute_status(engine_voice* v);
// Closes and frees everything the slot holds and bumps its generation
// (loader thread or engine_destroy only).
void engine_voice_free(engine_voice* v);
// Takes the first free slot for a file (path) or an in-memory clip; 0 when
// none is free (or the path cannot be copied). The slot is reset, takes the
// options, and is published in use (state 1) before this returns; a file voice
// also gets its first load request. For a clip the caller has already added
// the voice's reference (and drops it again when this returns 0);
// engine_voice_free gives it back. A clip voice gets no load request: the
// caller sets up its segment and pending_segment.
engine_voice_handle engine_voice_claim(engine_context* e, const char* path, engine_clip* clip,
                                       const engine_voice_options* opt);
// Queues one command; dropped silently when the ring is full.
void engine_push_command(engine_context* e, engine_command_type type, engine_voice_handle h, int arg, double a,
                         double b);
