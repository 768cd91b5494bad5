/*
 * Takes the first sound stream of a media file and writes it into an already open descriptor. The
 * source is probed once, then reopened by name for a packet copy when it holds AAC, or for
 * decoding and encoding otherwise or when the copy fails; the destination is emptied after each
 * failed try. FFmpeg's handles sit in unique_ptrs, so the early returns release them. Closing the
 * output flushes its last bytes and may be what meets the disk error, so tWriteError is zeroed
 * before the first try and judged only after a try has returned and its Output is gone.
 */
#include "library/VideoSound.h"

#include "engine/engine.h"
#include "engine/ffmpeg_api.h"
#include "library/FileUtil.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/opt.h>
}

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t kBadPath = -4;
constexpr int32_t kCannotTake = -5;

struct InputCloser {
    // FFmpeg nulls the pointer it is given by address; here that is only the parameter, which
    // unique_ptr no longer uses.
    void operator()(AVFormatContext* c) const { ffmpeg().avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// The errno of the first write of this thread's extraction that the disk
// refused (no space, an input/output error, a disk pulled): the operator is
// told the disk's cause, not that the video is unreadable.
thread_local int tWriteError = 0;

// Takes a return code or an AVIOContext's error field. -28 (ENOSPC on Linux) is stored as 28;
// zero, positive values and FFmpeg's own codes such as AVERROR_EOF change nothing. Later errors
// are ignored, since they often only follow from the first.
void noteWrite(int averror)
{
    // FFmpeg's own codes lie far below the system's, which it negates.
    if (averror < 0 && averror > -4096 && tWriteError == 0)
        tWriteError = -averror;
}

struct OutputCloser {
    void operator()(AVFormatContext* c) const
    {
        // Null as long as startOutput has not opened the file. The error field is read before
        // avio_closep, which frees the AVIOContext and nulls the pointer.
        if (c->pb) {
            noteWrite(c->pb->error);
            // The last buffered bytes are written here.
            noteWrite(ffmpeg().avio_closep(&c->pb));
        }
        // This does not close pb, hence the explicit close before it.
        ffmpeg().avformat_free_context(c);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

struct CodecCloser {
    void operator()(AVCodecContext* c) const { ffmpeg().avcodec_free_context(&c); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;

struct PacketFree {
    void operator()(AVPacket* p) const { ffmpeg().av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

struct FrameFree {
    void operator()(AVFrame* f) const { ffmpeg().av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

Input openInput(const QByteArray& path)
{
    AVFormatContext* c = nullptr;
    if (engine_ffmpeg_open_input(path.constData(), &c) != 0)
        return nullptr;
    // From here the context has an owner, so a failed probe below closes it.
    Input in(c);
    // Some containers carry too little in their header; this reads ahead into the packets to fill
    // in the codec parameters that the stream searches and the decoder setup rely on.
    if (ffmpeg().avformat_find_stream_info(in.get(), nullptr) < 0)
        return nullptr;
    return in;
}

// Gives the lowest index, or -1 with no sound. The probe, the copy and the encode all choose
// through here, so they agree on the stream: with video at 0 and sound at 1 and 2, each takes 1.
int firstAudioStream(const AVFormatContext* in)
{
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return int(i);
    return -1;
}

bool hasPictures(const AVFormatContext* in)
{
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* s = in->streams[i];
        // A cover image is no video: a song with artwork is still only a song.
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return true;
    }
    return false;
}

// An ".m4a" container whose only stream is added by the caller; the title of
// the source goes with it.
Output openOutput(const QByteArray& path, const AVFormatContext* in)
{
    AVFormatContext* c = nullptr;
    // The muxer is named outright because a path like /proc/self/fd/7 has no extension to guess it
    // from.
    if (ffmpeg().avformat_alloc_output_context2(&c, nullptr, "ipod", path.constData()) < 0 || !c)
        return nullptr;
    Output out(c);
    if (const AVDictionaryEntry* title = ffmpeg().av_dict_get(in->metadata, "title", nullptr, 0))
        ffmpeg().av_dict_set(&out->metadata, "title", title->value, 0);
    return out;
}

// The stream must already be added and its parameters filled in, because the header describes it.
// On failure pb may be open or null; OutputCloser handles both.
bool startOutput(AVFormatContext* out, const QByteArray& path)
{
    // Written as a local file only, whatever the name spells.
    AVDictionary* opts = nullptr;
    ffmpeg().av_dict_set(&opts, "protocol_whitelist", "file", 0);
    const int opened = ffmpeg().avio_open2(&out->pb, ("file:" + path).constData(), AVIO_FLAG_WRITE, nullptr, &opts);
    // Frees whatever entries avio_open2 left in the dictionary, before the result is looked at, so
    // success and failure both release them.
    ffmpeg().av_dict_free(&opts);
    noteWrite(opened);
    return opened >= 0 && ffmpeg().avformat_write_header(out, nullptr) >= 0;
}

// AAC sound is copied packet by packet: no second generation of loss, and
// phone and camera videos (nearly all AAC) take a moment instead of an encode.
bool copyAac(const QByteArray& source, const QByteArray& destination)
{
    // Declared before the output, so it is destroyed after it. A false return at any step sends
    // the caller on to encodeAac, unless a disk error was noted.
    Input in = openInput(source);
    if (!in)
        return false;
    const int a = firstAudioStream(in.get());
    if (a < 0)
        return false;
    Output out = openOutput(destination, in.get());
    if (!out)
        return false;
    AVStream* inStream = in->streams[a];
    AVStream* st = ffmpeg().avformat_new_stream(out.get(), nullptr);
    if (!st || ffmpeg().avcodec_parameters_copy(st->codecpar, inStream->codecpar) < 0)
        return false;
    // The tag belongs to the source's container and may be unknown to this one; with 0 the muxer
    // picks its own.
    st->codecpar->codec_tag = 0;
    // Only a wish: avformat_write_header may replace it, which is why each packet's times are
    // converted below from the source's base to the one then in force.
    st->time_base = inStream->time_base;
    if (!startOutput(out.get(), destination))
        return false;

    Packet pkt(ffmpeg().av_packet_alloc());
    if (!pkt)
        return false;
    int written = 0;
    int rc = 0;
    while ((rc = ffmpeg().av_read_frame(in.get(), pkt.get())) >= 0) {
        if (pkt->stream_index == a) {
            // With a source base of 1/1000 and an output base of 1/44100, a packet at 1000 (one
            // second) moves to 44100.
            ffmpeg().av_packet_rescale_ts(pkt.get(), inStream->time_base, st->time_base);
            // The output has a single stream, number 0, whatever number the sound had in the
            // source.
            pkt->stream_index = 0;
            // The byte position referred to the source file; -1 means unknown.
            pkt->pos = -1;
            // Takes over the packet's data and leaves the packet blank, so the unref below matters
            // for the packets of other streams.
            if (ffmpeg().av_interleaved_write_frame(out.get(), pkt.get()) < 0)
                return false;
            ++written;
        }
        ffmpeg().av_packet_unref(pkt.get());
    }
    // The loop ends on any negative code, but only end of file means the whole sound was read;
    // after a read error the result would be cut short.
    if (rc != AVERROR_EOF)
        return false;
    // The trailer completes the index without which the file cannot be played. A stream that gave
    // no packets counts as a failure even when the trailer goes well.
    return ffmpeg().av_write_trailer(out.get()) >= 0 && written > 0;
}

// Prefers the wanted rate, then 48000, then the first one listed. With the list 96000, 48000,
// 44100, 0 a wish for 44100 is kept and one for 192000 becomes 48000.
int chooseRate(const AVCodec* enc, int want)
{
    // A null list means the encoder states no limits; otherwise the list ends with a 0.
    if (!enc->supported_samplerates)
        return want;
    int best = 0;
    for (const int* r = enc->supported_samplerates; *r; ++r) {
        if (*r == want)
            return want;
        if (*r == 48000)
            best = 48000;
    }
    return best ? best : enc->supported_samplerates[0];
}

// The back half of encodeAac: samples wait in fifo, drain cuts them into frames and send passes
// the encoder's packets to the muxer. It owns enc and fifo but only borrows out and st, so the
// Output has to outlive it.
class Encoder {
public:
    AVFormatContext* out = nullptr;
    AVStream* st = nullptr;
    Codec enc;
    AVAudioFifo* fifo = nullptr;
    // Samples handed to the encoder so far. As the encoder's time base is one sample, it is also
    // the next frame's timestamp, and zero at the end means that no sound came through.
    int64_t nextPts = 0;

    ~Encoder()
    {
        if (fifo)
            ffmpeg().av_audio_fifo_free(fifo);
    }

    // A null frame tells the encoder that no more input follows, after which it gives up the
    // packets it held back. Both EAGAIN (wants more input) and EOF (fully flushed) are success.
    // Emptying the encoder on each call leaves it ready to accept the next frame.
    bool send(AVFrame* frame)
    {
        if (ffmpeg().avcodec_send_frame(enc.get(), frame) < 0)
            return false;
        Packet pkt(ffmpeg().av_packet_alloc());
        if (!pkt)
            return false;
        for (;;) {
            const int rc = ffmpeg().avcodec_receive_packet(enc.get(), pkt.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return false;
            ffmpeg().av_packet_rescale_ts(pkt.get(), enc->time_base, st->time_base);
            pkt->stream_index = 0;
            if (ffmpeg().av_interleaved_write_frame(out, pkt.get()) < 0)
                return false;
        }
    }

    // Hands the fifo to the encoder in frames of its own size; at the end the
    // last, shorter frame too.
    bool drain(bool atEnd)
    {
        // A frame_size of 0 means that the encoder takes any length, so a fixed one is used.
        const int size = enc->frame_size > 0 ? enc->frame_size : 1024;
        // With 2500 samples waiting and a size of 1024, two frames go out and 452 samples stay for
        // the next call; at the end those 452 form a third frame.
        while (ffmpeg().av_audio_fifo_size(fifo) >= size || (atEnd && ffmpeg().av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(size, ffmpeg().av_audio_fifo_size(fifo));
            Frame f(ffmpeg().av_frame_alloc());
            if (!f)
                return false;
            f->nb_samples = n;
            f->format = enc->sample_fmt;
            f->sample_rate = enc->sample_rate;
            // av_frame_get_buffer works out the buffer's size from the sample count, format and
            // layout, so all three are set before it.
            if (ffmpeg().av_channel_layout_copy(&f->ch_layout, &enc->ch_layout) < 0 || ffmpeg().av_frame_get_buffer(f.get(), 0) < 0)
                return false;
            if (ffmpeg().av_audio_fifo_read(fifo, reinterpret_cast<void**>(f->data), n) < n)
                return false;
            // Frames of 1024 samples are stamped 0, 1024, 2048 and so on.
            f->pts = nextPts;
            nextPts += n;
            if (!send(f.get()))
                return false;
        }
        return true;
    }
};

// Any other codec is decoded and encoded with FFmpeg's own AAC encoder.
bool encodeAac(const QByteArray& source, const QByteArray& destination)
{
    Input in = openInput(source);
    if (!in)
        return false;
    const int a = firstAudioStream(in.get());
    if (a < 0)
        return false;
    AVStream* inStream = in->streams[a];
    const AVCodec* dc = ffmpeg().avcodec_find_decoder(inStream->codecpar->codec_id);
    if (!dc)
        return false;
    Codec dec(ffmpeg().avcodec_alloc_context3(dc));
    if (!dec || ffmpeg().avcodec_parameters_to_context(dec.get(), inStream->codecpar) < 0
        || ffmpeg().avcodec_open2(dec.get(), dc, nullptr) < 0)
        return false;
    // Some sources give a channel count without saying which channel is which. The resampler needs
    // a real layout, so the usual one for that count is assumed, such as stereo for 2.
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        ffmpeg().av_channel_layout_default(&dec->ch_layout, dec->ch_layout.nb_channels);

    const AVCodec* ec = ffmpeg().avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!ec)
        return false;
    Output out = openOutput(destination, in.get());
    if (!out)
        return false;
    Encoder e;
    e.out = out.get();
    e.enc.reset(ffmpeg().avcodec_alloc_context3(ec));
    if (!e.enc)
        return false;
    // Mono stays mono; any other count becomes stereo, so 5.1 sound is mixed down by the
    // resampler.
    const int channels = dec->ch_layout.nb_channels == 1 ? 1 : 2;
    ffmpeg().av_channel_layout_default(&e.enc->ch_layout, channels);
    e.enc->sample_rate = chooseRate(ec, dec->sample_rate > 0 ? dec->sample_rate : 48000);
    e.enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e.enc->bit_rate = channels == 1 ? 128000 : 256000;
    e.enc->time_base = AVRational{1, e.enc->sample_rate};
    // Such containers keep the codec's setup data in the file header instead of in the packets.
    // The flag has to be set before avcodec_open2, which produces that data.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        e.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (ffmpeg().avcodec_open2(e.enc.get(), ec, nullptr) < 0)
        return false;
    e.st = ffmpeg().avformat_new_stream(out.get(), nullptr);
    // Copied after the encoder is opened, so that the setup data it made reaches the header.
    if (!e.st || ffmpeg().avcodec_parameters_from_context(e.st->codecpar, e.enc.get()) < 0)
        return false;
    e.st->time_base = e.enc->time_base;
    // 4096 samples is only the starting room; av_audio_fifo_write enlarges the fifo when needed.
    e.fifo = ffmpeg().av_audio_fifo_alloc(e.enc->sample_fmt, channels, 4096);
    if (!e.fifo)
        return false;

    SwrContext* swrRaw = nullptr;
    if (ffmpeg().swr_alloc_set_opts2(&swrRaw, &e.enc->ch_layout, e.enc->sample_fmt, e.enc->sample_rate, &dec->ch_layout,
                            dec->sample_fmt, dec->sample_rate, 0, nullptr)
            < 0
        || ffmpeg().swr_init(swrRaw) < 0) {
        // No unique_ptr holds the context yet, so it is freed by hand; swr_free accepts null,
        // which covers a failed allocation.
        ffmpeg().swr_free(&swrRaw);
        return false;
    }
    std::unique_ptr<SwrContext, void (*)(SwrContext*)> swr(swrRaw, [](SwrContext* s) { ffmpeg().swr_free(&s); });

    if (!startOutput(out.get(), destination))
        return false;

    Packet pkt(ffmpeg().av_packet_alloc());
    Frame frame(ffmpeg().av_frame_alloc());
    if (!pkt || !frame)
        return false;

    // Converts one decoded frame (or, with none, what the resampler still
    // holds) into the fifo.
    auto convert = [&](const AVFrame* f) -> bool {
        const int inSamples = f ? f->nb_samples : 0;
        // An upper bound that includes samples held back from earlier calls, so the buffer made
        // from it can take all of the output.
        const int room = ffmpeg().swr_get_out_samples(swr.get(), inSamples);
        if (room < 0)
            return false;
        if (room == 0)
            return true;
        uint8_t** buf = nullptr;
        if (ffmpeg().av_samples_alloc_array_and_samples(&buf, nullptr, channels, room, e.enc->sample_fmt, 0) < 0)
            return false;
        const int got =
            ffmpeg().swr_convert(swr.get(), buf, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, inSamples);
        // got may be below room, and only got samples are stored; a short write to the fifo is a
        // failure.
        bool ok = got >= 0 && ffmpeg().av_audio_fifo_write(e.fifo, reinterpret_cast<void**>(buf), got) >= got;
        // The planes share one block that starts at buf[0]; it goes first, because the pointer
        // array freed next is what leads to it.
        ffmpeg().av_freep(&buf[0]);
        ffmpeg().av_freep(&buf);
        return ok;
    };
    // Empties the decoder after each packet, since one packet may give no frame or several.
    // Draining the fifo after each frame keeps less than one encoder frame waiting there, however
    // long the source.
    auto receive = [&]() -> bool {
        for (;;) {
            const int rc = ffmpeg().avcodec_receive_frame(dec.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return false;
            const bool ok = convert(frame.get()) && e.drain(false);
            ffmpeg().av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
    };

    int decoded = 0;
    int rc = 0;
    while ((rc = ffmpeg().av_read_frame(in.get(), pkt.get())) >= 0) {
        if (pkt->stream_index == a) {
            // A damaged packet is skipped, as a player would; the file fails
            // only when nothing at all decodes.
            if (ffmpeg().avcodec_send_packet(dec.get(), pkt.get()) >= 0) {
                // Counts packets the decoder accepted, not frames; whether samples came out is
                // checked through nextPts at the end.
                ++decoded;
                if (!receive()) {
                    ffmpeg().av_packet_unref(pkt.get());
                    return false;
                }
            }
        }
        ffmpeg().av_packet_unref(pkt.get());
    }
    if (rc != AVERROR_EOF || decoded == 0)
        return false;
    // A null packet makes the decoder give up the frames it still holds.
    ffmpeg().avcodec_send_packet(dec.get(), nullptr);
    // The order follows the sound: decoder, resampler, fifo, encoder. Each stage's remainder feeds
    // the next, so flushing one too early would lose the end of the sound.
    if (!receive() || !convert(nullptr) || !e.drain(true) || !e.send(nullptr))
        return false;
    return e.nextPts > 0 && ffmpeg().av_write_trailer(out.get()) >= 0;
}

} // namespace

// Opening the /proc/self/fd name gives FFmpeg a file description of its own with its own offset,
// so closing the output leaves the caller's destinationFd open.
int32_t extractAudioFromVideo(const QString& source, int destinationFd, int* diskError)
{
    const QFileInfo info(source);
    if (!info.isFile() || !info.isReadable())
        return kBadPath;
    // No file is the cause: the operator is told which libraries to install.
    if (!engine_ffmpeg_preload())
        return ENGINE_NO_FFMPEG;
    const QByteArray src = QFile::encodeName(source);
    // FFmpeg writes by name: this one names the open file itself, whatever
    // now stands at the file's own name in its folder.
    const QByteArray dst = "/proc/self/fd/" + QByteArray::number(destinationFd);

    bool aac = false;
    {
        // Lives only in this block, so the probe is closed before copyAac or encodeAac opens the
        // source again.
        Input in = openInput(src);
        if (!in)
            return kCannotTake;
        const int a = firstAudioStream(in.get());
        if (a < 0)
            return hasPictures(in.get()) ? kVideoWithoutSound : kCannotTake;
        aac = in->streams[a]->codecpar->codec_id == AV_CODEC_ID_AAC;
    }

    // The variable outlives the call, so an error from an earlier extraction on this thread would
    // otherwise block the encode and be reported again.
    tWriteError = 0;
    if (aac && copyAac(src, dst))
        return 0;
    ::ftruncate(destinationFd, 0);
    // Encoding would need the same space the copy could not have.
    if (tWriteError == 0 && encodeAac(src, dst))
        return 0;
    ::ftruncate(destinationFd, 0);
    // Set only once the tries have failed, and then 0 when the disk was not the cause; the earlier
    // returns and success leave it untouched.
    if (diskError)
        *diskError = tWriteError;
    // A used-up quota counts as a full disk. EIO, for example, gives kVideoDiskRefused, and no
    // noted error gives kCannotTake.
    return tWriteError == ENOSPC || tWriteError == EDQUOT ? kVideoDiskFull
        : tWriteError != 0                                ? kVideoDiskRefused
                                                          : kCannotTake;
}
