// Scheduling of the engine's own threads: real time for the thread that
// renders for the device, a raised nice level for the loader and preparer
// that keep its rings filled. Each is set directly where the process may
// (root, or a real-time/nice limit that allows it), else asked of rtkit.
#pragma once

#include <sys/types.h>

struct engine_context;

enum class engine_priority_grant { refused, direct, rtkit };

// The output thread `tid` (at output open, from any thread of the process).
// A thread that is already real-time is left as it is. On refusal, one line
// to standard error says so: the music still plays, at normal priority.
engine_priority_grant engine_thread_make_realtime(pid_t tid);
// The loader and preparer, once per engine (a later call does nothing).
// Silent on refusal: they then run as before.
void engine_raise_worker_threads(engine_context* e);
// SCHED_FIFO or SCHED_RR, with or without reset-on-fork.
bool engine_thread_is_realtime(pid_t tid);
