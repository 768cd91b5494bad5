// rtkit (org.freedesktop.RealtimeKit1 on the system bus): how a program run
// by an ordinary user gets real-time or raised priority for its threads, as
// sound servers and their clients do. The engine asks it only when it may not
// set the scheduling itself.
#pragma once

#include <sys/types.h>

#include <string>

// Each call opens its own private system-bus connection, asks, and closes it:
// they run at output open, never on the real-time path. `tid` is a thread of
// this process. 0 on success; otherwise -1 with *why (when given) saying what
// refused: no bus, no rtkit, or rtkit's own error.
//
// Real time is granted as SCHED_RR at `priority`, lowered to rtkit's
// MaxRealtimePriority. rtkit grants it only to a process whose RLIMIT_RTTIME
// is at most its RTTimeUSecMax, so the limit is lowered to that first (a
// real-time thread that spins longer without blocking is then stopped by the
// kernel instead of freezing the machine).
int engine_rtkit_make_realtime(pid_t tid, int priority, std::string* why);
// Nice level `nice`, raised to rtkit's MinNiceLevel when it allows less.
int engine_rtkit_make_high_priority(pid_t tid, int nice, std::string* why);
