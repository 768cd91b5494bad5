/*
 * Writes test audio to disk and reports success as a bool. Generated samples go from tone through
 * writeSignal, which turns a Format into libsndfile's code, to writeSndfile, which has the library
 * encode them. writeHugeWav lays out its header bytes by hand instead, and ffmpegConvert hands the
 * work to a shell command. Sample vectors are interleaved, so their length is frames times
 * channels.
 */
#include "support/audio_fixtures.h"
#include "support/scratch.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fixtures {

std::string tempDir(const std::string& tag)
{
    return scratch::make(tag);
}

static int sfFormat(Format f)
{
    switch (f) {
    case Format::Wav:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case Format::Flac:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case Format::Mp3:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case Format::Aiff:
        return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    }
    return 0;
}

bool writeSndfile(const std::string& path, int sfFormat, int rate, int channels, const std::vector<float>& interleaved)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = sfFormat;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf)
        return false;
    // Whole frames only: 5 samples in 2 channels give 2 frames, and the odd sample is left out
    // without making the call fail.
    sf_count_t frames = (sf_count_t)(interleaved.size() / channels);
    sf_count_t wrote = sf_writef_float(sf, interleaved.data(), frames);
    sf_close(sf);
    return wrote == frames;
}

bool writeSignal(const std::string& path, Format f, int rate, int channels, const std::vector<float>& interleaved)
{
    return writeSndfile(path, sfFormat(f), rate, channels, interleaved);
}

std::vector<float> tone(int rate, int channels, double seconds, double freq, double amp, double phase)
{
    // Rounded, since a product such as 0.29 * 100 comes out just under 29 and a cast alone would
    // lose a frame.
    size_t frames = (size_t)std::llround(seconds * rate);
    std::vector<float> v(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        float s = (float)(amp * std::sin(2.0 * M_PI * freq * (double)i / rate + phase));
        for (int c = 0; c < channels; ++c)
            v[i * channels + c] = s;
    }
    return v;
}

bool writeTone(const std::string& path, Format f, int rate, int channels, double seconds, double freq, double amp)
{
    return writeSignal(path, f, rate, channels, tone(rate, channels, seconds, freq, amp));
}

bool ffmpegConvert(const std::string& src, const std::string& dst, const std::string& args)
{
    std::string cmd = "ffmpeg -nostdin -y -loglevel error -i '" + src + "' " + args + " '" + dst + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

bool writeHugeWav(const std::string& path, const std::string& title, uint64_t totalBytes)
{
    std::string h;
    // RIFF numbers are little-endian, whatever the host: 16 becomes the bytes 10 00 00 00.
    auto u32 = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h += char((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&h](uint16_t v) {
        h += char(v & 0xff);
        h += char(v >> 8);
    };
    h += "RIFF";
    u32(0xFFFFFFFFu);
    h += "WAVEfmt ";
    u32(16);
    u16(1);      // PCM
    u16(2);      // stereo
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(16);
    if (!title.empty()) {
        std::string name = title + '\0';
        // Chunks are padded to an even length, but only the enclosing LIST counts the pad: the
        // title "ab" gives an INAM size of 3, 4 stored bytes and a LIST size of 16.
        if (name.size() % 2)
            name += '\0';
        h += "LIST";
        u32(uint32_t(4 + 8 + name.size()));
        h += "INFOINAM";
        u32(uint32_t(title.size() + 1));
        h += name;
    }
    h += "data";
    u32(0xFFFFFFF0u);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size() && std::fclose(f) == 0;
    if (!ok)
        return false;
    std::error_code ec;
    // Must follow fclose, which puts the header on file; totalBytes includes that header, 44 bytes
    // without a title.
    std::filesystem::resize_file(path, totalBytes, ec);
    return !ec;
}

} // namespace fixtures
