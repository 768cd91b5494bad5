/*
 * Runs music imports on real files in temporary folders and checks the tracks, database rows and
 * copied files that result. The library cases build a Lib, which opens a new database and starts a
 * library on it, then wait for importFiles through finish or runUntil and read the tracks back.
 * Analysis goes on after an import has returned, so a case that looks at measured values calls
 * analysed() first. The other cases call the static functions for collecting, preparing, hashing
 * and naming directly. Cases that count files in the copy folder empty it first, because its path
 * does not belong to one Lib.
 */
#include "library/MusicLibrary.h"

#include "library/TextUtil.h"

#include "support/audio_fixtures.h"
#include "support/library_qt_print.h"
#include "support/musiclib_access.h"
#include "support/musiclib_loop.h"
#include "support/musiclib_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace musiclib_test;

namespace {

std::string s(const QString& q)
{
    return q.toStdString();
}

// A fresh library on its own database, with the analysis thread running.
struct Lib {
    // Members are destroyed in reverse order: the library, the store, then the folder that holds
    // the database file. Keep dir first, or the folder would be removed while the store is still
    // open.
    QTemporaryDir dir;
    LibraryStoreRef store;
    MusicLibraryRef lib;
    Lib()
    {
        app();
        store = LibraryStore::open(dir.filePath("kho_nhac.db"));
        lib = MusicLibrary::create(store, musiclib_test::copyFolder());
    }
    // The destructor body runs before the members go, so analysis is stopped while the store and
    // its database still exist.
    ~Lib() { lib->stopAnalysis(); }
    MusicLibrary::ImportResult import(const QStringList& paths, bool copy = false)
    {
        std::optional<MusicLibrary::ImportResult> r = finish(lib->importFiles(paths, copy));
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. An
        // import that did not end is recorded as a failure here and the caller goes on with an
        // empty result.
        EXPECT_TRUE(r.has_value()) << "the import did not end";
        return r ? std::move(*r) : MusicLibrary::ImportResult{};
    }
    // Waits until no track is marked as analyzing; false means the wait was given up. It tells
    // that analysis has ended, not that it worked: Broken.mp3 also ends its analysis, but with
    // analyzed still false. An empty library meets the condition too.
    bool analysed()
    {
        return runUntil([&] {
            return std::none_of(lib->tracks().begin(), lib->tracks().end(),
                                [](const TrackRef& t) { return t->analyzing; });
        });
    }
    // Gives the first track with exactly this file name, or null if there is none, so callers
    // assert the result before using it.
    TrackRef byFileName(const QString& name) const
    {
        for (const TrackRef& t : lib->tracks())
            if (t->fileName == name)
                return t;
        return nullptr;
    }
};

// Sorted, because the order of added tracks follows the order in which the folder was walked and
// would make comparisons depend on the file system.
QStringList fileNames(const std::vector<TrackRef>& tracks)
{
    QStringList out;
    for (const TrackRef& t : tracks)
        out.append(t->fileName);
    out.sort();
    return out;
}

// The folder tree of an operator's import: every accepted format, videos with
// and without sound, a duplicate under another name, a nested folder, things
// that are no music, and a file that only pretends to be music.
class ImportTree : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, so it must be declared after it. The folder itself does not exist until
    // SetUp creates it.
    QString root = dir.filePath("Nhac su kien");

    void SetUp() override
    {
        using fixtures::Format;
        ASSERT_TRUE(QDir().mkpath(root + "/nested/deeper"));
        const std::string r = s(root);
        // Each tone gets its own frequency so that no two of these files share their bytes. The
        // import tells tracks apart by a hash of the content, and equal tones would be counted as
        // duplicates.
        ASSERT_TRUE(fixtures::writeTone(r + "/Intro.wav", Format::Wav, 44100, 2, 2.0, 440));
        ASSERT_TRUE(fixtures::writeTone(r + "/Dance.flac", Format::Flac, 44100, 2, 2.0, 550));
        ASSERT_TRUE(fixtures::writeTone(r + "/Waltz.mp3", Format::Mp3, 44100, 2, 2.0, 660));
        ASSERT_TRUE(fixtures::writeTone(r + "/Fanfare.aiff", Format::Aiff, 44100, 2, 2.0, 770));
        ASSERT_TRUE(makeTone(root + "/Ballad.m4a", 880, {"-c:a", "aac"}));
        ASSERT_TRUE(makeTone(root + "/Chime.caf", 990, {"-c:a", "pcm_s16le"}));
        ASSERT_TRUE(makeVideo(root + "/Clip.mp4", true, 1100));
        ASSERT_TRUE(makeVideo(root + "/Silent.mp4", false));
        // A byte-for-byte copy, so it has the same quick hash as Intro.wav and only one of the two
        // can become a track.
        ASSERT_TRUE(QFile::copy(root + "/Intro.wav", root + "/nested/Intro copy.wav"));
        ASSERT_TRUE(fixtures::writeTone(r + "/nested/deeper/Finale.wav", Format::Wav, 48000, 1, 2.0, 1200));
        ASSERT_TRUE(writeBytes(root + "/notes.txt", "set list\n"));
        // Accepted by its extension and given a track, since the import does not need the file to
        // decode; only the later analysis fails on it.
        ASSERT_TRUE(writeBytes(root + "/Broken.mp3", QByteArray(5000, 'z')));
        ASSERT_TRUE(fixtures::writeTone(r + "/.Hidden.wav", Format::Wav, 44100, 2, 1.0, 300));
    }

    // The folder, a text file given directly, a file of the folder given
    // again, and a path that does not exist.
    QStringList given() const { return {root, root + "/notes.txt", root + "/Intro.wav", dir.filePath("gone.mp3")}; }
};

TEST_F(ImportTree, CountsEveryKindOfFileAndAddsNothingTheSecondTime)
{
    Lib l;
    // The folder yields eleven files: notes.txt and .Hidden.wav are passed over without being
    // counted. Silent.mp4 goes to noAudio and one of the two equal Intro files to existing, which
    // leaves nine added. The text file given directly makes failed 1, Intro.wav given again is the
    // same path and counts once, and gone.mp3 is counted nowhere.
    const MusicLibrary::ImportResult r = l.import(given());
    // The folder is walked in the file system's order, so either spelling of
    // the duplicate may come first and become the track.
    QStringList names = fileNames(r.added);
    names.replaceInStrings("Intro copy.wav", "Intro.wav");
    names.sort();
    EXPECT_EQ(names,
              (QStringList{"Ballad.m4a", "Broken.mp3", "Chime.caf", "Clip.m4a", "Dance.flac", "Fanfare.aiff",
                           "Finale.wav", "Intro.wav", "Waltz.mp3"}));
    EXPECT_EQ(r.existing, 1) << "the copy under another name";
    EXPECT_EQ(r.failed, 1) << "the text file given directly";
    EXPECT_EQ(r.noAudio, QStringList{"Silent.mp4"});
    EXPECT_EQ(l.lib->tracks().size(), 9u);
    EXPECT_EQ(MusicLibraryTestAccess::byHash(*l.lib).size(), 9);

    const TrackRef clip = l.byFileName("Clip.m4a");
    ASSERT_TRUE(clip);
    // A video's sound becomes an .m4a file in the copy folder even though this import was not
    // asked to copy. The track points at that file, not at Clip.mp4.
    EXPECT_EQ(clip->filePath, musiclib_test::copyFolder() + "/Clip.m4a");
    EXPECT_EQ(clip->name, "Clip");
    EXPECT_EQ(probe(clip->filePath, "stream=codec_name"), "aac");
    const TrackRef finale = l.byFileName("Finale.wav");
    ASSERT_TRUE(finale);
    EXPECT_EQ(finale->filePath, root + "/nested/deeper/Finale.wav") << "without copy, files stay where they are";
    for (const TrackRef& t : r.added) {
        EXPECT_GT(t->id, 0) << s(t->fileName);
        EXPECT_EQ(t->imported, r.added.front()->imported) << "one time for the whole import";
        // A SHA-1 written as hexadecimal digits: 20 bytes give 40 characters.
        EXPECT_EQ(t->quickHash.size(), 40);
    }

    ASSERT_TRUE(l.analysed());
    for (const TrackRef& t : l.lib->tracks()) {
        SCOPED_TRACE(s(t->fileName));
        if (t->fileName == "Broken.mp3") {
            EXPECT_FALSE(t->analyzed) << "a file that does not decode stays unanalysed";
            EXPECT_FALSE(t->missing) << "and is not missing: it is right there";
        } else {
            EXPECT_TRUE(t->analyzed);
            EXPECT_NEAR(t->dur, 2.0, 0.1);
        }
    }

    int updates = 0;
    // Hooked in only after the first import and its analysis have ended, so the counter sees
    // nothing but what the second import causes.
    l.lib->onUpdated = [&] { ++updates; };
    const MusicLibrary::ImportResult again = l.import(given());
    EXPECT_TRUE(again.added.empty());
    // The same eleven files without Silent.mp4: nine that became tracks plus the second Intro.
    // Clip.mp4 is among them, so a video is recognised again although its track is called
    // Clip.m4a.
    EXPECT_EQ(again.existing, 10);
    EXPECT_EQ(again.failed, 1);
    EXPECT_EQ(again.noAudio, QStringList{"Silent.mp4"});
    EXPECT_EQ(updates, 0) << "an import that adds nothing does not announce a change";
    EXPECT_EQ(l.lib->tracks().size(), 9u);

    // Every row reached the database.
    l.store->writes.sync([] {});
    EXPECT_EQ(l.store->loadAll().size(), 9u);
}

// Files no import may stall on or take in: an empty "x.mp3" is reported as
// unreadable, a recorder's unfinished 10 GiB WAV is named by its title from
// the chunk headers, and the normal file beside them goes in as usual.
TEST(ImportOddFiles, EmptyFileIsUnreadableAndAHugeWavGoesInByItsTitle)
{
    QTemporaryDir d;
    const QString folder = d.filePath("the");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeBytes(folder + "/x.mp3", QByteArray()));
    // The ull suffix matters: 10 << 30 is 10,737,418,240 bytes, which does not fit in an int. The
    // recorder-style name is what makes the import use the title in the file.
    ASSERT_TRUE(fixtures::writeHugeWav(s(folder + "/REC_0001.wav"), "Phát biểu khai mạc", 10ull << 30));
    ASSERT_TRUE(fixtures::writeTone(s(folder + "/Intro.wav"), fixtures::Format::Wav, 44100, 2, 1.0, 440));

    Lib l;
    const MusicLibrary::ImportResult r = l.import({folder});
    QStringList names;
    for (const TrackRef& t : r.added)
        names << t->name;
    names.sort();
    EXPECT_EQ(names, (QStringList{"Intro", "Phát biểu khai mạc"}));
    EXPECT_EQ(r.failed, 1) << "the empty file";
    EXPECT_EQ(r.existing, 0);
    EXPECT_EQ(l.lib->tracks().size(), 2u);
    // The library goes without waiting for the hours of silence to be measured.
}

TEST_F(ImportTree, AMovedCopyOfAMissingTrackRelinksItAndKeepsItsSettings)
{
    Lib l;
    l.import({root});
    ASSERT_TRUE(l.analysed());
    const TrackRef dance = l.byFileName("Dance.flac");
    ASSERT_TRUE(dance);
    // Settings are written straight into the shared track object. The checks after the relink read
    // the same object, so they also prove that the library updates the track in place and does not
    // replace it with a new one.
    dance->fav = true;
    dance->note = "mở màn";
    dance->inP = 0.75;
    dance->edited = true;
    dance->tags = {"g1"};
    dance->missing = true;
    const int64_t id = dance->id;
    const QString name = dance->name;

    QTemporaryDir elsewhere;
    const QString moved = elsewhere.filePath("moved here.flac");
    ASSERT_TRUE(QFile::rename(root + "/Dance.flac", moved));
    {
        // Emptied so that finding the track in dirty at the end proves that the relink marked it
        // for saving, not the import or analysis before. The inner block gives the lock back
        // before the next import starts.
        std::lock_guard lock(l.store->dirtyLock);
        l.store->dirty.clear();
    }

    const MusicLibrary::ImportResult r = l.import({moved});
    EXPECT_TRUE(r.added.empty());
    // A relink counts as existing, not as added: the content is already known, only its path has
    // changed.
    EXPECT_EQ(r.existing, 1);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(l.lib->tracks().size(), 9u);
    EXPECT_EQ(dance->filePath, moved);
    EXPECT_EQ(dance->fileName, "Dance.flac") << "the file name is kept";
    EXPECT_FALSE(dance->missing);
    EXPECT_EQ(dance->id, id);
    EXPECT_EQ(dance->name, name);
    EXPECT_TRUE(dance->fav);
    EXPECT_EQ(dance->note, "mở màn");
    // An exact comparison is fine here, since 0.75 has an exact binary form.
    EXPECT_EQ(dance->inP, 0.75);
    EXPECT_EQ(dance->tags, QStringList{"g1"});
    EXPECT_FALSE(dance->analyzing) << "found again, not measured again";
    EXPECT_TRUE(l.store->dirty.count(dance));
}

// Here the track still claims to be present while its file is gone from the old path. The import
// must therefore look at the disk and not rely on the missing flag alone to decide that the track
// takes the new path.
TEST_F(ImportTree, AFileDeletedWithoutTheMissingFlagIsFoundAgainToo)
{
    Lib l;
    l.import({root + "/Waltz.mp3"});
    const TrackRef t = l.lib->tracks().at(0);
    QTemporaryDir elsewhere;
    const QString moved = elsewhere.filePath("Waltz.mp3");
    ASSERT_TRUE(QFile::rename(root + "/Waltz.mp3", moved));
    ASSERT_FALSE(t->missing);
    const MusicLibrary::ImportResult r = l.import({moved});
    EXPECT_EQ(r.existing, 1);
    EXPECT_EQ(t->filePath, moved);
}

TEST_F(ImportTree, CopyingPutsNewFilesInTheCopyFolderOnce)
{
    Lib l;
    const QString folder = musiclib_test::copyFolder();
    // Other tests write to the same folder. Files left from them would change the count at the end
    // and push new copies to numbered names. The import has to create the folder again itself.
    QDir(folder).removeRecursively();
    const MusicLibrary::ImportResult r = l.import({root + "/Waltz.mp3", root + "/nested"}, true);
    ASSERT_EQ(fileNames(r.added), (QStringList{"Finale.wav", "Intro copy.wav", "Waltz.mp3"}));
    for (const TrackRef& t : r.added) {
        EXPECT_EQ(QFileInfo(t->filePath).absolutePath(), folder) << s(t->filePath);
        EXPECT_TRUE(QFileInfo::exists(t->filePath));
    }
    // A file that already lies in the copy folder is not copied again.
    const QString inside = folder + "/Own.wav";
    ASSERT_TRUE(fixtures::writeTone(s(inside), fixtures::Format::Wav, 44100, 1, 1.0, 1500));
    const MusicLibrary::ImportResult r2 = l.import({inside}, true);
    ASSERT_EQ(r2.added.size(), 1u);
    EXPECT_EQ(r2.added[0]->filePath, inside);
    // Three copies from the first import plus Own.wav make four; a needless second copy of Own.wav
    // would make five.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
}

// Two imports of the same music at once still leave one track per quick hash,
// one row per track, and one copy per track in the copy folder.
TEST_F(ImportTree, TwoImportsAtOnceKeepOneTrackPerHash)
{
    Lib l;
    const QString folder = musiclib_test::copyFolder();
    QDir(folder).removeRecursively();
    QTemporaryDir other;
    for (const char* name : {"Intro.wav", "Dance.flac", "Waltz.mp3", "Fanfare.aiff", "Clip.mp4"})
        ASSERT_TRUE(QFile::copy(root + "/" + name, other.filePath(name)));
    const QStringList a = {root + "/Intro.wav", root + "/Dance.flac", root + "/Waltz.mp3", root + "/Fanfare.aiff",
                           root + "/Clip.mp4"};
    const QStringList b = {other.filePath("Intro.wav"), other.filePath("Dance.flac"), other.filePath("Waltz.mp3"),
                           other.filePath("Fanfare.aiff"), other.filePath("Clip.mp4")};
    // Declared before the tasks that fill them, so they are destroyed after those tasks.
    std::optional<MusicLibrary::ImportResult> ra, rb;
    Task<MusicLibrary::ImportResult> ta = l.lib->importFiles(a, true);
    Task<MusicLibrary::ImportResult> tb = l.lib->importFiles(b, true);
    Task<void> wa = collectInto(ta, ra);
    Task<void> wb = collectInto(tb, rb);
    // Both imports are started before either is waited for, so their steps can interleave while
    // runUntil waits for the two results.
    ASSERT_TRUE(runUntil([&] { return ra && rb; }));

    // Only the sums are fixed, because timing decides which import wins a given hash. If one adds
    // three tracks and the other two, existing comes out as two and three, again five in all.
    EXPECT_EQ(ra->added.size() + rb->added.size(), 5u);
    EXPECT_EQ(ra->existing + rb->existing, 5);
    EXPECT_EQ(l.lib->tracks().size(), 5u);
    EXPECT_EQ(MusicLibraryTestAccess::byHash(*l.lib).size(), 5);
    QSet<QString> hashes;
    for (const TrackRef& t : l.lib->tracks())
        hashes.insert(t->quickHash);
    EXPECT_EQ(hashes.size(), 5);

    l.store->writes.sync([] {});
    EXPECT_EQ(l.store->loadAll().size(), 5u) << "the dropped duplicates leave no rows";
    // Polled and not checked once, as the copies of the losing duplicates may still be on their
    // way out when both imports have reported. The loop below then checks that the files left are
    // the ones the tracks point to.
    ASSERT_TRUE(runUntil([&] { return QDir(folder).entryList(QDir::Files).size() == 5; }))
        << s(QDir(folder).entryList(QDir::Files).join(", "));
    for (const TrackRef& t : l.lib->tracks())
        EXPECT_TRUE(QFileInfo::exists(t->filePath)) << s(t->filePath);
}

// Titles: a machine-made name takes the tag title, or stays a made-up junk
// title; the caller's name and groups win over both.
TEST(ImportNames, TagTitlesJunkNameForAndTagsFor)
{
    QTemporaryDir d;
    ASSERT_TRUE(makeTone(d.filePath("AUD_20240101_0930.m4a"), 500, {"-c:a", "aac", "-metadata", "title=  Bài hát A "}));
    ASSERT_TRUE(makeTone(d.filePath("Named song.m4a"), 510, {"-c:a", "aac", "-metadata", "title=Tag title"}));
    ASSERT_TRUE(fixtures::writeTone(s(d.filePath("REC_12345678.wav")), fixtures::Format::Wav, 44100, 1, 1.0, 520));
    ASSERT_TRUE(fixtures::writeTone(s(d.filePath("20240101123456.wav")), fixtures::Format::Wav, 44100, 1, 1.0, 530));

    // prepareImport adds nothing to a library, so the same two files are still new for the import
    // further down. The spaces around the first title are trimmed.
    const MusicLibrary::Prepared p =
        MusicLibrary::prepareImport({d.filePath("AUD_20240101_0930.m4a"), d.filePath("Named song.m4a")});
    ASSERT_EQ(p.preps.size(), 2u);
    EXPECT_EQ(p.preps[0].title, std::optional<QString>("Bài hát A"));
    EXPECT_EQ(p.preps[1].title, std::nullopt) << "no tag look-up for a name the operator gave";

    Lib l;
    const QString given = d.filePath("20240101123456.wav");
    const QString junkName = cleanTitle("20240101123456.wav").title;
    // Both callbacks are asked by path and may decline with nullopt: without a name the tag title
    // or cleaned file name is used, without groups the track gets none.
    std::optional<MusicLibrary::ImportResult> r = finish(l.lib->importFiles(
        {d.path()}, false, QString("/watched"),
        [&](const QString& path) -> std::optional<QString> {
            if (path == given)
                return junkName; // the same made-up title: still junk
            if (path.endsWith("Named song.m4a"))
                return QString("Tên riêng");
            return std::nullopt;
        },
        [](const QString& path) -> std::optional<QStringList> {
            if (path.endsWith(".wav"))
                return QStringList{"g7"};
            return std::nullopt;
        }));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->added.size(), 4u);
    struct Want {
        const char* file;
        QString name;
        bool junk;
        QStringList tags;
    };
    // The four rows cover a junk name replaced by its tag, a caller's name put over a good file
    // name, a junk name with nothing better, and a caller's name equal to the junk title, which
    // leaves junk set.
    for (const Want& w :
         {Want{"AUD_20240101_0930.m4a", "Bài hát A", false, {}}, Want{"Named song.m4a", "Tên riêng", false, {}},
          Want{"REC_12345678.wav", cleanTitle("REC_12345678.wav").title, true, {"g7"}},
          Want{"20240101123456.wav", junkName, true, {"g7"}}}) {
        SCOPED_TRACE(w.file);
        const TrackRef t = l.byFileName(w.file);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->name, w.name);
        EXPECT_EQ(t->searchKey, foldForSearch(w.name));
        EXPECT_EQ(t->junk, w.junk);
        EXPECT_EQ(t->tags, w.tags);
        EXPECT_EQ(t->watchRoot, std::optional<QString>("/watched"));
    }
}

// Control characters in a tag or a file name never reach a track's name:
// escape sequences, bells, line breaks and DEL go, the rest of the text stays.
TEST(ImportNames, ControlCharactersNeverReachATrackName)
{
    QTemporaryDir d;
    ASSERT_TRUE(fixtures::writeHugeWav(s(d.filePath("REC_0002.wav")), "\x1b[1mKhai mạc\x1b[0m\x07\r\nphần 2\x7f 🎤",
                                       1 << 20));
    const QString oddName = QString::fromUtf8("Bài\x1b[1m\x07 hay\tquá\r\n.wav");
    ASSERT_TRUE(fixtures::writeTone(s(d.filePath(oddName)), fixtures::Format::Wav, 44100, 1, 1.0, 540));

    Lib l;
    ASSERT_EQ(l.import({d.path()}).added.size(), 2u);
    // Only the control characters go: ESC is dropped but the printable "[1m" after it stays. A tab
    // or a line break between words leaves one space, while the line break at the end of the file
    // name leaves nothing. "B" sorts before "[", hence this order.
    const QStringList want{QString::fromUtf8("Bài[1m hay quá"), QString::fromUtf8("[1mKhai mạc[0m phần 2 🎤")};
    QStringList names;
    for (const TrackRef& t : l.lib->tracks())
        names << t->name;
    names.sort();
    EXPECT_EQ(names, want);
}

TEST(UniqueDestinationPath, SkipsExistingAndReservedNames)
{
    QTemporaryDir d;
    ASSERT_TRUE(writeBytes(d.filePath("Song.mp3"), "1"));
    ASSERT_TRUE(writeBytes(d.filePath("Song (2).mp3"), "2"));
    const QString first = MusicLibrary::uniqueDestinationPath(d.path(), "Song.mp3");
    // A returned path is also reserved until releaseDestination is called, although no file has
    // been created. Numbering starts at 2 and takes the first number that is neither on disk nor
    // reserved.
    EXPECT_EQ(first, d.filePath("Song (3).mp3"));
    // Not yet written: a second job must still get another name.
    const QString second = MusicLibrary::uniqueDestinationPath(d.path(), "Song.mp3");
    EXPECT_EQ(second, d.filePath("Song (4).mp3"));
    MusicLibrary::releaseDestination(first);
    MusicLibrary::releaseDestination(second);
    EXPECT_EQ(MusicLibrary::uniqueDestinationPath(d.path(), "Song.mp3"), first);
    EXPECT_EQ(MusicLibrary::uniqueDestinationPath(d.path(), "Khong duoi"), d.filePath("Khong duoi"));
    ASSERT_TRUE(writeBytes(d.filePath("Song.MP3"), "3"));
    // Names are compared with their letter case: "Song (2).mp3" exists, yet "Song (2).MP3" is
    // free.
    EXPECT_EQ(MusicLibrary::uniqueDestinationPath(d.path(), "Song.MP3"), d.filePath("Song (2).MP3"))
        << "the extension keeps its letter case";
}

// The folder is listed once for a whole package: every name comes out as
// one call per name would give it, with what is on the disk (a hidden file,
// a link to nothing), what another job holds and what the list itself took.
TEST(UniqueDestinationPath, ManyAtOnceAsOneByOne)
{
    QTemporaryDir d;
    ASSERT_TRUE(writeBytes(d.filePath("Song.mp3"), "1"));
    ASSERT_TRUE(writeBytes(d.filePath(".an.mp3"), "2"));
    // A link to nothing still occupies its name in the folder, but QFile::exists follows links and
    // reports false for it, so a plain exists check would hand out the taken name.
    ASSERT_TRUE(QFile::link(d.filePath("khong co"), d.filePath("Link.mp3")));
    const QString held = MusicLibrary::uniqueDestinationPath(d.path(), "Held.mp3");
    const QStringList names{"Song.mp3", ".an.mp3", "Link.mp3", "Held.mp3", "Song.mp3", "Mới.wav", "Mới.wav"};

    const QStringList many = MusicLibrary::uniqueDestinationPaths(d.path(), names);
    // The reservations are given back so that the one-by-one pass starts from the same state.
    // Held.mp3 stays reserved through both passes.
    for (const QString& p : many)
        MusicLibrary::releaseDestination(p);
    QStringList one;
    // Released in a second loop and not at once: the second Song.mp3 becomes "Song (3).mp3" only
    // because "Song (2).mp3" is still held at that point.
    for (const QString& n : names)
        one << MusicLibrary::uniqueDestinationPath(d.path(), n);
    for (const QString& p : one)
        MusicLibrary::releaseDestination(p);
    MusicLibrary::releaseDestination(held);

    EXPECT_EQ(many, one);
    EXPECT_EQ(many, (QStringList{d.filePath("Song (2).mp3"), d.filePath(".an (2).mp3"), d.filePath("Link (2).mp3"),
                                 d.filePath("Held (2).mp3"), d.filePath("Song (3).mp3"), d.filePath("Mới.wav"),
                                 d.filePath("Mới (2).wav")}));
}

// The quick hash against sha1sum of the bytes it is defined over.
TEST(QuickHash, MatchesSha1OfSizeHeadAndTail)
{
    QTemporaryDir d;
    // The sizes lie around the 65536-byte block: nothing, less than a block, one block, one byte
    // more, two full blocks, and a file with an unhashed middle. Size 0 still gives a hash, so the
    // import's refusal of an empty file does not come from a missing hash.
    for (const qint64 size : {qint64(0), qint64(100), qint64(65536), qint64(65537), qint64(131072), qint64(200000)}) {
        SCOPED_TRACE(size);
        QByteArray data(size, Qt::Uninitialized);
        // The product alone would repeat every 256 bytes once cut to a byte. Adding i / 251 shifts
        // the pattern along the file, so a block read from the wrong offset does not pass by
        // coincidence.
        for (qint64 i = 0; i < size; ++i)
            data[i] = char((i * 7919 + i / 251) & 0xff);
        const QString file = d.filePath(QString("f%1.mp3").arg(size));
        ASSERT_TRUE(writeBytes(file, data));

        QByteArray fed;
        // The size goes in first as eight bytes, lowest byte first: 200000 is 0x30D40 and gives 40
        // 0D 03 followed by five zero bytes.
        for (int i = 0; i < 8; ++i)
            fed.append(char((quint64(size) >> (8 * i)) & 0xff));
        fed.append(data.left(65536));
        if (size > 65536)
            fed.append(data.mid(std::max<qint64>(65536, size - 65536)));
        const QString fedFile = d.filePath("fed");
        ASSERT_TRUE(writeBytes(fedFile, fed));
        // sha1sum prints the digest in lower case followed by the file name, so only the first 40
        // characters are taken and raised to the upper case that quickHash returns.
        const QString expected = QString::fromLatin1(runTool("sha1sum", {fedFile}).out.left(40)).toUpper();
        EXPECT_EQ(MusicLibrary::quickHash(file), expected);
    }
    EXPECT_EQ(MusicLibrary::quickHash(d.filePath("absent.mp3")), std::nullopt);
    // Opening a pipe for reading normally blocks until someone opens it for writing, and no one
    // does here.
    ASSERT_EQ(mkfifo(d.filePath("pipe.mp3").toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(MusicLibrary::quickHash(d.filePath("pipe.mp3")), std::nullopt) << "and it must not wait for a writer";
}

TEST(CollectMediaFiles, FollowsTheRulesForFoldersAndFiles)
{
    QTemporaryDir d;
    const QString f = d.path();
    ASSERT_TRUE(QDir().mkpath(f + "/sub/.hiddenfolder"));
    for (const char* name :
         {"A.MP3", "b.mov", "c.txt", "noext", ".hidden.mp3", "sub/d.flac", "sub/.hiddenfolder/e.wav"})
        ASSERT_TRUE(writeBytes(f + "/" + name, "x"));
    ASSERT_EQ(symlink((f + "/A.MP3").toLocal8Bit().constData(), (f + "/link.mp3").toLocal8Bit().constData()), 0);

    MusicLibrary::Collected c = MusicLibrary::collectMediaFiles({f});
    c.paths.sort();
    // Extensions match in either letter case and subfolders are walked, while hidden files, hidden
    // folders and links are left out. Files of other types found inside a folder do not count as
    // skipped.
    EXPECT_EQ(c.paths, (QStringList{f + "/A.MP3", f + "/b.mov", f + "/sub/d.flac"}));
    EXPECT_EQ(c.skipped, 0);

    c = MusicLibrary::collectMediaFiles({f + "/c.txt", f + "/.hidden.mp3", f + "/nothing.mp3", f + "/noext"});
    EXPECT_EQ(c.paths, QStringList{f + "/.hidden.mp3"}) << "given directly, a hidden file is taken";
    // Only c.txt and noext count. A path that does not exist is dropped without being counted.
    EXPECT_EQ(c.skipped, 2);
}

TEST(PrepareImport, DropsRepeatedPathsExactlyAndFlagsUnreadableFiles)
{
    QTemporaryDir d;
    ASSERT_TRUE(writeBytes(d.filePath("Song.mp3"), "abc"));
    ASSERT_TRUE(writeBytes(d.filePath("song.mp3"), "abcd"));
    const MusicLibrary::Prepared p =
        MusicLibrary::prepareImport({d.filePath("Song.mp3"), d.filePath("song.mp3"), d.filePath("Song.mp3")});
    ASSERT_EQ(p.preps.size(), 2u) << "two spellings are two files on Linux; the same spelling counts once";
    EXPECT_EQ(p.preps[0].path, d.filePath("Song.mp3"));
    EXPECT_FALSE(p.preps[0].error);
    EXPECT_NE(p.preps[0].hash, p.preps[1].hash);

    // Root can read a file whatever its permission bits say, so the unreadable case cannot be set
    // up when the tests run as root.
    if (geteuid() != 0) {
        const QString locked = d.filePath("locked.wav");
        ASSERT_TRUE(writeBytes(locked, "data"));
        QFile::setPermissions(locked, QFileDevice::Permissions());
        const MusicLibrary::Prepared q = MusicLibrary::prepareImport({locked});
        ASSERT_EQ(q.preps.size(), 1u);
        EXPECT_TRUE(q.preps[0].error);
        EXPECT_TRUE(q.preps[0].hash.isEmpty());
    }
}

// A file whose step never ends (a stalled share) is reported as unreadable
// after the bound, and every file after it is still prepared.
TEST(PrepareImport, AFileThatStallsIsGivenUpOnAndTheOthersGoOn)
{
    QTemporaryDir d;
    QStringList files;
    for (const char* name : {"a.mp3", "stalls.mp3", "b.mp3", "also stalls.mp3", "c.mp3"}) {
        files << d.filePath(name);
        ASSERT_TRUE(writeBytes(files.back(), name));
    }
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    // The threads left behind finish their files after the release; the test
    // waits for them, or they would still read files while the process exits.
    auto finished = std::make_shared<std::atomic<int>>(0);
    // Captured by value, because the threads running this step can outlive the call that started
    // them. Sharing the future lets both stalled files wait for one release.
    const MusicLibrary::PrepareStep step = [released, finished](const QString& path) {
        if (path.contains("stalls"))
            released.wait();
        MusicLibrary::Prep prep = MusicLibrary::prepareFile(path);
        // Counted after prepareFile has returned, so a count of five means that no thread is still
        // reading a file.
        ++*finished;
        return prep;
    };
    const MusicLibrary::Prepared p =
        MusicLibrary::prepareImportWithin(files, std::chrono::milliseconds(200), step);
    release->set_value(); // the threads left behind may end now
    // Up to 1000 naps of 10 ms, about ten seconds, for the three normal files and the two released
    // ones. This stands before the assertions because a failing ASSERT leaves the test at once and
    // would skip the wait.
    for (int waited = 0; *finished < 5 && waited < 1000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(p.preps.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(s(files[i]));
        // Results keep the order of the input, and a file given up on still holds its place, with
        // error set and no hash.
        EXPECT_EQ(p.preps[i].path, files[i]);
        EXPECT_EQ(p.preps[i].error, files[i].contains("stalls"));
        EXPECT_EQ(p.preps[i].hash.isEmpty(), p.preps[i].error);
    }
}

} // namespace
