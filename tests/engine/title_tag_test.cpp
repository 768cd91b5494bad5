// Title tags read from files tagged by FFmpeg and libsndfile.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/audio_fixtures.h"

namespace {

const std::string kVietnamese = "Bài ca không quên – Đêm nhạc Trịnh Công Sơn";

class TitleTagTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(fixtures::tempDir("title"));
        ASSERT_TRUE(fixtures::writeTone(src(), fixtures::Format::Wav, 44100, 2, 0.5));
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*dir);
        delete dir;
    }
    static std::string path(const std::string& name) { return *dir + "/" + name; }
    static std::string src() { return path("src.wav"); }
    // `title` must not hold a single quote: it goes through the shell.
    static std::string tagged(const std::string& name, const std::string& title, const std::string& codec = "") {
        std::string p = path(name);
        EXPECT_TRUE(fixtures::ffmpegConvert(src(), p, codec + " -metadata title='" + title + "'"));
        return p;
    }
    static std::string* dir;
};
std::string* TitleTagTest::dir = nullptr;

// An RF64 WAV as a long recording ends up: the 32-bit sizes say 0xFFFFFFFF,
// the real ones are in "ds64", and the LIST/INFO with the title comes after
// `dataBytes` of silence (a hole in the file: 8 GiB cost nothing).
bool writeRf64(const std::string& path, const std::string& title, uint64_t dataBytes)
{
    std::string h;
    auto u16 = [&h](uint16_t v) { h += char(v & 0xff), h += char(v >> 8); };
    auto u32 = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h += char((v >> (8 * i)) & 0xff);
    };
    auto u64 = [&](uint64_t v) { u32(uint32_t(v)), u32(uint32_t(v >> 32)); };
    std::string name = title + '\0';
    if (name.size() % 2)
        name += '\0';
    std::string list = "LIST";
    {
        std::string body = "INFOINAM";
        std::swap(h, body);
        u32(uint32_t(title.size() + 1));
        std::swap(h, body);
        body += name;
        std::swap(h, list);
        u32(uint32_t(body.size()));
        std::swap(h, list);
        list += body;
    }
    const uint64_t padded = dataBytes + (dataBytes & 1);
    h += "RF64";
    u32(0xFFFFFFFFu);
    h += "WAVEds64";
    u32(28);
    u64(4 + 36 + 24 + 8 + padded + list.size()); // RIFF size
    u64(dataBytes);
    u64(dataBytes / 4); // sample frames
    u32(0);             // no table
    h += "fmt ";
    u32(16);
    u16(1), u16(2), u32(48000), u32(48000 * 4), u16(4), u16(16);
    h += "data";
    u32(0xFFFFFFFFu);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const off_t listAt = off_t(h.size() + padded);
    const bool ok = ::pwrite(fd, h.data(), h.size(), 0) == (ssize_t)h.size()
                    && ::pwrite(fd, list.data(), list.size(), listAt) == (ssize_t)list.size();
    return ::close(fd) == 0 && ok;
}

// The title FFmpeg's own tool reads, for comparison.
std::string ffprobeTitle(const std::string& p)
{
    const std::string cmd =
        "ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 '" + p + "' 2>/dev/null";
    std::FILE* f = ::popen(cmd.c_str(), "r");
    if (!f)
        return "(no ffprobe)";
    std::string out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, f))
        out.append(buf, n);
    ::pclose(f);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::pair<int, std::string> readTitle(const std::string& p, int len = 1024) {
    std::vector<char> buf(len > 0 ? len : 1, 'x');
    int n = engine_read_title_tag(p.c_str(), len > 0 ? buf.data() : nullptr, len);
    return {n, len > 0 ? std::string(buf.data()) : std::string()};
}

TEST_F(TitleTagTest, ReadsTheTitleOfEachTagKind) {
    struct Case {
        const char* name;
        const char* codec;
    } cases[] = {{"id3.mp3", "-c:a libmp3lame"}, {"mp4.m4a", "-c:a aac"}, {"vorbis.flac", ""},
                 {"ogg.ogg", "-c:a libvorbis"},  {"riff.wav", ""},        {"aiff.aiff", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [n, text] = readTitle(tagged(c.name, kVietnamese, c.codec));
        EXPECT_EQ(n, (int)kVietnamese.size());
        EXPECT_EQ(text, kVietnamese);
    }
}

// A recorder's unfinished WAV: the data size says 4 GiB and the file is 10
// GiB of zeros. The title comes from the chunk headers; the audio is never
// read (at the speed of reading it, this would take most of an hour).
TEST_F(TitleTagTest, HugeWavGivesItsTitleFromTheChunkHeaders) {
    const std::string titled = path("REC_0001.wav"), bare = path("REC_0002.wav");
    ASSERT_TRUE(fixtures::writeHugeWav(titled, kVietnamese, 10ull << 30));
    ASSERT_TRUE(fixtures::writeHugeWav(bare, "", 10ull << 30));
    auto [n, text] = readTitle(titled);
    EXPECT_EQ(n, (int)kVietnamese.size());
    EXPECT_EQ(text, kVietnamese);
    EXPECT_EQ(readTitle(bare).first, 0);
    std::filesystem::remove(titled);
    std::filesystem::remove(bare);
}

// RF64 keeps the real data size in "ds64"; the title after the data is found
// through it, for a short file and for an 8 GiB one, as FFmpeg finds it.
TEST_F(TitleTagTest, Rf64TitleAfterTheDataIsFoundThroughDs64)
{
    const std::string title = "Bài ca số 1";
    const struct {
        const char* name;
        uint64_t dataBytes;
    } cases[] = {{"short.wav", 48000 * 4 + 2}, {"odd.wav", 4001}, {"huge.wav", 8ull << 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = path(c.name);
        ASSERT_TRUE(writeRf64(p, title, c.dataBytes));
        auto [n, text] = readTitle(p);
        EXPECT_EQ(text, title);
        EXPECT_EQ(n, (int)title.size());
        EXPECT_EQ(ffprobeTitle(p), title) << "FFmpeg reads the same file the same way";
        std::filesystem::remove(p);
    }
}

// A tag is text for a name: its control characters go, everything else stays.
TEST_F(TitleTagTest, ControlCharactersLeaveTheTitle)
{
    const struct {
        const char* tag;
        const char* title; // "" : no title at all
    } cases[] = {
        {"\x1b[31mĐêm nhạc\x1b[0m\x1b]0;x\x07", "[31mĐêm nhạc[0m]0;x"},
        {"Chuông\x07\x07 reo", "Chuông reo"},
        {"Bài ca\r\nsố 1\n", "Bài ca số 1"},
        {"Xóa\x7f\x7f" "bỏ", "Xóabỏ"},
        {"Tab\tgiữa", "Tab giữa"},
        {"C1 \xc2\x9b" "2J\xc2\x85" "dòng\xc2\x80", "C1 2J dòng"},
        {"Tết 🎉 Việt Nam 👨‍👩‍👧 ở đây – “ngoặc”", "Tết 🎉 Việt Nam 👨‍👩‍👧 ở đây – “ngoặc”"},
        {"\x1b\x07\r\n\x7f", ""},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string p = path("ctl" + std::to_string(k++) + ".wav");
        ASSERT_TRUE(fixtures::writeHugeWav(p, c.tag, 4096));
        auto [n, text] = readTitle(p);
        EXPECT_EQ(text, c.title);
        EXPECT_EQ(n, (int)std::strlen(c.title));
    }
}

TEST_F(TitleTagTest, TitleWrittenByLibsndfileIsFound) {
    std::string p = path("sf.wav");
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(p.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr);
    sf_set_string(sf, SF_STR_TITLE, "Nhạc nền");
    std::vector<float> silence(4410);
    sf_writef_float(sf, silence.data(), (sf_count_t)silence.size());
    sf_close(sf);
    auto [n, text] = readTitle(p);
    EXPECT_EQ(text, "Nhạc nền");
    EXPECT_EQ(n, (int)std::strlen("Nhạc nền"));
}

TEST_F(TitleTagTest, LongTitlesAreCutAtTheBufferWithTheFullLengthReturned) {
    std::string p = tagged("long.mp3", kVietnamese, "-c:a libmp3lame");
    for (int len : {1, 2, 10, 20, (int)kVietnamese.size(), (int)kVietnamese.size() + 1}) {
        SCOPED_TRACE(len);
        auto [n, text] = readTitle(p, len);
        EXPECT_EQ(n, (int)kVietnamese.size());
        EXPECT_EQ(text, kVietnamese.substr(0, len - 1));
    }
    // No buffer at all: only the length.
    EXPECT_EQ(readTitle(p, 0).first, (int)kVietnamese.size());
}

TEST_F(TitleTagTest, TitlesOfAKilobyteOrMoreAreRefused) {
    auto [n1023, t1023] = readTitle(tagged("t1023.mp3", std::string(1023, 'a'), "-c:a libmp3lame"));
    EXPECT_EQ(n1023, 1023);
    EXPECT_EQ(t1023.size(), 1023u);
    auto [n1024, t1024] = readTitle(tagged("t1024.mp3", std::string(1024, 'a'), "-c:a libmp3lame"));
    EXPECT_EQ(n1024, 0);
    EXPECT_EQ(t1024, "");
}

TEST_F(TitleTagTest, NoTitleGivesZeroAndAnEmptyBuffer) {
    ASSERT_TRUE(fixtures::ffmpegConvert(src(), path("plain.mp3"), "-c:a libmp3lame -map_metadata -1"));
    for (const std::string& p : {path("plain.mp3"), src(), path("missing.mp3"), std::string(""), *dir}) {
        SCOPED_TRACE(p);
        auto [n, text] = readTitle(p);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(text, "");
    }
    char buf[4] = "abc";
    EXPECT_EQ(engine_read_title_tag(nullptr, buf, 4), 0);
    EXPECT_EQ(buf[0], 0);
}

}  // namespace
