// The title a file's tags give it (ID3, MP4, Vorbis comments, RIFF INFO),
// for the library's track names.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}
#include <sndfile.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "audio_file.h"
#include "decoder_backend.h"
#include "engine.h"

namespace {

// Titles longer than this are taken as damaged tags rather than names.
constexpr size_t kMaxTitleBytes = 1024;  // including the terminator

// The first "title" of the file, else of its streams (Ogg keeps its
// comments on the stream). False when FFmpeg cannot open the file or
// finds no title.
bool ffmpegTitle(const char* path, std::string& out) {
    AVFormatContext* fmt = nullptr;
    if (engine_ffmpeg_open_input(path, &fmt) != 0) return false;
    const AVDictionaryEntry* e = av_dict_get(fmt->metadata, "title", nullptr, 0);
    for (unsigned i = 0; !e && i < fmt->nb_streams; ++i)
        e = av_dict_get(fmt->streams[i]->metadata, "title", nullptr, 0);
    const bool found = e && e->value;
    if (found) out = e->value;
    avformat_close_input(&fmt);
    return found;
}

bool sndfileTitle(const char* path, std::string& out) {
    const int fd = engine_audio_file_open(path);
    if (fd < 0) return false;
    SF_INFO info{};
    // libsndfile owns the descriptor from here, refused or not.
    SNDFILE* sf = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!sf) return false;
    const char* t = sf_get_string(sf, SF_STR_TITLE);
    if (t) out = t;
    sf_close(sf);
    return t != nullptr;
}

}  // namespace

int engine_read_title_tag(const char* path, char* buf, int buf_len) {
    if (buf && buf_len > 0) buf[0] = 0;
    if (!path || !*path) return 0;
    std::string title;
    if (!ffmpegTitle(path, title) && !sndfileTitle(path, title)) return 0;
    if (title.empty() || title.size() + 1 > kMaxTitleBytes) return 0;
    if (buf && buf_len > 0) {
        // Cut at the buffer, whole characters or not: the reader repairs a
        // split UTF-8 sequence, and the full length tells it the title was cut.
        size_t n = title.size() < (size_t)(buf_len - 1) ? title.size() : (size_t)(buf_len - 1);
        memcpy(buf, title.data(), n);
        buf[n] = 0;
    }
    return (int)title.size();
}
