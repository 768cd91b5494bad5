// libsndfile back end: WAV, FLAC and MP3 (through mpg123) and every other
// format libsndfile knows. Seeks are sample-accurate for all of them.
#include <sndfile.h>
#include <stdio.h>
#include <string.h>

#include "decoder_backend.h"
#include "engine.h"

namespace {

constexpr int64_t kMpegPreroll = 16384;  // frames; the reservoir plus one overlap frame at any MPEG rate

uint32_t be32(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Whether the MP3's first frame carries a Xing/Info (with a frame count) or
// VBRI header. Without one libsndfile guesses the length from the first
// frame's bit rate and stops reading there: a VBR file would end early.
bool mp3KnowsItsLength(const char* path) {
    FILE* fp = fopen(path, "rb");
    if (!fp) return false;
    unsigned char buf[65536];
    size_t n = fread(buf, 1, sizeof buf, fp);
    size_t at = 0;
    if (n >= 10 && memcmp(buf, "ID3", 3) == 0) {
        size_t tag = ((size_t)(buf[6] & 0x7f) << 21) | ((size_t)(buf[7] & 0x7f) << 14) |
                     ((size_t)(buf[8] & 0x7f) << 7) | (buf[9] & 0x7f);
        at = 10 + tag + ((buf[5] & 0x10) ? 10 : 0);
        if (at + 4096 > n && fseek(fp, (long)at, SEEK_SET) == 0) {
            n = fread(buf, 1, sizeof buf, fp);
            at = 0;
        }
    }
    fclose(fp);
    for (; at + 4 <= n; ++at) {
        if (buf[at] != 0xff || (buf[at + 1] & 0xe0) != 0xe0) continue;
        const int version = (buf[at + 1] >> 3) & 3;  // 3: MPEG-1
        const int layer = (buf[at + 1] >> 1) & 3;
        const int bitrate = buf[at + 2] >> 4;
        const int srate = (buf[at + 2] >> 2) & 3;
        if (version == 1 || layer == 0 || bitrate == 0 || bitrate == 15 || srate == 3) continue;
        const bool mono = (buf[at + 3] >> 6) == 3;
        const size_t side = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        const size_t xing = at + 4 + side, vbri = at + 4 + 32;
        if (xing + 8 <= n && (memcmp(buf + xing, "Xing", 4) == 0 || memcmp(buf + xing, "Info", 4) == 0))
            return (be32(buf + xing + 4) & 1) != 0;
        return vbri + 4 <= n && memcmp(buf + vbri, "VBRI", 4) == 0;
    }
    return false;
}

}  // namespace

int engine_sndfile_open(engine_decoder* d, const char* path) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(path, SFM_READ, &info);
    if (!sf) return ENGINE_CANNOT_DECODE;
    const bool mpeg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    if (info.channels <= 0 || info.samplerate <= 0 || (mpeg && !mp3KnowsItsLength(path))) {
        sf_close(sf);
        return ENGINE_CANNOT_DECODE;
    }
    d->kind = ENGINE_DECODER_SNDFILE;
    d->decoder = sf;
    d->file_channels = info.channels;
    d->file_rate = info.samplerate;
    d->length_frames = (info.frames > 0 && info.frames != SF_COUNT_MAX) ? (int64_t)info.frames : -1;
    // mpg123 lands on the right sample but cannot rebuild the bit reservoir
    // of the frames before it: up to 511 bytes back, which at low bit rates
    // spans several frames that come out as silence. Decoding this far ahead
    // of the target makes a seek give exactly what a straight read gives.
    d->seek_preroll = mpeg ? kMpegPreroll : 0;
    return 0;
}

void engine_sndfile_close(engine_decoder* d) {
    if (d->decoder) sf_close(d->decoder);
    d->decoder = nullptr;
}

int engine_sndfile_seek(engine_decoder* d, int64_t frame) {
    // A position past the end leaves the file at its end: the next read gives
    // nothing, as for any other file that has been read through.
    if (d->length_frames >= 0 && frame > d->length_frames) frame = d->length_frames;
    int64_t start = frame > d->seek_preroll ? frame - d->seek_preroll : 0;
    if (sf_seek(d->decoder, (sf_count_t)start, SEEK_SET) < 0) return ENGINE_CANNOT_DECODE;
    float drop[4096];
    const int64_t per = (int64_t)(sizeof drop / sizeof drop[0]) / d->file_channels;
    while (start < frame && per > 0) {
        int64_t want = frame - start < per ? frame - start : per;
        sf_count_t got = sf_readf_float(d->decoder, drop, (sf_count_t)want);
        if (got <= 0) break;
        start += got;
    }
    return 0;
}

int64_t engine_sndfile_read(engine_decoder* d, float* out, int64_t frames) {
    sf_count_t got = sf_readf_float(d->decoder, out, (sf_count_t)frames);
    return got > 0 ? (int64_t)got : 0;
}
