// Qt's X11 plugin ends the process with exit(1) when its connection to the X
// server breaks (the server ended or crashed, a remote session dropped):
// exit() destroys the program's globals while its jobs still run on them,
// and skips the ordered quit. Here an exit() on the main thread runs `end`
// first, on that thread, before the globals are destroyed; `end` runs the
// ordered quit and ends the process itself (by _exit), so exit() never goes
// on.
//
// The plugin says "The X11 connection broke …" just before it calls exit():
// the handler is registered again at that moment, so that it runs before
// every destructor registered since the start (a function's static made
// during the run, Qt's own), which exit() would otherwise run first. The
// one registered at install is there for an exit() nothing announced.
#pragma once

#include <functional>

namespace lostDisplay {

// Once, on the main thread, once the application object exists and `end`
// can run. `end` gets the status exit() was given.
void install(std::function<void(int status)> end);

} // namespace lostDisplay
