// The disk checks of the export and missing-file dialogs: what one pass
// over a list finds, and the scanner that reads long lists a slice per turn.
#include "ui/dialogs/FileScan.h"

#include "support/model_fixture.h"
#include "support/widget_app.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace quorla;

namespace {

struct FileScanTest : ::testing::Test {
    QString folder;
    void SetUp() override
    {
        widgettest::app();
        folder = QDir(musiclib_test::dataFolder()).filePath("quet");
        QDir(folder).removeRecursively();
        // A folder with the name of a track: it exists, so it must not count as missing, yet it
        // must add no bytes.
        QDir().mkpath(folder + "/thu muc.mp3");
    }
    QString file(const QString& name, qint64 bytes) const
    {
        QFile f(folder + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(bytes));
        return f.fileName();
    }
    // Each track is called "x", so the names of missing entries can come only from the paths.
    static std::vector<TrackRef> tracks(const QStringList& paths)
    {
        std::vector<TrackRef> out;
        for (const QString& p : paths)
            out.push_back(modeltest::makeTrack("x", p));
        return out;
    }
};

TEST_F(FileScanTest, OnePassFindsMissingEntriesDistinctFilesAndTheirBytes)
{
    const QString a = file("a.mp3", 1000), b = file("b.mp3", 20), pad = file("pad.wav", 300);
    std::vector<TrackRef> list = tracks({a, "/khong/co/c.mp3", a, b, folder + "/thu muc.mp3", "/khac/c.mp3", ""});
    list[3]->missing = true; // flagged, though its file is there
    ScanSource source = sourceOf(list);
    // Extra paths are files outside the list. The pad adds a file, the repeated `a` adds nothing,
    // and the empty path is skipped.
    source.extraPaths = {pad, a, ""};

    const ScanResult r = scanFiles(gather(source));
    EXPECT_EQ(r.missingEntries, 4) << "c twice, flagged b, the empty path; a folder exists";
    EXPECT_EQ(r.missingNames, (QStringList{"c.mp3", "b.mp3", ""})) << "each name once, in list order";
    // Both c.mp3 paths count since their folders differ, along with a, b, the folder and the pad;
    // the empty path does not. The flagged b still adds its 20 bytes.
    EXPECT_EQ(r.distinctPaths, 6);
    EXPECT_EQ(r.bytes, 1000u + 20u + 300u) << "each file once, a pad's too; a folder weighs nothing";
}

TEST_F(FileScanTest, ALongListIsReadInSlicesAndANewRequestStartsItOver)
{
    QStringList many;
    // Three slices' worth, so one turn cannot finish the list whatever kSlice is.
    for (size_t i = 0; i < 3 * FileScanner::kSlice; ++i)
        many << QStringLiteral("/khong/co/%1.mp3").arg(i);
    const std::vector<TrackRef> longList = tracks(many);
    const std::vector<TrackRef> shortList = tracks({file("a.mp3", 10), "/khong/co/b.mp3"});

    std::vector<ScanResult> delivered;
    // `delivered` is declared before the scanner and so outlives it, since the callback writes
    // into it.
    FileScanner scanner([&](const ScanResult& r) { delivered.push_back(r); });
    scanner.request(sourceOf(longList));
    EXPECT_TRUE(scanner.busy()) << "the rest of the list waits for later turns";
    EXPECT_TRUE(delivered.empty());
    scanner.request(sourceOf(shortList));
    ASSERT_TRUE(musiclib_test::runUntil([&] { return !scanner.busy(); }));
    ASSERT_EQ(delivered.size(), 1u) << "the long list's half-read check was dropped";
    // One missing entry can be the short list's result alone; the long list misses every one of
    // its files.
    EXPECT_EQ(delivered[0].missingEntries, 1);

    // Left undisturbed this time, the long list must deliver once, with the counts of its slices
    // added up.
    scanner.request(sourceOf(longList));
    ASSERT_TRUE(musiclib_test::runUntil([&] { return !scanner.busy(); }));
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].missingEntries, int(many.size()));
}

} // namespace
