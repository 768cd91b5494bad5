// The title a file's tags give it (ID3, MP4, Vorbis comments, RIFF INFO),
// for the library's track names.
#include "ffmpeg_api.h"
#include <sndfile.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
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
    const AVDictionaryEntry* e = ffmpeg().av_dict_get(fmt->metadata, "title", nullptr, 0);
    for (unsigned i = 0; !e && i < fmt->nb_streams; ++i)
        e = ffmpeg().av_dict_get(fmt->streams[i]->metadata, "title", nullptr, 0);
    const bool found = e && e->value;
    if (found) out = e->value;
    ffmpeg().avformat_close_input(&fmt);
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

// RIFF (WAV) and IFF (AIFF) files are read here, chunk header by chunk
// header, never their audio: FFmpeg and libsndfile go on reading "chunks"
// through whatever follows the data, and a recorder's unfinished WAV (a data
// size of 4 GiB, gigabytes of zeros after it) held them for most of an hour.
enum class Chunked { no, done, askFfmpeg };

constexpr int kMaxChunks = 1024;
constexpr uint32_t kMaxInfoBytes = 65536;

uint32_t readU32(const unsigned char* p, bool bigEndian) {
    return bigEndian ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
                     : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

uint64_t readU64(const unsigned char* p) {
    return (uint64_t)readU32(p + 4, false) << 32 | readU32(p, false);
}

bool readAt(int fd, int64_t at, void* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(fd, (char*)buf + got, n - got, (off_t)(at + (int64_t)got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += (size_t)r;
    }
    return true;
}

// A chunk id is four printable ASCII characters; zeros or noise end the walk.
bool isChunkId(const unsigned char* id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e) return false;
    return true;
}

// The text of a string chunk, without the terminating zeros.
std::string chunkText(int fd, int64_t at, uint32_t size) {
    if (size == 0 || size >= kMaxTitleBytes * 4) return std::string();
    std::string text(size, '\0');
    if (!readAt(fd, at, text.data(), size)) return std::string();
    const size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return text;
}

// The "INAM" of a "LIST" chunk of type "INFO" (its body at `at`).
std::string infoTitle(int fd, int64_t at, uint32_t size) {
    const uint32_t n = size < kMaxInfoBytes ? size : kMaxInfoBytes;
    std::string body(n, '\0');
    if (n < 4 || !readAt(fd, at, body.data(), n) || body.compare(0, 4, "INFO") != 0) return std::string();
    for (uint32_t pos = 4; pos + 8 <= n;) {
        const auto* h = (const unsigned char*)body.data() + pos;
        const uint32_t len = readU32(h + 4, false);
        if (memcmp(h, "INAM", 4) == 0 && len <= n - pos - 8) {
            std::string text = body.substr(pos + 8, len);
            const size_t end = text.find('\0');
            if (end != std::string::npos) text.resize(end);
            return text;
        }
        if (len > n - pos - 8) break;
        pos += 8 + len + (len & 1);
    }
    return std::string();
}

Chunked chunkedTitle(const char* path, std::string& out) {
    int64_t fileSize = 0;
    const int fd = engine_audio_file_open(path, &fileSize);
    if (fd < 0) return Chunked::no;
    unsigned char head[12];
    if (!readAt(fd, 0, head, sizeof head)) {
        close(fd);
        return Chunked::no;
    }
    const bool riff = (memcmp(head, "RIFF", 4) == 0 || memcmp(head, "RF64", 4) == 0 || memcmp(head, "BW64", 4) == 0)
                      && memcmp(head + 8, "WAVE", 4) == 0;
    // RF64 and BW64 say 0xFFFFFFFF where a size outgrows 32 bits and keep the
    // real data size in their "ds64" chunk, which comes first.
    const bool rf64 = riff && memcmp(head, "RIFF", 4) != 0;
    int64_t ds64Data = -1;
    const bool iff = memcmp(head, "FORM", 4) == 0 && (memcmp(head + 8, "AIFF", 4) == 0 || memcmp(head + 8, "AIFC", 4) == 0);
    if (!riff && !iff) {
        close(fd);
        return Chunked::no;
    }
    // The walk ends at the end of the file (clean), or at anything that is not
    // a chunk header: then only what was found counts.
    bool clean = false, id3 = false;
    int64_t at = 12;
    for (int k = 0; k < kMaxChunks && out.empty(); ++k) {
        if (at + 8 > fileSize) {
            clean = at >= fileSize - 1;  // a pad byte may be missing
            break;
        }
        unsigned char h[8];
        if (!readAt(fd, at, h, sizeof h) || !isChunkId(h)) break;
        const uint32_t size = readU32(h + 4, iff);
        const int64_t body = at + 8;
        int64_t span = size;
        if (rf64 && memcmp(h, "ds64", 4) == 0 && size >= 16) {
            unsigned char sizes[16];
            if (readAt(fd, body, sizes, sizeof sizes)) {
                // Past the end of the file is as far as the walk can go.
                const uint64_t data = readU64(sizes + 8);
                ds64Data = data < (uint64_t)fileSize ? (int64_t)data : fileSize;
            }
        } else if (rf64 && size == 0xFFFFFFFFu && memcmp(h, "data", 4) == 0) {
            if (ds64Data < 0) break;
            span = ds64Data;
        }
        if (riff && memcmp(h, "LIST", 4) == 0)
            out = infoTitle(fd, body, size);
        else if (iff && memcmp(h, "NAME", 4) == 0)
            out = chunkText(fd, body, size);
        else if (memcmp(h, "id3 ", 4) == 0 || memcmp(h, "ID3 ", 4) == 0)
            id3 = true;
        at = body + span + (span & 1);
    }
    close(fd);
    if (!out.empty()) return Chunked::done;
    // An ID3 tag inside a file whose chunks all hold together: FFmpeg reads it
    // and walks the same few chunks.
    return clean && id3 ? Chunked::askFfmpeg : Chunked::done;
}

// A tag's title without control characters (C0, DEL, and C1, which UTF-8
// writes as C2 80 to C2 9F): an escape sequence, a bell or a line break in a
// tag is no part of a name. A tab or line break between words leaves one
// blank. Other bytes stay, so a broken UTF-8 sequence still reaches the
// reader, which repairs it.
std::string withoutControls(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    bool gap = false;
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = (unsigned char)in[i];
        const bool c1 = c == 0xC2 && i + 1 < in.size() && (unsigned char)in[i + 1] >= 0x80
                        && (unsigned char)in[i + 1] <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
            gap = gap || (c >= '\t' && c <= '\r') || (c1 && (unsigned char)in[i + 1] == 0x85);
            if (c1) ++i;
            continue;
        }
        if (gap && !out.empty() && out.back() != ' ' && c != ' ') out += ' ';
        gap = false;
        out += (char)c;
    }
    return out;
}

}  // namespace

int engine_read_title_tag(const char* path, char* buf, int buf_len) {
    if (buf && buf_len > 0) buf[0] = 0;
    if (!path || !*path) return 0;
    std::string title;
    const Chunked chunked = chunkedTitle(path, title);
    if (chunked == Chunked::done && title.empty()) return 0;
    if (chunked != Chunked::done && !ffmpegTitle(path, title) && !sndfileTitle(path, title)) return 0;
    title = withoutControls(title);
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
