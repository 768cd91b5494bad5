#include "ffmpeg_api.h"

#include <dlfcn.h>

#include <array>

namespace {

#define ENGINE_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)

// Dependencies first, though each names its own.
constexpr std::array<const char*, 4> kLibraries{
    ENGINE_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), ENGINE_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
    ENGINE_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), ENGINE_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)};

const engine_ffmpeg_api* load() {
    static engine_ffmpeg_api api;
    std::array<void*, kLibraries.size()> handles{};
    for (size_t i = 0; i < kLibraries.size(); ++i) {
        // Kept for the run: nothing unloads a codec library under a decoder.
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) return nullptr;
    }
    auto find = [&handles](const char* name) -> void* {
        for (void* h : handles)
            if (void* f = dlsym(h, name)) return f;
        return nullptr;
    };
    bool all = true;
#define ENGINE_FFMPEG_FIND(name)                                           \
    api.name = reinterpret_cast<decltype(api.name)>(find(#name));          \
    all = all && api.name != nullptr;
    ENGINE_FFMPEG_CALLS(ENGINE_FFMPEG_FIND)
#undef ENGINE_FFMPEG_FIND
    return all ? &api : nullptr;
}

}  // namespace

const engine_ffmpeg_api* engine_ffmpeg_load() {
    static const engine_ffmpeg_api* const api = load();
    return api;
}
