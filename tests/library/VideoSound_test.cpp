#include "library/LibraryStore.h"
#include "library/VideoSound.h"

#include "support/library_qt_print.h"
#include "support/musiclib_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace musiclib_test;

namespace {

class VideoSoundTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    LibraryStoreRef store = LibraryStore::open(dir.filePath("kho_nhac.db"));
    QString at(const QString& name) const { return dir.filePath(name); }
    // As the program takes a video's sound: into a file the library's owner
    // of files made without a name, named once the sound is whole. *path:
    // the name it got; empty when the extraction failed and the file went.
    int32_t extract(const QString& source, const QString& name, QString* path = nullptr)
    {
        OwnedFiles::Made made = store->owned.make(dir.filePath("out"));
        EXPECT_TRUE(made.file.isOpen());
        const int32_t code = extractAudioFromVideo(source, made.file.fd());
        const QString named = code == 0 ? made.file.name(OwnedFiles::numbered(name)).path : QString();
        if (path)
            *path = named;
        return code;
    }
    QStringList out() const
    {
        return QDir(dir.filePath("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                                   QDir::Name);
    }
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
        // An unnamed file, as the program's owner of files makes it.
        const int fd = ::open(QFile::encodeName(dir.path()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        const bool extracted = fd >= 0 && extractAudioFromVideo(src, fd) == 0;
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
    QString dst;
    ASSERT_EQ(extract(src, "phone.m4a", &dst), 0);
    EXPECT_EQ(dst, dir.filePath("out/phone.m4a"));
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
        QString dst;
        ASSERT_EQ(extract(src, QString::fromLatin1(c.name) + ".m4a", &dst), 0);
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
        EXPECT_EQ(extract(at(c.source), QString::fromLatin1(c.source) + ".m4a"), c.code);
        EXPECT_EQ(out(), QStringList());
    }
}

// Written only into the file made for it: whatever stands at the name it
// was meant to get stays, a link there is never followed, and the sound goes
// to the next free name.
TEST_F(VideoSoundTest, AnExistingDestinationIsLeftAsItIs)
{
    const QString src = at("v.mp4");
    ASSERT_TRUE(makeVideo(src, true));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    const QString dst = dir.filePath("out/v.m4a");
    ASSERT_TRUE(writeBytes(dst, QByteArray(100000, 'x')));
    QString path;
    EXPECT_EQ(extract(src, "v.m4a", &path), 0);
    EXPECT_EQ(path, dir.filePath("out/v (2).m4a"));
    QFile f(dst);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(100000, 'x'));
    // Nor is a link at the name followed: what it leads to stays too.
    const QString linked = dir.filePath("out/v2.m4a");
    ASSERT_TRUE(QFile::link(dst, linked));
    EXPECT_EQ(extract(src, "v2.m4a", &path), 0);
    EXPECT_EQ(path, dir.filePath("out/v2 (2).m4a"));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    QFile g(dst);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), QByteArray(100000, 'x'));
}

} // namespace
