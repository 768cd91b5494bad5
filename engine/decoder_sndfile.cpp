// libsndfile back end: WAV, FLAC and every other format libsndfile knows;
// MPEG audio it recognises is handed to mpg123 directly, which keeps a seek
// index. Seeks are sample-accurate for all of them.
#include <sndfile.h>
#include <unistd.h>

#include "decoder_backend.h"
#include "engine.h"

int engine_sndfile_open(engine_decoder* d) {
    if (d->fd < 0 || lseek(d->fd, 0, SEEK_SET) != 0) return ENGINE_CANNOT_DECODE;
    SF_INFO info{};
    // libsndfile closes the descriptor it is given when it refuses a file,
    // whatever it is told: it gets a copy of its own.
    const int fd = dup(d->fd);
    if (fd < 0) return ENGINE_CANNOT_DECODE;
    SNDFILE* sf = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!sf) return ENGINE_CANNOT_DECODE;
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        sf_close(sf);
        return engine_mpg123_open(d);
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(sf);
        return ENGINE_CANNOT_DECODE;
    }
    d->kind = ENGINE_DECODER_SNDFILE;
    d->decoder = sf;
    d->file_channels = info.channels;
    d->file_rate = info.samplerate;
    d->length_frames = (info.frames > 0 && info.frames != SF_COUNT_MAX) ? (int64_t)info.frames : -1;
    d->seek_preroll = 0;
    return 0;
}

void engine_sndfile_close(engine_decoder* d) {
    if (d->mpeg) engine_mpg123_close(d);
    if (d->decoder) sf_close(d->decoder);
    d->decoder = nullptr;
}

int engine_sndfile_seek(engine_decoder* d, int64_t frame) {
    if (d->mpeg) return engine_mpg123_seek(d, frame);
    // A position past the end leaves the file at its end: the next read gives
    // nothing, as for any other file that has been read through.
    if (d->length_frames >= 0 && frame > d->length_frames) frame = d->length_frames;
    if (sf_seek(d->decoder, (sf_count_t)frame, SEEK_SET) < 0) return ENGINE_CANNOT_DECODE;
    d->position = frame;
    return 0;
}

int64_t engine_sndfile_read(engine_decoder* d, float* out, int64_t frames) {
    if (d->mpeg) return engine_mpg123_read(d, out, frames);
    sf_count_t got = sf_readf_float(d->decoder, out, (sf_count_t)frames);
    return got > 0 ? (int64_t)got : 0;
}
