// A logout, a shutdown or Ctrl+C in a terminal reach the program as SIGTERM,
// SIGHUP or SIGINT. Their default ends the process on the spot and loses
// what the tick has not written yet (an edit of the last two seconds, the
// session's clean-quit form). Here the first of them runs the ordered quit
// on the main thread. A logout sends two at once (SIGTERM, then SIGHUP right
// after it): one that comes before the quit has saved is the same quit and
// waits for it; only once the library and the session are on disk does one
// end the process at once.
//
// The whole quit is bounded from the first signal (and from the operator's
// confirmation in the window): a quit waiting for a write into a hung
// network share, or a main thread stuck, would otherwise leave only SIGKILL.
// Ended by that bound before the save, the process leaves the session as the
// tick last wrote it, so the next start offers the resume.
//
// The handler only writes a byte to a pipe (or, once saved, calls _exit)
// and arms the bound; the main loop reads the pipe. Other signals keep what
// they had.
#pragma once

#include <functional>

class QObject;

namespace quitSignals {

// From the first signal, how long the quit may take in all (s); past it the
// process ends with status 1 while the quit's save has not run to its end,
// with 0 after.
constexpr unsigned kQuitBoundS = 20;

// Once, on the main thread, with a QCoreApplication: from now on the first
// of the three signals runs `quit` on the main thread (at once, or when the
// main loop runs if it does not yet) and bounds the quit to boundS; the
// ones after it change nothing until saved() is called. `context` owns the
// reading of the pipe.
void install(QObject* context, std::function<void()> quit, unsigned boundS = kQuitBoundS);

// A quit no signal asked for, where nobody is at the window either (the
// display went away): bounded from now as a signalled one, and a signal
// after it is the same quit. received() is true from now on.
void beginUnasked();

// Whether one of the three signals has come, or beginUnasked was called.
bool received();

// A quit the operator confirmed in the window (on): bounded from now on as a
// signalled one, so that a data folder that does not answer cannot keep it
// from ending; the bound of a signal already come stays as it is. Off: the
// confirmed quit did not go on (the question showed a new refusal), and its
// bound is lifted unless a signal came meanwhile. Main thread; nothing
// before install.
void confirmed(bool on);

// Whether the quit under way is bounded: a signal came or the operator
// confirmed it.
bool bounded();

// Everything the next start needs is on disk: from now on one of the three
// signals ends the process at once with status 0, as nothing is lost by
// ending it there.
void saved();

// From now on the process ends with status 0 within `seconds` whatever it
// still waits for (sooner when the bound of a signalled quit comes first):
// for the part of a quit that may hang on the sound server, once everything
// the next start needs is on disk or was refused.
void endWithin(unsigned seconds);

} // namespace quitSignals
