// libFuzzer target for the decoders and the file analysis: any bytes as an
// audio file (the first byte picks the extension, and with it which back end
// tries first), opened, read through with seeks, analysed and its title
// read. Nothing may crash, leak or hang, and no sample handed out may be
// non-finite or beyond the decoders' bound.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/decoder.h"
#include "engine/engine.h"

namespace {

const char* const kExts[] = {".wav", ".flac", ".mp3", ".m4a", ".aiff", ".caf", ".aac", ".mkv", ".ogg", ".bin"};
constexpr int kExtCount = sizeof kExts / sizeof kExts[0];
constexpr int64_t kMaxFrames = 4 << 20; // per run: a file that decodes for ever stops here
constexpr float kBound = 16.0f;         // the decoders' own limit on a sample

// One file per extension on tmpfs, rewritten each run: the decoders open
// paths and choose their back end by the name.
std::string pathFor(int ext)
{
    static std::string base = "/dev/shm/quorla_audio_fuzz_" + std::to_string(getpid());
    return base + kExts[ext];
}

void check(const float* x, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || std::fabs(x[i]) > kBound) {
            std::fprintf(stderr, "unsafe sample %g\n", (double)x[i]);
            std::abort();
        }
}

void decode(const std::string& path)
{
    engine_decoder* d = nullptr;
    if (engine_decoder_open(path.c_str(), 1, &d) != 0)
        return;
    static float buf[2 * 4096];
    int64_t total = 0, got;
    while (total < kMaxFrames && (got = engine_decoder_read_stereo(d, buf, 4096)) > 0) {
        check(buf, 2 * got);
        total += got;
    }
    // Back, forward and past the end, as the streaming threads do.
    for (int64_t at : {total / 2, int64_t(0), total + 1000, total > 5000 ? total - 5000 : int64_t(1)}) {
        if (engine_decoder_seek(d, at) != 0)
            continue;
        got = engine_decoder_read_stereo(d, buf, 4096);
        check(buf, 2 * (got > 0 ? got : 0));
    }
    engine_decoder_close(d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string path = pathFor(data[0] % kExtCount);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    decode(path);
    engine_analysis_result r{};
    static float wave[300];
    if (engine_analyze_file(path.c_str(), &r, wave, 300, nullptr) == 0) {
        double v[] = {r.duration_s, r.integrated_lufs, r.true_peak_db, r.lead_in_s};
        check(wave, 300);
        for (double x : v)
            if (!std::isfinite(x))
                std::abort();
    }
    char title[256];
    engine_read_title_tag(path.c_str(), title, sizeof title);
    unlink(path.c_str());
    return 0;
}
