// "Chép vào máy" on the disks an operator meets: an exFAT USB stick through
// FUSE (no unnamed files, no rename that does not replace, no links) takes
// the library's copies, the sound of videos and the pads' copies; a copy
// folder the disk refuses (read-only, chattr +i) leaves every track at its
// own file and says so for each file, with the folder and the disk's cause.
#include "app/AppModel.h"
#include "model/DataDir.h"
#include "support/audio_fixtures.h"
#include "support/exfat_disk.h"
#include "support/immutable_file.h"
#include "support/library_qt_print.h"
#include "support/model_fixture.h"
#include "support/musiclib_media.h"
#include "support/read_only_bind.h"
#include "support/test_environment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace modeltest;
using musiclib_test::finish;

namespace {

QByteArray sha1Of(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
                                       : QByteArray("<none>");
}

// Fixture whose two copy folders, for songs and for pads, exist and are empty before the test body
// runs, ready to have a disk mounted over them or to be locked. The originals are kept in a
// temporary folder of their own, so what happens to the copy folders leaves them readable.
class CopiesOnEveryDiskTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // Asked once the scratch data folder is set.
        copies = dataPath(kCopiedMusicFolderName);
        pads = dataPath(kFxFolderName);
        for (const QString& f : {copies, pads}) {
            // Removed and made again, since the tests compare the whole content of these folders
            // and one leftover file would break the counts.
            QDir(f).removeRecursively();
            QDir().mkpath(f);
        }
    }
    // Writes half a second of stereo sound. Callers give each file its own pitch, so the files
    // differ in content and a mix-up of two copies shows in the hash. The check is an EXPECT
    // because a Google Test ASSERT cannot be used in a function that returns a value.
    QString tone(const QString& name, double hz)
    {
        const QString path = music.filePath(name);
        EXPECT_TRUE(fixtures::writeTone(path.toStdString(), fixtures::Format::Wav, 48000, 2, 0.5, hz, 0.2));
        return path;
    }
    // Imports with copying switched on and waits for the task to end. A failed ASSERT here leaves
    // only this helper: the caller goes on, and its own checks of the text and the tracks must
    // catch the rest.
    void addWithCopies(AppModel& m, const QStringList& paths)
    {
        ImportOptions options;
        options.copyToLibrary = true;
        auto task = m.addFiles(paths, options, false);
        ASSERT_TRUE(musiclib_test::runUntil([&] { return task.done(); }));
    }
    // A warning wins over an ordinary notice, and with neither the text is empty. A test that
    // expects a success text therefore also shows that no warning is up. Needs a model to exist.
    QString said() const
    {
        return model->warnPop() ? model->warnPop()->text : model->toast() ? model->toast()->text : QString();
    }
    // Empty when the pad has no file. Pads count from 0 here, while the texts shown count keys
    // from 1.
    std::optional<QString> padFile(int i) const { return model->C->fx[size_t(i)]->filePath; }

    QString copies, pads;
    QTemporaryDir music; // the operator's files, on the real disk
};

TEST_F(CopiesOnEveryDiskTest, AnExfatDiskTakesTheLibrarysCopiesTheSoundOfVideosAndThePads)
{
    // Both disks are mounted before the model is made, one for each copy folder, so the songs and
    // the pads each meet exFAT.
    exfat_disk::ExfatDisk songsDisk(copies), padsDisk(pads);
    if (!songsDisk.mounted() || !padsDisk.mounted())
        SKIP_WITHOUT_ENVIRONMENT("no exFAT disk through FUSE here: " << songsDisk.why().toStdString()
                                                                     << padsDisk.why().toStdString());
    const QString a = tone("a.wav", 440), b = tone("b.wav", 550);
    const QString video = music.filePath("clip.mp4");
    ASSERT_TRUE(musiclib_test::makeVideo(video, true, 660));
    AppModel& m = make();
    addWithCopies(m, {a, b, video});
    EXPECT_EQ(said(), "Đã nạp 3 bài vào kho");
    ASSERT_EQ(m.lib->tracks().size(), 3u);
    for (const TrackRef& t : m.lib->tracks()) {
        SCOPED_TRACE(t->fileName.toStdString());
        EXPECT_EQ(QFileInfo(t->filePath).absolutePath(), copies) << "the copy plays, not the USB stick's file";
        // Only the two songs are compared byte for byte: of the video just the sound is stored, in
        // a file of another kind, so there is no original to match.
        if (t->fileName == "a.wav" || t->fileName == "b.wav") {
            EXPECT_EQ(sha1Of(t->filePath), sha1Of(music.filePath(t->fileName)));
        }
    }
    // Hidden files are listed too, so a temporary left behind by a copy would appear as a fourth
    // entry.
    EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"a.wav", "b.wav", "clip.m4a"}));

    ASSERT_TRUE(finish(m.assignFxFile(0, tone("ken.wav", 770))));
    ASSERT_TRUE(padFile(0));
    EXPECT_EQ(QFileInfo(*padFile(0)).absolutePath(), pads);
    // Pads 1 and 2 are keys 2 and 3 in the text below.
    ASSERT_TRUE(finish(m.loadFxFiles({tone("trong.wav", 880), tone("chuong.wav", 990)}, {1, 2}, false)));
    EXPECT_EQ(said(), "Đã gán 2 hiệu ứng vào phím 2, 3");
    // One file from the single assignment and two from the batch; hidden files count, so a
    // leftover temporary would make four.
    EXPECT_EQ(QDir(pads).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(CopiesOnEveryDiskTest, ACopyFolderTheDiskRefusesSaysEveryFileWithItsCause)
{
    // The two refusals fail with different system errors, hence a cause text for each. The
    // immutable flag also stops root, which plain folder permissions would not.
    enum class Refusal { readOnly, immutable };
    const struct {
        const char* name;
        Refusal refusal;
        const char* cause;
    } cases[] = {
        {"a read-only disk", Refusal::readOnly, "ổ đĩa chỉ cho đọc"},
        {"chattr +i on the folders", Refusal::immutable, "ổ đĩa không cho ghi vào thư mục này"},
    };
    const QStringList songs{tone("a.wav", 440), tone("b.wav", 550), tone("c.wav", 660)};
    const QString video = music.filePath("clip.mp4");
    ASSERT_TRUE(musiclib_test::makeVideo(video, true, 660));
    const QString fx = tone("ken.wav", 770);
    const QStringList fxFolder{tone("trong.wav", 880), tone("chuong.wav", 990)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        wipeData();
        // Declared inside the loop, so the mounts or locks of one round are gone before the next
        // round wipes the data folder.
        std::unique_ptr<read_only_bind::ReadOnlyBind> boundSongs, boundPads;
        std::unique_ptr<immutable_file::Immutable> lockedSongs, lockedPads;
        if (c.refusal == Refusal::readOnly) {
            boundSongs = std::make_unique<read_only_bind::ReadOnlyBind>(copies);
            boundPads = std::make_unique<read_only_bind::ReadOnlyBind>(pads);
            if (!boundSongs->readOnly() || !boundPads->readOnly())
                SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
        } else {
            lockedSongs = std::make_unique<immutable_file::Immutable>(copies);
            lockedPads = std::make_unique<immutable_file::Immutable>(pads);
            if (!lockedSongs->held() || !lockedPads->held())
                SKIP_WITHOUT_ENVIRONMENT("chattr +i is not allowed here");
        }
        AppModel& m = make();
        addWithCopies(m, songs + QStringList{video});
        const QString cause = QString::fromUtf8(c.cause);
        EXPECT_EQ(said(),
                  "Đã nạp 3 bài vào kho · Không chép được 3 bài vào “" + copies + "”: " + cause
                      + ", vẫn dùng file gốc (a.wav, b.wav, c.wav) · Không lấy được tiếng của 1 video vào “" + copies
                      + "”: " + cause + " (clip.mp4)");
        // Four paths give three tracks: a song can play from its original, but the sound of the
        // video has nowhere to be stored, so the video gives no track.
        ASSERT_EQ(m.lib->tracks().size(), 3u);
        for (const TrackRef& t : m.lib->tracks())
            EXPECT_TRUE(songs.contains(t->filePath)) << "no copy: the track plays its own file";

        ASSERT_TRUE(finish(m.assignFxFile(0, fx)));
        EXPECT_EQ(said(), "Không chép được hiệu ứng này vào “" + pads + "”: " + cause);
        ASSERT_TRUE(finish(m.loadFxFiles(fxFolder, {1, 2}, false)));
        EXPECT_EQ(said(),
                  "Chưa gán được hiệu ứng nào · Không chép được 2 hiệu ứng vào “" + pads + "”: " + cause
                      + " (trong.wav, chuong.wav)");
        // Unlike a track, a pad does not fall back to the original file: with no copy it stays
        // empty.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(padFile(i)) << i;
        // The model goes first, while the folders are still mounted or locked; those are released
        // at the end of the round.
        model.reset();
    }
}

} // namespace
