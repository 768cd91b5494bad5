// libsndfile back end: WAV, FLAC and MP3 (through mpg123) and every other
// format libsndfile knows. Seeks are sample-accurate for all of them.
#include <sndfile.h>

#include "decoder_backend.h"
#include "engine.h"

namespace {
constexpr int64_t kMpegPreroll = 16384;  // frames; the reservoir plus one overlap frame at any MPEG rate
}

int engine_sndfile_open(engine_decoder* d, const char* path) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(path, SFM_READ, &info);
    if (!sf) return ENGINE_CANNOT_DECODE;
    if (info.channels <= 0 || info.samplerate <= 0) {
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
    d->seek_preroll = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG ? kMpegPreroll : 0;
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
