#include "ffmpeg_api.h"

#include <dlfcn.h>
#include <stdio.h>

#include <array>
#include <string>

#include "engine.h"

namespace {

#define ENGINE_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)

// Dependencies first, though each names its own.
constexpr std::array<const char*, 4> kLibraries{
    ENGINE_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), ENGINE_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
    ENGINE_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), ENGINE_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)};

// What the one load found: the table, or the names of the libraries that
// could not be had. Written once inside the load's static initialisation,
// read only after it.
struct Loaded {
    const engine_ffmpeg_api* api = nullptr;
    std::string missing;
};

Loaded load() {
    static engine_ffmpeg_api api;
    Loaded out;
    std::array<void*, kLibraries.size()> handles{};
    std::string why;
    for (size_t i = 0; i < kLibraries.size(); ++i) {
        // Kept for the run: nothing unloads a codec library under a decoder.
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (handles[i]) continue;
        if (const char* e = dlerror(); e && why.empty()) why = e;
        if (!out.missing.empty()) out.missing += ", ";
        out.missing += kLibraries[i];
    }
    if (out.missing.empty()) {
        auto find = [&handles](const char* name) -> void* {
            for (void* h : handles)
                if (void* f = dlsym(h, name)) return f;
            return nullptr;
        };
        bool all = true;
#define ENGINE_FFMPEG_FIND(name)                                           \
    api.name = reinterpret_cast<decltype(api.name)>(find(#name));          \
    if (!api.name && all) why = std::string("no ") + #name;                \
    all = all && api.name != nullptr;
        ENGINE_FFMPEG_CALLS(ENGINE_FFMPEG_FIND)
#undef ENGINE_FFMPEG_FIND
        if (all) {
            out.api = &api;
            return out;
        }
        // Of the major asked for, yet not the functions it should hold.
        for (const char* lib : kLibraries) out.missing += (out.missing.empty() ? "" : ", ") + std::string(lib);
    }
    // Said once a run, for whoever starts the program from a terminal; the
    // operator is told on the window when a file needs these libraries.
    fprintf(stderr, "FFmpeg: %s (%s)\n", out.missing.c_str(), why.c_str());
    return out;
}

// The first caller loads; a second thread asking meanwhile waits for that
// one load (a function's static is initialised once, under the runtime's
// own guard), so the background load at start and a file's first open never
// both run dlopen.
const Loaded& loaded() {
    static const Loaded l = load();
    return l;
}

}  // namespace

const engine_ffmpeg_api* engine_ffmpeg_load() { return loaded().api; }

extern "C" int engine_ffmpeg_preload(void) { return engine_ffmpeg_load() ? 1 : 0; }

extern "C" const char* engine_ffmpeg_missing_libraries(void) { return loaded().missing.c_str(); }
