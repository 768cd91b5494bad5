#include "ffmpeg_api.h"

#include <dlfcn.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine.h"

namespace {

#define ENGINE_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)

struct Library {
    const char* name;
    // Asked before anything else of the library: the structures the program
    // reads and writes are laid out as its own major's headers say.
    const char* versionFunction;
    unsigned major;
};

// Dependencies first, though each names its own: a library that fails to
// load because one before it did is then told apart by the loader's reason.
constexpr std::array<Library, 4> kLibraries{{
    {ENGINE_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), "avutil_version", LIBAVUTIL_VERSION_MAJOR},
    {ENGINE_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR), "swresample_version", LIBSWRESAMPLE_VERSION_MAJOR},
    {ENGINE_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), "avcodec_version", LIBAVCODEC_VERSION_MAJOR},
    {ENGINE_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), "avformat_version", LIBAVFORMAT_VERSION_MAJOR},
}};

// What the one load found: the table, or the libraries that could not be
// had and why. Written once inside the load's static initialisation, read
// only after it.
struct Loaded {
    const engine_ffmpeg_api* api = nullptr;
    std::string missing;
    std::vector<engine_ffmpeg_failure> failures;
};

void copyInto(char* to, size_t size, const std::string& from) { snprintf(to, size, "%s", from.c_str()); }

engine_ffmpeg_failure failure(const Library& lib, unsigned foundMajor, const std::string& reason) {
    engine_ffmpeg_failure f{};
    copyInto(f.library, sizeof f.library, lib.name);
    f.wanted_major = int32_t(lib.major);
    f.found_major = int32_t(foundMajor);
    copyInto(f.reason, sizeof f.reason, reason);
    return f;
}

// The file a loader message is about: "libvpx.so.7" in "libvpx.so.7: cannot
// open shared object file: ...", or the path of a file it found unusable.
std::string subjectOf(const std::string& message) { return message.substr(0, message.find(": ")); }

Loaded load() {
    static engine_ffmpeg_api api;
    Loaded out;
    std::array<void*, kLibraries.size()> handles{};
    // The files the loader named in the failures kept so far.
    std::vector<std::string> subjects;
    for (size_t i = 0; i < kLibraries.size(); ++i) {
        const Library& lib = kLibraries[i];
        // Kept for the run: nothing unloads a codec library under a decoder.
        void* h = dlopen(lib.name, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* e = dlerror();
            std::string why = e ? e : "";
            const std::string subject = subjectOf(why);
            // It needs a library that already failed, and fails on that one.
            if (std::find(subjects.begin(), subjects.end(), subject) != subjects.end()) continue;
            subjects.push_back(subject);
            // "libavutil.so.57: cannot open shared object file": the name is
            // said once.
            if (subject == lib.name) why.erase(0, subject.size() + 2);
            out.failures.push_back(failure(lib, 0, why));
            continue;
        }
        // Of another major, its functions take and give other structures:
        // only its version is asked, and nothing of it is used.
        using Version = unsigned (*)();
        const auto version = reinterpret_cast<Version>(dlsym(h, lib.versionFunction));
        if (!version) {
            out.failures.push_back(failure(lib, 0, std::string("no ") + lib.versionFunction));
            continue;
        }
        if (const unsigned found = AV_VERSION_MAJOR(version()); found != lib.major) {
            out.failures.push_back(failure(lib, found, ""));
            continue;
        }
        handles[i] = h;
    }
    if (out.failures.empty()) {
        auto find = [&handles](const char* name) -> void* {
            for (void* h : handles)
                if (void* f = dlsym(h, name)) return f;
            return nullptr;
        };
        const char* absent = nullptr;
#define ENGINE_FFMPEG_FIND(name)                                                                                       \
    api.name = reinterpret_cast<decltype(api.name)>(find(#name));                                                      \
    if (!api.name && !absent) absent = #name;
        ENGINE_FFMPEG_CALLS(ENGINE_FFMPEG_FIND)
#undef ENGINE_FFMPEG_FIND
        if (!absent) {
            out.api = &api;
            return out;
        }
        // Of the majors asked for, yet not the functions they should hold.
        for (const Library& lib : kLibraries) out.failures.push_back(failure(lib, 0, std::string("no ") + absent));
    }
    std::string said;
    for (const engine_ffmpeg_failure& f : out.failures) {
        if (!out.missing.empty()) {
            out.missing += ", ";
            said += "; ";
        }
        out.missing += f.library;
        said += std::string(f.library) + " (" +
            (f.found_major != 0 ? "major " + std::to_string(f.found_major) : std::string(f.reason)) + ")";
    }
    // Said once a run, for whoever starts the program from a terminal; the
    // operator is told on the window when a file needs these libraries.
    fprintf(stderr, "FFmpeg: %s\n", said.c_str());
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

extern "C" int engine_ffmpeg_failures(engine_ffmpeg_failure* out, int max) {
    const std::vector<engine_ffmpeg_failure>& f = loaded().failures;
    for (int i = 0; out && i < max && i < int(f.size()); ++i) out[i] = f[size_t(i)];
    return int(f.size());
}
