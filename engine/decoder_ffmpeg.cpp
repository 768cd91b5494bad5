// FFmpeg back end: the AAC family, WMA, video containers, CAF and AIFF, and
// anything else libavformat reads that libsndfile does not. Decodes to float
// at the file's own rate and channel count; seeks land on the exact frame.
#include "ffmpeg_api.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "audio_file.h"
#include "decoder_backend.h"
#include "engine.h"

struct engine_ffmpeg_file {
    int fd = -1;  // the front end's checked descriptor, borrowed
    AVFormatContext* fmt = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AVRational tb{0, 1};
    int rate = 0;
    int channels = 0;
    AVChannelLayout out_layout{};
    // What swr was set up for; a frame that differs makes it set up again.
    int in_format = -1, in_rate = 0;
    AVChannelLayout in_layout{};
    int64_t origin_pts = AV_NOPTS_VALUE;  // stream time of file frame 0
    int64_t end_frame = -1;               // frames past it are the encoder's padding
    int64_t grid_origin = 0;              // length of the first frame a straight read gives
    int64_t grid_step = 0;                // the codec's frame length; 0 while unknown
    int learn_step = 0;                   // the next frame read straight on tells grid_step
    // MP4 and QuickTime list every packet. With a fixed codec frame, packet
    // k's decoded frames start at k * grid_step - priming, however the
    // container stamps it: stamps may say 1472 or 576 for packets that
    // decode to 1024, and a seek placed by them lands hundreds of frames off
    // what a straight read gives at the same place.
    std::vector<std::pair<int64_t, int64_t>> packet_at;  // (byte position, ordinal), sorted; empty: use stamps
    int64_t priming = 0;
    int64_t pos = 0;        // file frame of conv[conv_pos]
    float* conv = nullptr;  // the current frame as interleaved float
    int conv_cap = 0, conv_count = 0, conv_pos = 0;
    int input_done = 0;
    int errors = 0;  // decode errors in a row
};

namespace {

constexpr int kMaxDecodeErrors = 100;

bool isMovFamily(const AVFormatContext* fmt) { return fmt->iformat && strstr(fmt->iformat->name, "mov") != nullptr; }

void closeDemux(engine_ffmpeg_file* f) {
    ffmpeg().swr_free(&f->swr);
    ffmpeg().avcodec_free_context(&f->codec);
    ffmpeg().avformat_close_input(&f->fmt);
    ffmpeg().av_packet_free(&f->pkt);
    ffmpeg().av_frame_free(&f->frame);
    ffmpeg().av_channel_layout_uninit(&f->in_layout);
    f->in_format = -1;
    f->in_rate = 0;
    f->input_done = 0;
    f->stream = -1;
}

void freeState(engine_ffmpeg_file* f) {
    closeDemux(f);
    ffmpeg().av_channel_layout_uninit(&f->out_layout);
    free(f->conv);
    f->conv = nullptr;
    f->conv_cap = f->conv_count = f->conv_pos = 0;
}

// The next decoded frame of the chosen stream into f->frame: 1, or 0 at the
// end (or on an error that cannot be stepped over). A damaged packet is
// skipped rather than ending the file.
int decodeNext(engine_ffmpeg_file* f) {
    for (;;) {
        int ret = ffmpeg().avcodec_receive_frame(f->codec, f->frame);
        if (ret == 0) {
            f->errors = 0;
            if (f->frame->nb_samples > 0) return 1;
            ffmpeg().av_frame_unref(f->frame);
            continue;
        }
        if (ret == AVERROR_EOF) return 0;
        // A frame the decoder rejects is dropped and the next one tried; only
        // a decoder that rejects everything ends the file.
        if (ret != AVERROR(EAGAIN)) {
            if (++f->errors > kMaxDecodeErrors) return 0;
            continue;
        }
        if (f->input_done) return 0;
        ret = ffmpeg().av_read_frame(f->fmt, f->pkt);
        if (ret < 0) {
            ffmpeg().avcodec_send_packet(f->codec, nullptr);  // drain what the decoder holds
            f->input_done = 1;
            continue;
        }
        if (f->pkt->stream_index == f->stream) ffmpeg().avcodec_send_packet(f->codec, f->pkt);
        ffmpeg().av_packet_unref(f->pkt);
    }
}

// Converts f->frame into conv; false when the conversion cannot be set up.
bool convertFrame(engine_ffmpeg_file* f) {
    AVFrame* fr = f->frame;
    AVChannelLayout in{};
    if (fr->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || fr->ch_layout.nb_channels <= 0)
        ffmpeg().av_channel_layout_default(&in, fr->ch_layout.nb_channels > 0 ? fr->ch_layout.nb_channels : f->channels);
    else
        ffmpeg().av_channel_layout_copy(&in, &fr->ch_layout);
    if (!f->swr || fr->format != f->in_format || fr->sample_rate != f->in_rate ||
        ffmpeg().av_channel_layout_compare(&in, &f->in_layout) != 0) {
        ffmpeg().swr_free(&f->swr);
        if (ffmpeg().swr_alloc_set_opts2(&f->swr, &f->out_layout, AV_SAMPLE_FMT_FLT, f->rate, &in, (AVSampleFormat)fr->format,
                                fr->sample_rate, 0, nullptr) < 0 ||
            ffmpeg().swr_init(f->swr) < 0) {
            ffmpeg().swr_free(&f->swr);
            ffmpeg().av_channel_layout_uninit(&in);
            return false;
        }
        f->in_format = fr->format;
        f->in_rate = fr->sample_rate;
        ffmpeg().av_channel_layout_uninit(&f->in_layout);
        ffmpeg().av_channel_layout_copy(&f->in_layout, &in);
    }
    ffmpeg().av_channel_layout_uninit(&in);
    int need = ffmpeg().swr_get_out_samples(f->swr, fr->nb_samples);
    if (need < 0) return false;
    if (need > f->conv_cap) {
        float* grown = (float*)realloc(f->conv, sizeof(float) * (size_t)need * (size_t)f->channels);
        if (!grown) return false;
        f->conv = grown;
        f->conv_cap = need;
    }
    uint8_t* outp = (uint8_t*)f->conv;
    int got = ffmpeg().swr_convert(f->swr, &outp, need, (const uint8_t**)fr->extended_data, fr->nb_samples);
    if (got < 0) return false;
    f->conv_count = got;
    f->conv_pos = 0;
    return true;
}

constexpr int64_t kNoStart = INT64_MIN;

// File frame at which the decoded frame starts, from its timestamp, or
// kNoStart when the frame carries none. Frames before the file's start
// (pre-roll, encoder delay) come out negative.
int64_t packetOrdinal(const engine_ffmpeg_file* f, int64_t pos) {
    if (pos < 0) return -1;
    auto it = std::lower_bound(f->packet_at.begin(), f->packet_at.end(), std::make_pair(pos, INT64_MIN));
    return it != f->packet_at.end() && it->first == pos ? it->second : -1;
}

int64_t frameStart(const engine_ffmpeg_file* f) {
    if (!f->packet_at.empty()) {
        // A whole codec frame from a listed packet: counted, not stamped.
        const int64_t k = packetOrdinal(f, f->frame->pkt_pos);
        if (k >= 0 && f->frame->nb_samples == f->grid_step) return k * f->grid_step - f->priming;
        return kNoStart;
    }
    int64_t ts = f->frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE || f->origin_pts == AV_NOPTS_VALUE) return kNoStart;
    int64_t start = ffmpeg().av_rescale_q_rnd(ts - f->origin_pts, f->tb, AVRational{1, f->rate},
                                     (AVRounding)(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    // Timestamps coarser than a frame (Matroska and ASF count milliseconds)
    // only say roughly where a frame starts; with a fixed codec frame the
    // straight read's frames start at the first frame's length plus whole
    // frames, so the nearest of those is the exact answer.
    const int64_t S = f->grid_step;
    // Muxers round or truncate to their unit, so allow a whole one.
    const int64_t unit = ffmpeg().av_rescale_q(1, f->tb, AVRational{1, f->rate});
    const int64_t tol = unit + 1;
    if (S > 0 && unit > 1 && 2 * tol < S) {
        int64_t k = (int64_t)llround((double)(start - f->grid_origin) / (double)S);
        int64_t snapped = f->grid_origin + k * S;
        if (llabs(snapped - start) <= tol)
            start = snapped;
        else if (llabs(start) <= tol)
            start = 0;
    }
    return start;
}

// Decodes and converts the next frame; false at the end. *start gets the
// frame's file position from its timestamp (kNoStart without one).
bool nextConverted(engine_ffmpeg_file* f, int64_t* start = nullptr) {
    for (;;) {
        if (!decodeNext(f)) return false;
        if (start) *start = frameStart(f);
        bool ok = convertFrame(f);
        ffmpeg().av_frame_unref(f->frame);
        if (!ok) return false;
        if (f->conv_count > 0) return true;
    }
}

// A decoder in its initial state. Flushing is not quite the same for every
// codec (AAC keeps the last window shape), and the file's first frames must
// come out as they did when it was opened.
int openCodec(engine_ffmpeg_file* f) {
    ffmpeg().avcodec_free_context(&f->codec);
    const AVStream* st = f->fmt->streams[f->stream];
    const AVCodec* dec = ffmpeg().avcodec_find_decoder(st->codecpar->codec_id);
    if (!dec) return ENGINE_CANNOT_DECODE;
    f->codec = ffmpeg().avcodec_alloc_context3(dec);
    if (!f->codec) return ENGINE_NO_MEMORY;
    if (ffmpeg().avcodec_parameters_to_context(f->codec, st->codecpar) < 0) return ENGINE_CANNOT_DECODE;
    f->codec->pkt_timebase = st->time_base;
    if (ffmpeg().avcodec_open2(f->codec, dec, nullptr) < 0) return ENGINE_CANNOT_DECODE;
    return 0;
}

int openState(engine_ffmpeg_file* f) {
    if (engine_ffmpeg_open_fd(f->fd, &f->fmt) != 0) return ENGINE_CANNOT_DECODE;
    if (ffmpeg().avformat_find_stream_info(f->fmt, nullptr) < 0) return ENGINE_CANNOT_DECODE;
    const AVCodec* dec = nullptr;
    f->stream = ffmpeg().av_find_best_stream(f->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &dec, 0);
    if (f->stream < 0 || !dec) return ENGINE_CANNOT_DECODE;
    AVStream* st = f->fmt->streams[f->stream];
    for (unsigned i = 0; i < f->fmt->nb_streams; ++i)
        if ((int)i != f->stream) f->fmt->streams[i]->discard = AVDISCARD_ALL;
    f->tb = st->time_base;
    f->pkt = ffmpeg().av_packet_alloc();
    f->frame = ffmpeg().av_frame_alloc();
    if (!f->pkt || !f->frame) return ENGINE_NO_MEMORY;
    return openCodec(f);
}

// Sets up counted positions (packet_at, priming) for an MP4-family file with
// a fixed codec frame, from where the first decoded frame came from: its
// packet's ordinal and how much of it the priming left.
void listPackets(engine_ffmpeg_file* f, int64_t firstPos) {
    f->packet_at.clear();
    AVStream* st = f->fmt->streams[f->stream];
    const int n = ffmpeg().avformat_index_get_entries_count(st);
    if (!isMovFamily(f->fmt) || f->grid_step <= 0 || n <= 0 || f->conv_count > f->grid_step) return;
    f->packet_at.reserve((size_t)n);
    for (int i = 0; i < n; ++i) f->packet_at.emplace_back(ffmpeg().avformat_index_get_entry(st, i)->pos, i);
    std::sort(f->packet_at.begin(), f->packet_at.end());
    bool unique = true;
    for (size_t i = 1; i < f->packet_at.size(); ++i) unique &= f->packet_at[i].first != f->packet_at[i - 1].first;
    const int64_t k0 = unique ? packetOrdinal(f, firstPos) : -1;
    if (k0 < 0) {
        f->packet_at.clear();
        return;
    }
    f->priming = (k0 + 1) * f->grid_step - f->conv_count;
}

// Drops decoded frames until `target` is the next one read hands out (or
// the file ends).
void skipForward(engine_ffmpeg_file* f, int64_t target) {
    while (f->pos < target) {
        if (f->conv_pos >= f->conv_count && !nextConverted(f)) return;
        int64_t n = f->conv_count - f->conv_pos;
        if (n > target - f->pos) n = target - f->pos;
        f->conv_pos += (int)n;
        f->pos += n;
    }
}

void resetDecoding(engine_ffmpeg_file* f) {
    ffmpeg().avcodec_flush_buffers(f->codec);
    f->input_done = 0;
    f->conv_count = f->conv_pos = 0;
}

// Opens the file again from its start: for demuxers that cannot seek back.
bool reopen(engine_ffmpeg_file* f) {
    closeDemux(f);
    return openState(f) == 0;
}

// Decoding from the file's beginning, with positions counted from the
// first frame's timestamp so that the encoder delay is dropped as at open.
int seekFromStart(engine_ffmpeg_file* f, int64_t target) {
    AVStream* st = f->fmt->streams[f->stream];
    // The first listed packet by its own stamp: asked for INT64_MIN, the MP4
    // demuxer reports success on irregularly stamped files and stays put.
    const int64_t first =
        ffmpeg().avformat_index_get_entries_count(st) > 0 ? ffmpeg().avformat_index_get_entry(st, 0)->timestamp : INT64_MIN;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 0) {
            if (ffmpeg().avformat_seek_file(f->fmt, f->stream, INT64_MIN, first, first, 0) < 0 &&
                ffmpeg().avformat_seek_file(f->fmt, -1, 0, 0, 0, AVSEEK_FLAG_BYTE) < 0 && !reopen(f))
                return ENGINE_CANNOT_DECODE;
        } else if (!reopen(f)) {
            return ENGINE_CANNOT_DECODE;
        }
        if (openCodec(f) != 0) return ENGINE_CANNOT_DECODE;
        f->input_done = 0;
        f->conv_count = f->conv_pos = 0;
        int64_t start = kNoStart;
        if (!nextConverted(f, &start)) {
            f->pos = target;
            return 0;
        }
        start = start != kNoStart ? start : 0;
        // Still after the target: the demuxer did not really go back.
        if (start > target && attempt == 0) continue;
        f->pos = start;
        skipForward(f, target);
        return 0;
    }
    return ENGINE_CANNOT_DECODE;
}

// Frames to decode ahead of a seek target so that the decoder's state
// (overlap, bit reservoir, pre-roll) is the same as in a straight read.
int64_t seekPreroll(const engine_ffmpeg_file* f) {
    const AVCodecParameters* par = f->fmt->streams[f->stream]->codecpar;
    int64_t frame = f->codec->frame_size > 1152 ? f->codec->frame_size : 1152;
    return (par->seek_preroll > 0 ? par->seek_preroll : 0) + 4 * frame;
}

// The stream's length from the durations of all its packets, read with a
// second demuxer so the first stays where it is; -1 when they do not say.
int64_t scanLength(const engine_ffmpeg_file* f) {
    AVFormatContext* scan = nullptr;
    if (engine_ffmpeg_open_fd(f->fd, &scan) != 0) return -1;
    int64_t total = 0;
    // Stream info sets up the parsers that give raw streams their durations.
    bool known = ffmpeg().avformat_find_stream_info(scan, nullptr) >= 0 && scan->nb_streams > (unsigned)f->stream;
    AVPacket* pkt = known ? ffmpeg().av_packet_alloc() : nullptr;
    while (pkt && ffmpeg().av_read_frame(scan, pkt) >= 0) {
        if (pkt->stream_index == f->stream) {
            if (pkt->duration <= 0) known = false;
            total += pkt->duration;
        }
        ffmpeg().av_packet_unref(pkt);
        if (!known) break;
    }
    const AVRational tb = known ? scan->streams[f->stream]->time_base : AVRational{0, 1};
    ffmpeg().av_packet_free(&pkt);
    ffmpeg().avformat_close_input(&scan);
    if (!known || total <= 0) return -1;
    return ffmpeg().av_rescale_q(total, tb, AVRational{1, f->rate});
}

}  // namespace

int engine_ffmpeg_open_fd(int fd, AVFormatContext** fmt) {
    *fmt = nullptr;
    if (fd < 0) return ENGINE_CANNOT_DECODE;
    if (!engine_ffmpeg_load()) return ENGINE_NO_FFMPEG;
    static std::once_flag quiet;
    std::call_once(quiet, [] { ffmpeg().av_log_set_level(AV_LOG_QUIET); });
    AVDictionary* opts = nullptr;
    // Only local files: nothing in a file may make FFmpeg reach the network
    // or run another protocol.
    ffmpeg().av_dict_set(&opts, "protocol_whitelist", "file", 0);
    int ret = ffmpeg().avformat_open_input(fmt, engine_audio_file_url(fd).c_str(), nullptr, &opts);
    ffmpeg().av_dict_free(&opts);
    return ret < 0 ? ENGINE_CANNOT_DECODE : 0;
}

int engine_ffmpeg_open_input(const char* path, AVFormatContext** fmt) {
    *fmt = nullptr;
    const int fd = engine_audio_file_open(path);
    if (fd < 0) return fd;
    // FFmpeg holds its own opening of the same file from here on.
    const int code = engine_ffmpeg_open_fd(fd, fmt);
    close(fd);
    return code;
}

int engine_ffmpeg_open(engine_decoder* d) {
    // Asked before anything is set up: every path below, the failure path
    // included, calls into the libraries.
    if (!engine_ffmpeg_load()) return ENGINE_NO_FFMPEG;
    engine_ffmpeg_file* f = new (std::nothrow) engine_ffmpeg_file;
    if (!f) return ENGINE_NO_MEMORY;
    f->fd = d->fd;
    int code = openState(f);
    if (code == 0) {
        // The first frame tells the real rate and channel count (HE-AAC
        // reports half its rate until decoded) and where the file's time
        // starts once the encoder delay is gone; it stays for the first read.
        code = ENGINE_CANNOT_DECODE;
        if (decodeNext(f) && f->frame->sample_rate > 0 && f->frame->ch_layout.nb_channels > 0) {
            f->rate = f->frame->sample_rate;
            f->channels = f->frame->ch_layout.nb_channels;
            if (f->frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                ffmpeg().av_channel_layout_default(&f->out_layout, f->channels);
            else
                ffmpeg().av_channel_layout_copy(&f->out_layout, &f->frame->ch_layout);
            f->origin_pts = f->frame->best_effort_timestamp;
            const int64_t firstPos = f->frame->pkt_pos;
            bool ok = convertFrame(f);
            ffmpeg().av_frame_unref(f->frame);
            if (ok) code = 0;
            f->grid_origin = f->conv_count;
            f->grid_step = f->codec->frame_size > 0 ? f->codec->frame_size : 0;
            f->learn_step = f->grid_step == 0;
            if (ok) listPackets(f, firstPos);
        }
    }
    if (code != 0) {
        freeState(f);
        delete f;
        return code;
    }
    AVStream* st = f->fmt->streams[f->stream];
    int64_t length = -1;
    // A length guessed from the bit rate (raw ADTS, MP3 without a Xing
    // header) can be off by seconds on a VBR file: count the packets instead.
    if (f->fmt->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        length = scanLength(f);
    else if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        length = ffmpeg().av_rescale_q(st->duration, st->time_base, AVRational{1, f->rate});
    // The file's overall duration speaks for the sound only when nothing
    // else (a longer picture track) is in it.
    else if (f->fmt->nb_streams == 1 && f->fmt->duration != AV_NOPTS_VALUE && f->fmt->duration > 0)
        length = ffmpeg().av_rescale_q(f->fmt->duration, AV_TIME_BASE_Q, AVRational{1, f->rate});
    // MP4 and QuickTime record the exact length in the edit list; what the
    // last AAC frame holds beyond it is the encoder's padding.
    if (isMovFamily(f->fmt) && length > 0) f->end_frame = length;
    d->kind = ENGINE_DECODER_FFMPEG;
    d->audio_file = f;
    d->file_channels = f->channels;
    d->file_rate = f->rate;
    d->length_frames = length > 0 ? length : -1;
    d->seek_preroll = 0;
    return 0;
}

void engine_ffmpeg_close(engine_decoder* d) {
    engine_ffmpeg_file* f = d->audio_file;
    if (!f) return;
    freeState(f);
    delete f;
    d->audio_file = nullptr;
}

int64_t engine_ffmpeg_read(engine_decoder* d, float* out, int64_t frames) {
    engine_ffmpeg_file* f = d->audio_file;
    if (!f || !f->codec) return 0;
    int64_t done = 0;
    while (done < frames) {
        if (f->end_frame >= 0 && f->pos >= f->end_frame) break;
        if (f->conv_pos >= f->conv_count) {
            if (!nextConverted(f)) break;
            // Many decoders leave frame_size unset; the second frame of a
            // straight read shows it.
            if (f->learn_step) f->grid_step = f->conv_count;
            f->learn_step = 0;
        }
        int64_t n = f->conv_count - f->conv_pos;
        if (n > frames - done) n = frames - done;
        if (f->end_frame >= 0 && n > f->end_frame - f->pos) n = f->end_frame - f->pos;
        memcpy(out + done * f->channels, f->conv + (size_t)f->conv_pos * f->channels,
               sizeof(float) * (size_t)n * (size_t)f->channels);
        f->conv_pos += (int)n;
        f->pos += n;
        done += n;
    }
    return done;
}

namespace {

int seekTo(engine_ffmpeg_file* f, int64_t frame) {
    f->learn_step = 0;
    if (f->end_frame >= 0 && frame > f->end_frame) frame = f->end_frame;
    // Close ahead: decoding forward is cheaper than a demuxer seek.
    if (frame >= f->pos && frame - f->pos <= f->rate) {
        skipForward(f, frame);
        return 0;
    }
    const int64_t preroll = seekPreroll(f);
    for (int attempt = 0; attempt < 3 && f->origin_pts != AV_NOPTS_VALUE; ++attempt) {
        // Timestamps may be coarser than frames or index points sparse:
        // landing after the target means going further back.
        int64_t from = frame - (preroll << (2 * attempt));
        if (from <= 0) break;
        int64_t ts = f->origin_pts + ffmpeg().av_rescale_q(from, AVRational{1, f->rate}, f->tb);
        if (ffmpeg().avformat_seek_file(f->fmt, f->stream, INT64_MIN, ts, ts, 0) < 0) break;
        resetDecoding(f);
        int64_t start = kNoStart;
        if (!nextConverted(f, &start) || start == kNoStart) break;
        if (start > frame) continue;
        f->pos = start;
        skipForward(f, frame);
        return 0;
    }
    return seekFromStart(f, frame);
}

}  // namespace

int engine_ffmpeg_seek(engine_decoder* d, int64_t frame) {
    engine_ffmpeg_file* f = d->audio_file;
    if (!f || !f->fmt) return ENGINE_CANNOT_DECODE;
    const int code = seekTo(f, frame);
    d->position = f->pos;
    return code;
}
