// Decoder front end: picks a back end by the file's extension, falls back to
// the other one, and folds whatever the file holds to stereo float frames.
#include "decoder.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cmath>

#include "audio_file.h"
#include "decoder_backend.h"
#include "engine.h"

namespace {

// Platform reads are bounded so that one call never asks a back end for an
// unbounded buffer at once.
constexpr int64_t kPlatformPiece = 65536;

// Rates the decoders really serve. A header reading 0 or 1 Hz would give a
// file of a few kilobytes a duration of months.
constexpr int kMinRate = 1000, kMaxRate = 768000;

// No coded audio takes fewer bytes per second than this (a FLAC of digital
// silence in its largest blocks comes near it); a header claiming a longer
// play time than the file's size allows is not believed.
constexpr double kMinBytesPerSecond = 8;

// Decoded samples are made safe where they enter the engine: a NaN or an
// infinity becomes silence, and anything beyond this many times full scale
// (+24 dBFS) is held there, a range the mixer's limiter handles exactly.
constexpr float kMaxSample = 16.0f;

bool endsWithIgnoringCase(const char* path, size_t len, const char* ext) {
    size_t n = strlen(ext);
    if (len < n) return false;
    const char* tail = path + len - n;
    for (size_t i = 0; i < n; ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

// The AAC family, video containers, CAF and AIFF go to FFmpeg first;
// WAV, FLAC, MP3 and anything unknown to libsndfile first.
bool prefersFfmpeg(const char* path) {
    static const char* const kExts[] = {".m4a", ".aac", ".wma", ".mp4", ".m4v", ".mov", ".mkv",
                                        ".avi", ".wmv", ".3gp", ".caf", ".aif", ".aiff"};
    size_t len = strlen(path);
    for (const char* ext : kExts)
        if (endsWithIgnoringCase(path, len, ext)) return true;
    return false;
}

// Set by tests only.
std::atomic<engine_open_seam> gOpenSeam{nullptr};

int64_t readInterleaved(engine_decoder* d, float* out, int64_t frames) {
    if (d->kind == ENGINE_DECODER_SNDFILE) return engine_sndfile_read(d, out, frames);
    if (d->kind != ENGINE_DECODER_FFMPEG) return 0;
    int64_t done = 0;
    while (done < frames) {
        int64_t want = frames - done < kPlatformPiece ? frames - done : kPlatformPiece;
        int64_t got = engine_ffmpeg_read(d, out + done * d->file_channels, want);
        if (got <= 0) break;
        done += got;
    }
    return done;
}

// Runs on every decoded block (loader, clip loader and analysis threads,
// never the real-time one).
void makeSafe(float* x, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        float v = x[i];
        v = std::isfinite(v) ? v : 0.0f;
        v = v > kMaxSample ? kMaxSample : v;
        v = v < -kMaxSample ? -kMaxSample : v;
        x[i] = v;
    }
}

void closeBackEnd(engine_decoder* d) {
    if (d->kind == ENGINE_DECODER_SNDFILE) engine_sndfile_close(d);
    if (d->audio_file) engine_ffmpeg_close(d);
    d->kind = 0;
}

// A back end's open, kept only when what it found is playable.
int tryBackEnd(engine_decoder* d, int (*open)(engine_decoder*)) {
    int code = open(d);
    if (code != 0) return code;
    if (d->file_rate < kMinRate || d->file_rate > kMaxRate || d->file_channels < 1) {
        closeBackEnd(d);
        return ENGINE_CANNOT_DECODE;
    }
    if (d->length_frames > 0 && (double)d->length_frames / d->file_rate > (double)d->file_bytes / kMinBytesPerSecond)
        d->length_frames = -1;
    return 0;
}

bool growScratch(engine_decoder* d, int64_t frames) {
    if (d->scratch_frames >= frames) return true;
    float* grown = (float*)realloc(d->scratch, sizeof(float) * (size_t)frames * (size_t)d->file_channels);
    if (!grown) return false;
    d->scratch = grown;
    d->scratch_frames = frames;
    return true;
}

}  // namespace

int engine_decoder_open(const char* path, int accurate_seek, engine_decoder** out) {
    (void)accurate_seek;  // every back end seeks to the exact frame anyway
    if (!out) return ENGINE_BAD_PATH;
    *out = nullptr;
    int64_t bytes = 0;
    const int fd = engine_audio_file_open(path, &bytes);
    if (fd < 0) return fd;
    engine_decoder* d = (engine_decoder*)calloc(1, sizeof(engine_decoder));
    if (!d) {
        close(fd);
        return ENGINE_NO_MEMORY;
    }
    d->fd = fd;
    d->file_bytes = bytes;
    if (const engine_open_seam seam = gOpenSeam.load(std::memory_order_relaxed)) seam(path);
    int code;
    bool noFfmpeg = false;
    if (prefersFfmpeg(path)) {
        code = tryBackEnd(d, engine_ffmpeg_open);
        noFfmpeg = code == ENGINE_NO_FFMPEG;
        if (code != 0) code = tryBackEnd(d, engine_sndfile_open);
    } else {
        code = tryBackEnd(d, engine_sndfile_open);
        if (code != 0) code = tryBackEnd(d, engine_ffmpeg_open);
        noFfmpeg = code == ENGINE_NO_FFMPEG;
    }
    // Neither read it, and FFmpeg could not even try: the missing libraries
    // are the cause to name, not the file.
    if (code != 0 && noFfmpeg) code = ENGINE_NO_FFMPEG;
    if (code != 0) {
        close(fd);
        free(d);
        return code;
    }
    *out = d;
    return 0;
}

void engine_set_open_seam(engine_open_seam seam) { gOpenSeam.store(seam); }

void engine_decoder_close(engine_decoder* d) {
    if (!d) return;
    closeBackEnd(d);
    if (d->fd >= 0) close(d->fd);
    free(d->scratch);
    free(d);
}

int engine_decoder_rate(const engine_decoder* d) { return d ? d->file_rate : 0; }
int engine_decoder_channels(const engine_decoder* d) { return d ? d->file_channels : 0; }
int64_t engine_decoder_length(const engine_decoder* d) { return d ? d->length_frames : -1; }
int engine_decoder_kind(const engine_decoder* d) { return d ? d->kind : 0; }

int engine_decoder_seek(engine_decoder* d, int64_t frame) {
    if (!d) return ENGINE_CANNOT_DECODE;
    if (frame < 1) frame = 0;
    if (d->kind == ENGINE_DECODER_SNDFILE) return engine_sndfile_seek(d, frame);
    if (d->kind == ENGINE_DECODER_FFMPEG) return engine_ffmpeg_seek(d, frame);
    return ENGINE_CANNOT_DECODE;
}

// Folds whatever the file holds to stereo.
static int64_t readStereo(engine_decoder* d, float* out, int64_t frames) {
    const int ch = d->file_channels;
    if (ch == 2) return readInterleaved(d, out, frames);
    if (ch == 1) {
        int64_t got = readInterleaved(d, out, frames);
        // From the last frame down, so no sample is overwritten before it is copied.
        for (int64_t i = got - 1; i >= 0; --i) {
            float s = out[i];
            out[2 * i] = s;
            out[2 * i + 1] = s;
        }
        return got;
    }
    if (!growScratch(d, frames)) return 0;
    int64_t got = readInterleaved(d, d->scratch, frames);
    const float* in = d->scratch;
    if (ch < 6) {
        for (int64_t i = 0; i < got; ++i, in += ch) {
            out[2 * i] = in[0];
            out[2 * i + 1] = in[1];
        }
    } else {
        // L R C LFE Ls Rs: centre and surrounds at -3 dB, scaled by
        // 1/(1 + 2 * 0.7071) so the sum never exceeds full scale.
        for (int64_t i = 0; i < got; ++i, in += ch) {
            out[2 * i] = (in[0] + 0.7071f * in[2] + 0.7071f * in[4]) * 0.4142f;
            out[2 * i + 1] = (in[1] + 0.7071f * in[2] + 0.7071f * in[5]) * 0.4142f;
        }
    }
    return got;
}

int64_t engine_decoder_read_stereo(engine_decoder* d, float* out, int64_t frames) {
    if (!d || !out || frames <= 0) return 0;
    int64_t got = readStereo(d, out, frames);
    if (got < 0) got = 0;
    makeSafe(out, 2 * got);
    d->position += got;
    // The stream has ended: whatever a header claimed, the file is as long
    // as what decoded.
    if (got < frames) d->length_frames = d->position;
    return got;
}
