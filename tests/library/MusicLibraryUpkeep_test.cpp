/*
 * Checks the upkeep of a library over time: pointing a track at another file, taking tracks out
 * and back, purging them with their copied files, flagging missing files and turning videos into
 * audio. The fixture works on a real temporary folder, a database and an emptied copy folder.
 * Tracks come either from a real import or from hand-made objects put straight into the library.
 * Asynchronous calls are driven to their end by finish(), and store->writes.sync() is called
 * before looking at what queued writes did to rows and files. The updates counter shows how often
 * the library reported a change.
 */
#include "library/MusicLibrary.h"

#include "library/MusicLibraryTexts.h"
#include "library/TextUtil.h"
#include "support/audio_fixtures.h"
#include "support/library_qt_print.h"
#include "support/musiclib_access.h"
#include "support/musiclib_loop.h"
#include "support/musiclib_media.h"
#include "support/scripted_right.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <unistd.h>

using namespace musiclib_test;

namespace {

std::string s(const QString& q)
{
    return q.toStdString();
}

// A tone with `leadIn` seconds of silence before it.
bool writeLeadIn(const QString& path, double leadIn, double seconds, double freq)
{
    const int rate = 44100;
    // Samples are interleaved stereo, hence the factor 2: a lead-in of 0.5 s is 22050 frames, or
    // 44100 zero samples. The tone follows them, so the file lasts leadIn plus seconds.
    std::vector<float> sig(size_t(leadIn * rate) * 2, 0.0f);
    const std::vector<float> tone = fixtures::tone(rate, 2, seconds, freq, 0.4);
    sig.insert(sig.end(), tone.begin(), tone.end());
    return fixtures::writeSignal(s(path), fixtures::Format::Wav, rate, 2, sig);
}

// Holds one library per test and counts its update reports. Tests that check the count set it back
// to 0 after their preparation, since an import may report updates as well.
class Upkeep : public ::testing::Test {
protected:
    QTemporaryDir dir;
    LibraryStoreRef store;
    MusicLibraryRef lib;
    int updates = 0;

    void SetUp() override
    {
        app();
        // Names given in the copy folder depend on what is already there, as "Same (2).m4a" below
        // shows, so files left from another test would change the results.
        QDir(musiclib_test::copyFolder()).removeRecursively();
        QDir().mkpath(musiclib_test::copyFolder());
        store = LibraryStore::open(dir.filePath("kho_nhac.db"));
        lib = MusicLibrary::create(store, musiclib_test::copyFolder());
        lib->onUpdated = [this] { ++updates; };
    }
    // The update callback captures this fixture, so analysis is stopped while its members still
    // exist.
    void TearDown() override { lib->stopAnalysis(); }

    QString at(const QString& name) const { return dir.filePath(name); }

    // Returns only after the import has ended and no track is being analysed any more, so callers
    // can read measured values and change fields without the analysis writing over them. Gives an
    // empty list if the import did not end, so callers check the size or use at().
    std::vector<TrackRef> import(const QStringList& paths)
    {
        std::optional<MusicLibrary::ImportResult> r = finish(lib->importFiles(paths, false));
        EXPECT_TRUE(r);
        EXPECT_TRUE(runUntil([&] {
            return std::none_of(lib->tracks().begin(), lib->tracks().end(),
                                [](const TrackRef& t) { return t->analyzing; });
        }));
        return r ? r->added : std::vector<TrackRef>{};
    }

    // Two optionals are nested here: the outer one is empty when the call did not end, the inner
    // one when the relink succeeded. A text is the reason for a refusal. "(no end)" keeps a
    // timeout from passing as success.
    std::optional<QString> relink(const TrackRef& t, const QString& path)
    {
        std::optional<std::optional<QString>> r = finish(lib->relink(t, path));
        EXPECT_TRUE(r) << "the relink did not end";
        return r ? *r : std::optional<QString>("(no end)");
    }

    // Builds a track without touching the disk, so the path need not exist and the hash can be any
    // text. It is marked as analysed, and its name is the file name with its extension.
    TrackRef track(const QString& path, const QString& hash, int64_t id = 0)
    {
        auto t = std::make_shared<Track>();
        t->filePath = path;
        t->fileName = QFileInfo(path).fileName();
        t->setName(t->fileName);
        t->quickHash = hash;
        t->id = id;
        t->analyzed = true;
        return t;
    }
    // A track with an empty hash goes into the list only. A second track with the same hash takes
    // over the index entry, which the purge test relies on.
    void add(const TrackRef& t)
    {
        MusicLibraryTestAccess::tracks(*lib).push_back(t);
        if (!t->quickHash.isEmpty())
            MusicLibraryTestAccess::byHash(*lib).insert(t->quickHash, t);
    }
};

TEST_F(Upkeep, RelinkRefusalsLeaveTheTrackAlone)
{
    ASSERT_TRUE(writeLeadIn(at("Song.wav"), 0, 3, 440));
    ASSERT_TRUE(writeLeadIn(at("Other song.wav"), 0, 3, 550));
    const std::vector<TrackRef> added = import({at("Song.wav"), at("Other song.wav")});
    ASSERT_EQ(added.size(), 2u);
    const TrackRef t = added[0];
    const TrackRef other = added[1];
    // Same bytes under another path: the content hash is equal, so it must count as the same file.
    ASSERT_TRUE(QFile::copy(at("Song.wav"), at("Same content.wav")));
    ASSERT_TRUE(writeBytes(at("notes.txt"), "text"));
    ASSERT_TRUE(writeBytes(at("tune.ogg"), "ogg"));
    // The ending is accepted, but the content cannot be read as sound, so this is refused at a
    // later point than notes.txt.
    ASSERT_TRUE(writeBytes(at("broken.mp3"), QByteArray(4000, 'b')));
    ASSERT_TRUE(writeBytes(at("fake.mp4"), "not a video"));
    ASSERT_TRUE(makeVideo(at("silent.mov"), false));

    // A file below the test folder and the text its refusal must give.
    struct Case {
        const char* file;
        QString text;
    };
    const Case cases[] = {
        {"notes.txt", musicLibraryTexts::relinkNotMusic()},
        {"gone.mp3", musicLibraryTexts::relinkNotMusic()},
        {"tune.ogg", musicLibraryTexts::relinkNotMusic()},
        {"Song.wav", musicLibraryTexts::relinkSameFile()},
        {"Same content.wav", musicLibraryTexts::relinkSameFile()},
        {"Other song.wav", QStringLiteral("Bài này đã có trong kho: “Other song”")},
        {"silent.mov", musicLibraryTexts::relinkVideoWithoutSound()},
        {"fake.mp4", musicLibraryTexts::relinkVideoSoundFailed()},
        {"broken.mp3", musicLibraryTexts::relinkBroken()},
    };
    // Copies, not references, since the loop compares the live track with its state before the
    // first refusal.
    const QString path = t->filePath, hash = t->quickHash, name = t->name;
    updates = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(relink(t, at(c.file)), std::optional<QString>(c.text));
        EXPECT_EQ(t->filePath, path);
        EXPECT_EQ(t->quickHash, hash);
        EXPECT_EQ(t->name, name);
    }
    // A refused relink changes nothing, so nothing may be reported, and both hash entries must
    // still lead to their own tracks.
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(lib->trackForHash(hash), t);
    EXPECT_EQ(lib->trackForHash(other->quickHash), other);
}

TEST_F(Upkeep, RelinkKeepsIdentityAndResetsWhatBelongedToTheOldFile)
{
    ASSERT_TRUE(writeLeadIn(at("Old.wav"), 0, 3, 440));
    const TrackRef t = import({at("Old.wav")}).at(0);
    // These fields belong to the track as the user knows it and must survive the relink. The
    // values are set apart from what an untouched track would have, so a reset would show.
    t->tags = {"g1"};
    t->fav = true;
    t->note = "ghi chú";
    t->warn = 20;
    t->loud = false;
    t->lastPlayed = 1234;
    // These fields describe positions and levels in the old audio, so they would be wrong for the
    // new file and must be reset or measured again.
    t->inP = 1.0;
    t->outP = 2.5;
    t->fadeIn = 0.5;
    t->fadeOut = 1.5;
    t->vol = -3;
    t->edited = true;
    const int64_t id = t->id, imported = t->imported;
    const QString oldHash = t->quickHash;
    {
        // Empties the set of unsaved tracks under its lock, so finding the track there later
        // proves that the relink put it in.
        std::lock_guard lock(store->dirtyLock);
        store->dirty.clear();
    }

    const QString fresh = at("REC_20240101.wav"); // a machine-made name
    ASSERT_TRUE(writeLeadIn(fresh, 0.5, 3, 660));
    updates = 0;
    EXPECT_EQ(relink(t, fresh), std::nullopt);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(t->id, id);
    EXPECT_EQ(t->tags, QStringList{"g1"});
    EXPECT_TRUE(t->fav);
    EXPECT_EQ(t->note, "ghi chú");
    EXPECT_EQ(t->warn, 20);
    EXPECT_FALSE(t->loud);
    EXPECT_EQ(t->lastPlayed, 1234);
    EXPECT_EQ(t->imported, imported);
    EXPECT_EQ(t->filePath, fresh);
    EXPECT_EQ(t->fileName, "REC_20240101.wav");
    EXPECT_EQ(t->name, cleanTitle("REC_20240101.wav").title);
    EXPECT_TRUE(t->junk);
    EXPECT_EQ(t->quickHash, MusicLibrary::quickHash(fresh));
    // The old entry must go, or importing the old file again would be taken for this track.
    EXPECT_FALSE(MusicLibraryTestAccess::byHash(*lib).contains(oldHash));
    EXPECT_EQ(lib->trackForHash(t->quickHash), t);
    // Measured again, from the new file.
    EXPECT_NEAR(t->dur, 3.5, 0.01);
    EXPECT_NEAR(t->inP, 0.5, 0.011) << "the new lead-in becomes the start";
    EXPECT_TRUE(t->autoTrim);
    EXPECT_EQ(t->outP, std::nullopt);
    EXPECT_EQ(t->fadeIn, 0);
    EXPECT_EQ(t->fadeOut, 0);
    EXPECT_EQ(t->vol, 0);
    EXPECT_FALSE(t->edited);
    EXPECT_TRUE(t->analyzed);
    EXPECT_FALSE(t->missing);
    ASSERT_TRUE(t->wave);
    EXPECT_EQ(t->wave->size(), 1200u);
    EXPECT_TRUE(store->dirty.count(t));

    // The change reaches the database with the next flush, on the same row.
    store->flush();
    // The flush queues its writes; syncing with an empty job waits for them, so the read below
    // sees the row.
    store->writes.sync([] {});
    const std::vector<TrackRef> rows = store->loadAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->id, id);
    EXPECT_EQ(rows[0]->filePath, fresh);
    EXPECT_TRUE(rows[0]->fav);
}

TEST_F(Upkeep, RelinkToAVideoUsesItsSoundInTheCopyFolder)
{
    ASSERT_TRUE(writeLeadIn(at("Old.wav"), 0, 3, 440));
    const TrackRef t = import({at("Old.wav")}).at(0);
    ASSERT_TRUE(makeVideo(at("Concert clip.mov"), true, 700, "pcm_s16le"));
    EXPECT_EQ(relink(t, at("Concert clip.mov")), std::nullopt);
    // The track points at the extracted sound, which keeps the video's base name and gets the
    // ending m4a.
    EXPECT_EQ(t->filePath, musiclib_test::copyFolder() + "/Concert clip.m4a");
    EXPECT_EQ(t->fileName, "Concert clip.m4a");
    EXPECT_EQ(t->name, "Concert clip");
    EXPECT_EQ(t->quickHash, MusicLibrary::quickHash(at("Concert clip.mov"))) << "the video's content identifies it";
    EXPECT_NEAR(t->dur, 2.0, 0.1);
}

TEST_F(Upkeep, RelinkToSilenceStoresNoLoudness)
{
    ASSERT_TRUE(writeLeadIn(at("Old.wav"), 0, 3, 440));
    const TrackRef t = import({at("Old.wav")}).at(0);
    // Three seconds of stereo zeros, 264600 samples.
    ASSERT_TRUE(fixtures::writeSignal(s(at("Quiet.wav")), fixtures::Format::Wav, 44100, 2,
                                      std::vector<float>(44100 * 2 * 3, 0.0f)));
    EXPECT_EQ(relink(t, at("Quiet.wav")), std::nullopt);
    // Silence has no loudness to measure, so the field stays empty instead of holding a number
    // that a gain could be worked out from.
    EXPECT_EQ(t->lufs, std::nullopt);
    // With no sound to start at, the start stays at 0 and is not moved to the end of the silence.
    EXPECT_EQ(t->inP, 0);
}

TEST_F(Upkeep, DetachAndRestore)
{
    // The third track has no hash, so it is in the list but not in the hash index.
    const TrackRef a = track("/m/a.wav", "A", 1), b = track("/m/b.wav", "B", 2), c = track("/m/c.wav", "", 3);
    for (const TrackRef& t : {a, b, c})
        add(t);
    updates = 0;
    // Empty lists are accepted and report no update.
    lib->detach({});
    EXPECT_TRUE(lib->restore({}).empty());
    EXPECT_EQ(updates, 0);

    // Naming a track twice removes it once, and the whole call reports a single update.
    lib->detach({a, a, c});
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(lib->tracks(), std::vector<TrackRef>{b});
    EXPECT_FALSE(MusicLibraryTestAccess::byHash(*lib).contains("A"));

    // Meanwhile the same music came in again: that track stays out.
    const TrackRef again = track("/elsewhere/a.wav", "A", 4);
    add(again);
    EXPECT_EQ(lib->restore({a, b, c}), std::vector<TrackRef>{c}) << "b is still in, a's music came back";
    // A restored track goes to the end of the list, not back to its former place. Without a hash
    // it cannot clash with music already there.
    EXPECT_EQ(lib->tracks(), (std::vector<TrackRef>{b, again, c}));
    EXPECT_EQ(lib->trackForHash("A"), again);
    EXPECT_EQ(updates, 2);
}

// The copies go once their rows are deleted, and only those the store's
// owner of files made: a file the operator put into the copy folder (a song,
// a link) and imported from there stays, and so does anything reached
// through ".." or a link, or a copy a remaining track still uses.
TEST_F(Upkeep, PurgeDeletesRowsAndOnlyTheProgramsOwnCopies)
{
    const QString copies = musiclib_test::copyFolder();
    // Makes a copy through the store's own file keeper, so it is recorded as the program's. Files
    // written with writeBytes below lie in the same folder but have no such record.
    const auto copyAt = [&](const QString& name) {
        OwnedFiles::Made made = store->owned.make(copies);
        EXPECT_EQ(::write(made.file.fd(), "copy", 4), 4);
        EXPECT_EQ(made.file.name(OwnedFiles::numbered(name)).path, copies + "/" + name);
    };
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath("operator.wav");
    ASSERT_TRUE(writeBytes(outsideFile, "mine"));
    ASSERT_TRUE(QDir().mkpath(outside.filePath("dir")));
    ASSERT_TRUE(writeBytes(outside.filePath("dir/song.wav"), "mine too"));
    ASSERT_EQ(symlink(outsideFile.toLocal8Bit().constData(), (copies + "/link.wav").toLocal8Bit().constData()), 0);
    ASSERT_EQ(symlink(outside.filePath("dir").toLocal8Bit().constData(),
                      (copies + "/linkdir").toLocal8Bit().constData()),
              0);
    // The sibling's path begins with the full text of the copy folder's path, so comparing the
    // start of the strings alone would take it for the inside.
    const QString sibling = copies + " 2";
    ASSERT_TRUE(QDir().mkpath(sibling));
    // Lies in the parent of the copy folder and is reached below through "..".
    const QString dataFile = QFileInfo(copies).absolutePath() + "/beside.wav";
    for (const char* name : {"own.wav", "shared.wav", "kept.wav", "never.wav"})
        copyAt(QString::fromLatin1(name));
    for (const QString& f : {copies + "/mine.wav", sibling + "/x.wav", dataFile})
        ASSERT_TRUE(writeBytes(f, "copy"));

    const TrackRef own = track(copies + "/own.wav", "O", 0);
    // Both users of this file are purged in the same call, so nobody is left to keep it.
    const TrackRef shared1 = track(copies + "/shared.wav", "S1", 0);
    const TrackRef shared2 = track(copies + "/shared.wav", "S2", 0);
    const TrackRef kept = track(copies + "/kept.wav", "K", 0);
    // Shares kept.wav with a purged track but stays itself, and that must save the file.
    const TrackRef stays = track(copies + "/kept.wav", "K2", 0);
    const TrackRef sib = track(sibling + "/x.wav", "X", 0);
    const TrackRef dotdot = track(copies + "/../beside.wav", "D", 0);
    // A relative path that climbs out of the copy folder to the operator's file, though its text
    // starts with the copy folder.
    const TrackRef dotdot2 = track(copies + "/" + QDir(copies).relativeFilePath(outsideFile), "D2", 0);
    const TrackRef link = track(copies + "/link.wav", "L", 0);
    const TrackRef throughLink = track(copies + "/linkdir/song.wav", "T", 0);
    const TrackRef user = track(outsideFile, "U", 0);
    const TrackRef mine = track(copies + "/mine.wav", "M", 0);
    const TrackRef twin = track("/m/twin.wav", "TW", 0);
    // The same hash as its twin and added after it, so the index entry is this track's. Purging
    // the twin must not remove an entry by hash alone.
    const TrackRef twinStays = track("/m/twin2.wav", "TW", 0);
    std::vector<TrackRef> all = {own,  shared1, shared2,     kept, stays, sib,       dotdot,
                                 dotdot2, link, throughLink, user, twin,  twinStays, mine};
    store->insert(all);
    for (const TrackRef& t : all)
        add(t);
    ASSERT_EQ(lib->trackForHash("TW"), twinStays);
    std::vector<TrackRef> gone = all;
    // All stored tracks but two are purged; those two are the survivors checked below.
    std::erase(gone, stays);
    std::erase(gone, twinStays);
    // Has a copy but no row, as it is not part of the insert above. Its file must still go.
    const TrackRef neverStored = track(copies + "/never.wav", "N", 0);
    add(neverStored);
    gone.push_back(neverStored);

    updates = 0;
    lib->purge(gone);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(lib->tracks(), (std::vector<TrackRef>{stays, twinStays}));
    EXPECT_EQ(lib->trackForHash("TW"), twinStays) << "the entry belongs to the track that stays";

    // Row and file removal run in the write queue, so the files are looked at only after it has
    // caught up.
    store->writes.sync([] {});
    EXPECT_FALSE(QFileInfo::exists(copies + "/own.wav"));
    EXPECT_FALSE(QFileInfo::exists(copies + "/never.wav"));
    EXPECT_FALSE(QFileInfo::exists(copies + "/shared.wav"));
    EXPECT_TRUE(QFileInfo(copies + "/link.wav").isSymLink()) << "the operator's link is no copy of the program's";
    EXPECT_TRUE(QFileInfo::exists(copies + "/mine.wav")) << "the operator's song imported from the copy folder";
    EXPECT_TRUE(QFileInfo::exists(copies + "/kept.wav")) << "a remaining track uses it";
    EXPECT_TRUE(QFileInfo::exists(sibling + "/x.wav")) << "a sibling folder is not the copy folder";
    EXPECT_TRUE(QFileInfo::exists(dataFile)) << "\"..\" leads out of the copy folder";
    EXPECT_TRUE(QFileInfo::exists(outsideFile)) << "neither \"..\" nor a link may remove the operator's file";
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("dir/song.wav"))) << "a linked folder leads out of the copy folder";

    store->writes.sync([] {});
    const std::vector<TrackRef> rows = store->loadAll();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->id, stays->id);
    EXPECT_EQ(rows[1]->id, twinStays->id);
}

// A window that may no longer write removes nothing, however final its
// delete: the library it lost names the copy. Nor is a file the operator
// put at a copy's name removed: it is not the copy recorded.
TEST(Purge, ACopyGoesOnlyWhileThisWindowMayWriteAndWhileItIsTheCopy)
{
    app();
    // What happens between making the copy and purging its track.
    enum class Then { nothing, rightLost, putAtItsName };
    const struct {
        const char* name;
        Then then;
        bool removed;
    } cases[] = {
        {"the copy", Then::nothing, true},
        {"the right lost before the purge", Then::rightLost, false},
        {"the operator's file at the copy's name", Then::putAtItsName, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString copies = dir.filePath("Nhac da chep");
        // Captured by reference in the answer below, so it is declared before the store and the
        // library and outlives both. Being atomic, it can also be read from another thread.
        std::atomic<bool> mayWrite = true;
        const auto right = std::make_shared<ScriptedRight>();
        right->answer = [&] { return mayWrite.load(); };
        const LibraryStoreRef store = LibraryStore::open(dir.filePath("kho_nhac.db"), nullptr, {}, {}, right);
        ASSERT_TRUE(store);
        store->loadAll();
        const MusicLibraryRef lib = MusicLibrary::create(store, copies);
        OwnedFiles::Made made = store->owned.make(copies);
        ASSERT_EQ(::write(made.file.fd(), "copy", 4), 4);
        // The copy gets its name only here; an empty path would mean that naming failed.
        const QString path = made.file.name(OwnedFiles::numbered("bai.wav")).path;
        ASSERT_FALSE(path.isEmpty());
        TrackRef t = std::make_shared<Track>();
        t->filePath = path;
        t->fileName = "bai.wav";
        t->setName("Bai");
        t->quickHash = "B";
        // No row names the copy (its insert never went through), so only
        // the right can keep it.
        MusicLibraryTestAccess::tracks(*lib).push_back(t);
        // Lost only now, after the copy was made and named, so the purge itself is what meets the
        // missing right.
        if (c.then == Then::rightLost)
            mayWrite = false;
        if (c.then == Then::putAtItsName) {
            ASSERT_TRUE(QFile::remove(path));
            // The text has the same length as the copy's, 4 bytes, so neither path nor size tells
            // the two files apart.
            ASSERT_TRUE(writeBytes(path, "mine"));
        }
        lib->purge({t});
        store->writes.sync([] {});
        // In the third case the path must still exist because the operator's file is there,
        // although the copy itself was removed by the test.
        EXPECT_EQ(QFileInfo::exists(path), !c.removed);
        lib->stopAnalysis();
    }
}

// A purged track a deck or the queue still holds is drawn after its row is
// gone: its waveform, left in the file by the load, must be read first.
TEST_F(Upkeep, PurgedTrackStillHeldKeepsItsWaveform)
{
    const Waveform wave = Waveform::fromPoints({0.1f, 0.9f, 0.5f});
    std::vector<TrackRef> fresh = {track("/m/a.wav", "A"), track("/m/b.wav", "B")};
    for (const TrackRef& t : fresh)
        t->wave = wave;
    store->insert(fresh);
    // Outlives the block below, where the other references to the loaded tracks end. After that
    // the library and the list no longer keep this track, only this handle does.
    TrackRef held;
    {
        std::vector<TrackRef> loaded = store->loadAll();
        ASSERT_EQ(loaded.size(), 2u);
        // A source means the points have not been read into memory yet. Without it the test would
        // prove nothing, as the waveform would survive the purge anyway.
        ASSERT_NE(loaded[0]->wave->source(), nullptr);
        for (const TrackRef& t : loaded)
            add(t);
        held = loaded[0];
        lib->purge(loaded);
    }
    store->writes.sync([] {});
    // The rows are gone, so the points compared below can no longer come from the database.
    ASSERT_TRUE(store->loadAll().empty());
    ASSERT_TRUE(held->wave);
    EXPECT_EQ(*held->wave, wave);
}

TEST_F(Upkeep, OwnCopiesAreInsideTheCopyFolderOnly)
{
    const QString copies = musiclib_test::copyFolder();
    struct Case {
        QString path;
        bool own;
    };
    // Dots are resolved before the comparison: "/x/../../a.m4a" ends up beside the copy folder and
    // is not its own, while "/./a.m4a" is. The folder itself, a sibling with the same beginning
    // and a path in other letter case do not count, nor does an empty path.
    const Case cases[] = {
        {copies + "/a.m4a", true},
        {copies + "/deeper/a.m4a", true},
        {copies + "/./a.m4a", true},
        {copies + "/../a.m4a", false},
        {copies + "/x/../../a.m4a", false},
        {copies, false},
        {copies + " 2/a.m4a", false},
        {copies.toUpper() + "/a.m4a", false},
        {"/tmp/a.m4a", false},
        {"", false},
    };
    // Only the folder is made, none of the a.m4a files, so the answer does not depend on the file
    // being there.
    QDir().mkpath(copies + "/deeper");
    for (const Case& c : cases)
        EXPECT_EQ(lib->isOwnCopy(c.path), c.own) << s(c.path);
}

TEST_F(Upkeep, RefreshMissingFlagsAndClears)
{
    std::optional<int> n = finish(lib->refreshMissing());
    // The result is the number of missing tracks, and no value at all would mean the call did not
    // end.
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 0);
    EXPECT_EQ(updates, 0) << "an empty library";

    ASSERT_TRUE(writeBytes(at("here.wav"), "1"));
    ASSERT_TRUE(writeBytes(at("back.wav"), "2"));
    const TrackRef here = track(at("here.wav"), "H"), back = track(at("back.wav"), "B"),
                   gone = track(at("gone.wav"), "G"), goneVideo = track(at("gone.mp4"), "V");
    // Starts out flagged though its file exists, so the pass has to clear a flag as well as set
    // some.
    back->missing = true;
    for (const TrackRef& t : {here, back, gone, goneVideo})
        add(t);
    n = finish(lib->refreshMissing());
    ASSERT_TRUE(n);
    // Only gone.wav and gone.mp4 have no file; a missing video is counted like missing audio.
    EXPECT_EQ(*n, 2);
    EXPECT_FALSE(here->missing);
    EXPECT_FALSE(back->missing) << "its file came back";
    EXPECT_TRUE(gone->missing);
    EXPECT_TRUE(goneVideo->missing);
    // One report for the whole pass, however many flags it changed.
    EXPECT_EQ(updates, 1);

    // The files return: the flags clear, and with nothing missing no update.
    ASSERT_TRUE(writeBytes(at("gone.wav"), "3"));
    ASSERT_TRUE(writeBytes(at("gone.mp4"), "4"));
    n = finish(lib->refreshMissing());
    EXPECT_EQ(*n, 0);
    EXPECT_FALSE(gone->missing);
    EXPECT_EQ(updates, 1);
}

TEST_F(Upkeep, PendingVideosAreConvertedOnceAndNotAgain)
{
    const QString copies = musiclib_test::copyFolder();
    ASSERT_TRUE(QDir().mkpath(at("one")));
    ASSERT_TRUE(QDir().mkpath(at("two")));
    // Two videos with one base name in different folders would both become Same.m4a, so the second
    // must get a number.
    ASSERT_TRUE(makeVideo(at("one/Same.mp4"), true, 500));
    ASSERT_TRUE(makeVideo(at("two/Same.mp4"), true, 600));
    // The ending is in capitals and the sound is uncompressed, so this one checks that the ending
    // is matched in any case and that the sound is encoded.
    ASSERT_TRUE(makeVideo(at("Upper.MOV"), true, 700, "pcm_s16le"));
    ASSERT_TRUE(makeVideo(at("Mute.mp4"), false));
    const TrackRef a = track(at("one/Same.mp4"), "A"), b = track(at("two/Same.mp4"), "B"),
                   up = track(at("Upper.MOV"), "U"), mute = track(at("Mute.mp4"), "M"),
                   absent = track(at("Absent.mp4"), "X"), audio = track(at("song.wav"), "W");
    // A name, start and star set by the user. Only the file behind the track changes in a
    // conversion, so these must stay, as must the hash.
    a->setName("Tên riêng");
    a->inP = 1.5;
    a->fav = true;
    for (const TrackRef& t : {a, b, up, mute, absent, audio})
        add(t);
    {
        // Cleared so that the count after the conversion covers only the tracks which that run
        // changed.
        std::lock_guard lock(store->dirtyLock);
        store->dirty.clear();
    }

    ASSERT_TRUE(finish(lib->convertPendingVideos()));
    EXPECT_EQ(a->filePath, copies + "/Same.m4a");
    EXPECT_EQ(b->filePath, copies + "/Same (2).m4a") << "no file is overwritten";
    EXPECT_EQ(b->fileName, "Same (2).m4a");
    EXPECT_EQ(up->filePath, copies + "/Upper.m4a");
    EXPECT_EQ(probe(up->filePath, "stream=codec_name"), "aac");
    EXPECT_EQ(mute->filePath, at("Mute.mp4")) << "a video without sound stays a video";
    EXPECT_EQ(absent->filePath, at("Absent.mp4"));
    EXPECT_EQ(a->name, "Tên riêng");
    EXPECT_EQ(a->quickHash, "A");
    EXPECT_EQ(a->inP, 1.5);
    EXPECT_TRUE(a->fav);
    // The two Same videos and Upper. The silent, absent and audio tracks were not changed and must
    // not be written.
    EXPECT_EQ(store->dirty.size(), 3u);
    EXPECT_FALSE(store->dirty.count(mute));
    EXPECT_TRUE(QFileInfo::exists(at("one/Same.mp4"))) << "the video itself is kept";

    QStringList before = QDir(copies).entryList(QDir::Files);
    // Sorted by character, which puts "Same (2).m4a" before "Same.m4a" since a blank comes before
    // a dot.
    before.sort();
    EXPECT_EQ(before, (QStringList{"Same (2).m4a", "Same.m4a", "Upper.m4a"}));
    // The converted tracks now point at audio files, so a second run finds no work in them. The
    // silent video is still pending, yet it must leave no file behind either.
    ASSERT_TRUE(finish(lib->convertPendingVideos()));
    QStringList after = QDir(copies).entryList(QDir::Files);
    after.sort();
    EXPECT_EQ(after, before) << "converted tracks are not converted again";
    EXPECT_EQ(a->filePath, copies + "/Same.m4a");
}

TEST_F(Upkeep, ImportingTheVideoAgainFindsTheConvertedTrack)
{
    ASSERT_TRUE(makeVideo(at("Clip.mp4"), true, 800));
    // After this the track points at the extracted sound but carries the hash of the video.
    const std::vector<TrackRef> added = import({at("Clip.mp4")});
    ASSERT_EQ(added.size(), 1u);
    const std::optional<MusicLibrary::ImportResult> again = finish(lib->importFiles({at("Clip.mp4")}, false));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->added.empty());
    // The video is recognised by that hash and counted as existing. A hash taken from the
    // extracted audio would not match, and the clip would come in twice.
    EXPECT_EQ(again->existing, 1);
}

} // namespace
