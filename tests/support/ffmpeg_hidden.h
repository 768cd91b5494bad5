#pragma once

// FFmpeg's libraries made unloadable for a child process, as a machine
// upgraded to another FFmpeg major looks to this program: a folder of empty
// files with the names of the majors it was built against, put first on
// LD_LIBRARY_PATH. dlopen takes the first file of a name it finds and fails
// on it rather than going on to the system's own.

#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>

#include <fstream>
#include <string>
#include <vector>

namespace ffmpegtest {

inline std::vector<std::string> sonames()
{
    return {"libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
            "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR),
            "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR)};
}

// Writes empty libraries of these names into `dir` (which exists): a child
// given `dir` first on LD_LIBRARY_PATH cannot load them, nor any library
// that needs one of them. False on failure.
inline bool hide(const std::string& dir, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (!std::ofstream(dir + "/" + name))
            return false;
    return true;
}

// All of the build's majors hidden.
inline bool hideIn(const std::string& dir)
{
    return hide(dir, sonames());
}

} // namespace ffmpegtest
