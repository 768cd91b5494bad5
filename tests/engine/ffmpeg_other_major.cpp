// A libavformat of another major version, as an upgraded system puts one
// where the program looks for its own: it holds every function the program
// looks up, its version function says a major two above the build's, and
// any other of its functions, once called, ends the process at once (the
// program would have called it with its own major's structure layouts).
#include "engine/ffmpeg_api.h"

#include <cstdlib>

extern "C" {

unsigned avformat_version(void) { return AV_VERSION_INT(LIBAVFORMAT_VERSION_MAJOR + 2, 0, 100); }

[[noreturn]] __attribute__((used)) void ffmpeg_other_major_called(void) { abort(); }

}  // extern "C"

// Each name the program looks up, as a function that is the one above.
#define OTHER_MAJOR_FUNCTION(name)                                                                                     \
    asm(".globl " #name "\n.type " #name ", %function\n.set " #name ", ffmpeg_other_major_called\n");
ENGINE_FFMPEG_CALLS(OTHER_MAJOR_FUNCTION)
