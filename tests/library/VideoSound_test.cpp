#include "library/VideoSound.h"

#include "support/library_qt_print.h"
#include "support/musiclib_media.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace musiclib_test;

namespace {

class VideoSoundTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString at(const QString& name) const { return dir.filePath(name); }
};

bool mapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

// This test program links no FFmpeg, as the player does not: the libraries
// come in with the first video, never with the start. In a child of its
// own, so that no earlier case of the same run has loaded them.
TEST_F(VideoSoundTest, FfmpegIsLoadedByTheFirstFileThatNeedsIt)
{
    const QString src = at("phone.mp4");
    ASSERT_TRUE(makeVideo(src, true, 440, "aac", QString()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool before = mapped("libavformat.so");
        const bool extracted = extractAudioFromVideo(src, at("phone.m4a")) == 0;
        _exit(before ? 1 : !extracted ? 2 : !mapped("libavformat.so") ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: loaded before any file; 2: the extraction failed; 3: never loaded";
}

TEST_F(VideoSoundTest, AacSoundIsCopiedUnchangedWithItsTitle)
{
    const QString src = at("phone.mp4");
    ASSERT_TRUE(makeVideo(src, true, 440, "aac", QStringLiteral("Bài hát đám cưới")));
    const QString dst = at("phone.m4a");
    ASSERT_EQ(extractAudioFromVideo(src, dst), 0);
    EXPECT_EQ(probe(dst, "stream=codec_name"), "aac");
    EXPECT_EQ(probe(dst, "stream=codec_type", false).split('\n'), QStringList{"audio"}) << "no picture goes along";
    const QString md5 = soundPacketsMd5(src);
    ASSERT_FALSE(md5.isEmpty());
    EXPECT_EQ(soundPacketsMd5(dst), md5) << "the AAC data must be copied, not re-encoded";
    EXPECT_EQ(probe(dst, "format_tags=title", false), QStringLiteral("Bài hát đám cưới"));
}

TEST_F(VideoSoundTest, OtherSoundIsEncodedToAac)
{
    struct Case {
        const char* name;
        const char* codec;
    };
    for (const Case c : {Case{"cam.mov", "pcm_s16le"}, Case{"clip.mp4", "libmp3lame"}}) {
        SCOPED_TRACE(c.name);
        const QString src = at(c.name);
        ASSERT_TRUE(makeVideo(src, true, 660, c.codec, QStringLiteral("Tên")));
        const QString dst = at(QString::fromLatin1(c.name) + ".m4a");
        ASSERT_EQ(extractAudioFromVideo(src, dst), 0);
        EXPECT_EQ(probe(dst, "stream=codec_name"), "aac");
        EXPECT_EQ(probe(dst, "format_tags=title", false), QStringLiteral("Tên"));
        // The whole sound arrives: 2 s of source, give or take the encoder's
        // priming and last frame.
        EXPECT_NEAR(probe(dst, "format=duration", false).toDouble(), 2.0, 0.1);
    }
}

TEST_F(VideoSoundTest, FailuresGiveTheirCodesAndLeaveNoFile)
{
    ASSERT_TRUE(makeVideo(at("silent.mp4"), false));
    ASSERT_TRUE(writeBytes(at("notes.mp4"), "this is a text file, not a video\n"));
    struct Case {
        const char* source;
        int32_t code;
    };
    for (const Case c : {Case{"absent.mp4", -4}, Case{"silent.mp4", kVideoWithoutSound}, Case{"notes.mp4", -5}}) {
        SCOPED_TRACE(c.source);
        const QString dst = at(QString::fromLatin1(c.source) + ".m4a");
        EXPECT_EQ(extractAudioFromVideo(at(c.source), dst), c.code);
        EXPECT_FALSE(QFileInfo::exists(dst));
    }
}

// Written only into a file made new: whatever stands at the name stays.
TEST_F(VideoSoundTest, AnExistingDestinationIsLeftAsItIs)
{
    const QString src = at("v.mp4");
    ASSERT_TRUE(makeVideo(src, true));
    const QString dst = at("v.m4a");
    ASSERT_TRUE(writeBytes(dst, QByteArray(100000, 'x')));
    EXPECT_EQ(extractAudioFromVideo(src, dst), -5);
    QFile f(dst);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(100000, 'x'));
    // Nor is a link at the name followed: what it leads to stays too.
    const QString linked = at("v2.m4a");
    ASSERT_TRUE(QFile::link(dst, linked));
    EXPECT_EQ(extractAudioFromVideo(src, linked), -5);
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    QFile g(dst);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), QByteArray(100000, 'x'));
}

} // namespace
