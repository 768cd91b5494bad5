// Whether a file holds sound at all: opened by the decoder that would play
// it, and a first block of frames read. Much cheaper than the analysis,
// which reads the whole file.
#include "decoder.h"
#include "engine.h"
#include "probe.h"

namespace {

constexpr int64_t kProbeFrames = 1024;

}  // namespace

extern "C" int engine_probe_file(const char* path) {
    engine_decoder* d = nullptr;
    const int opened = engine_decoder_open(path, 0, &d);
    if (opened != ENGINE_OK || !d) return opened != ENGINE_OK ? opened : ENGINE_CANNOT_DECODE;
    float buf[2 * kProbeFrames];
    const int64_t got = engine_decoder_read_stereo(d, buf, kProbeFrames);
    engine_decoder_close(d);
    return got > 0 ? ENGINE_OK : ENGINE_CANNOT_DECODE;
}
