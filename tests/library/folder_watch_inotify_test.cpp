/*
 * Runs a FolderWatch on a scratch folder and checks which paths it reports and with which flags.
 * The fixture makes a watched folder with a sibling beside it, and the watch's callback gathers
 * its batches into one hash of path to flags, under a mutex that the tests' reads take as well. A
 * test changes files on disk, waits until a path turns up in the hash and then looks at its flags.
 * That a path was not reported can only be judged after sync() or a pause, since events arrive
 * some time after the change.
 */
#include "library/folder_watch_inotify.h"

#include "support/library_qt_print.h"
#include "support/watcher_files.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

#include <sys/stat.h>

using namespace watch_flags;
using watcher_test::mkpath;
using watcher_test::waitFor;
using watcher_test::writeFile;

namespace {

class FolderWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + QStringLiteral("/watched");
        // A sibling in the same temporary folder, so that a move between the two is a plain rename
        // and not a copy.
        outside = tmp.path() + QStringLiteral("/outside");
        ASSERT_TRUE(mkpath(root));
        ASSERT_TRUE(mkpath(outside));
    }

    // Not part of SetUp, so that a test can first put in place what the watch has to find already
    // there.
    void startWatch(FolderWatch::Options o = {})
    {
        watch = FolderWatch::start(
            root, queue,
            [this](const std::vector<FolderWatch::Event>& batch) {
                std::lock_guard<std::mutex> g(lock);
                QSet<QString> inBatch;
                for (const auto& e : batch) {
                    // The set is new for each batch: a path may come back in a later batch, but
                    // twice in one batch sets the flag for the rest of the test.
                    if (inBatch.contains(e.path))
                        repeatedInBatch = true;
                    inBatch.insert(e.path);
                    // Flags of all batches are joined by OR, so the hash tells what was reported
                    // for a path but not when or how often.
                    flags[e.path] |= e.flags;
                }
            },
            o);
        ASSERT_TRUE(watch);
    }

    // Gives 0 for a path never reported; seen() tells that apart from a path reported without
    // flags.
    uint32_t flagsOf(const QString& path)
    {
        std::lock_guard<std::mutex> g(lock);
        return flags.value(path);
    }
    bool seen(const QString& path)
    {
        std::lock_guard<std::mutex> g(lock);
        return flags.contains(path);
    }
    // Writes a marker file and waits until its event arrived: every event
    // caused before it has been handed over by then.
    void sync()
    {
        // The number grows with each call, as a name used before would already be in the hash and
        // end the wait at once.
        const QString marker = root + QStringLiteral("/marker-%1.txt").arg(++markers);
        ASSERT_TRUE(writeFile(marker, "m"));
        ASSERT_TRUE(waitFor([&] { return seen(marker); }));
    }

    QTemporaryDir tmp;
    QString root, outside;
    WatchQueue queue{"TheoDoiNguon"};
    std::shared_ptr<FolderWatch> watch;
    std::mutex lock;
    QHash<QString, uint32_t> flags;
    bool repeatedInBatch = false;
    int markers = 0;
};

TEST_F(FolderWatchTest, FoldersMadeAfterTheStartAreWatchedAtAnyDepth)
{
    startWatch();
    // Made at once, faster than the watch can add its folders one by one.
    ASSERT_TRUE(mkpath(root + QStringLiteral("/a/b/c")));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/a/b/c/early.mp3"), "x"));
    // An inotify watch covers one folder and not those below it. A file written before its folder
    // has a watch causes no event there, so it has to be found by looking into the new folder.
    EXPECT_TRUE(waitFor([&] { return seen(root + QStringLiteral("/a/b/c/early.mp3")); }));
    EXPECT_EQ(flagsOf(root + QStringLiteral("/a/b/c/early.mp3")) & kItemIsFile, kItemIsFile);
    EXPECT_EQ(flagsOf(root + QStringLiteral("/a/b/c")) & kItemIsDir, kItemIsDir);

    ASSERT_TRUE(mkpath(root + QStringLiteral("/a/b/c/d")));
    // Lets the making of "d" be handled first, so that later.mp3 tests a folder already watched.
    sync();
    ASSERT_TRUE(writeFile(root + QStringLiteral("/a/b/c/d/later.mp3"), "x"));
    EXPECT_TRUE(waitFor([&] { return seen(root + QStringLiteral("/a/b/c/d/later.mp3")); }));
}

// What each kind of change is reported as.
TEST_F(FolderWatchTest, ChangesCarryTheFlagsOfTheirKind)
{
    const QString pre = root + QStringLiteral("/sub");
    ASSERT_TRUE(mkpath(pre));
    // Made before the watch starts, so that their own creation is not among the events.
    for (const char* n : {"modified.wav", "chmod.wav", "deleted.wav"})
        ASSERT_TRUE(writeFile(pre + '/' + n, "old"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/in.flac"), "x"));
    startWatch();

    struct Case {
        const char* name;
        std::function<bool()> act;
        QString path;
        uint32_t want;
    };
    const std::vector<Case> cases = {
        {"created", [&] { return writeFile(pre + "/created.mp3", "new"); }, pre + "/created.mp3",
         kItemCreated | kItemIsFile},
        {"modified",
         [&] {
             // The four bytes may still be in the buffer when write() returns; they reach the file
             // when f is destroyed at the end of the lambda.
             QFile f(pre + "/modified.wav");
             return f.open(QIODevice::Append) && f.write("more") == 4;
         },
         pre + "/modified.wav", kItemModified | kItemIsFile},
        {"metadata", [&] { return chmod(QFile::encodeName(pre + "/chmod.wav").constData(), 0600) == 0; },
         pre + "/chmod.wav", kItemInodeMetaMod | kItemIsFile},
        {"moved in", [&] { return QFile::rename(outside + "/in.flac", pre + "/in.flac"); }, pre + "/in.flac",
         kItemRenamed | kItemIsFile},
        {"removed", [&] { return QFile::remove(pre + "/deleted.wav"); }, pre + "/deleted.wav",
         kItemRemoved | kItemIsFile},
        {"folder made", [&] { return QDir().mkdir(pre + "/newdir"); }, pre + "/newdir", kItemCreated | kItemIsDir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.act());
        ASSERT_TRUE(waitFor([&] { return seen(c.path); }));
        // Read as soon as the path turns up, so the wanted flags must have come by then. The mask
        // lets further flags pass.
        EXPECT_EQ(flagsOf(c.path) & c.want, c.want);
    }
    EXPECT_FALSE(repeatedInBatch);
}

TEST_F(FolderWatchTest, OldFilesAndTheFilesOfAFolderMovedInAreNotNew)
{
    ASSERT_TRUE(writeFile(root + QStringLiteral("/old.mp3"), "x"));
    ASSERT_TRUE(mkpath(outside + QStringLiteral("/album")));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/album/track.mp3"), "x"));
    startWatch();

    ASSERT_TRUE(QFile::rename(outside + QStringLiteral("/album"), root + QStringLiteral("/album")));
    ASSERT_TRUE(waitFor([&] { return seen(root + QStringLiteral("/album")); }));
    // Compared whole, without a mask: a folder moved in must not count as created too.
    EXPECT_EQ(flagsOf(root + QStringLiteral("/album")), kItemRenamed | kItemIsDir);
    // A file made in the moved-in folder afterwards is seen: it is watched.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/album/new.mp3"), "x"));
    ASSERT_TRUE(waitFor([&] { return seen(root + QStringLiteral("/album/new.mp3")); }));
    // Without this, the two paths could be missing only because their events are still on the way.
    sync();
    EXPECT_FALSE(seen(root + QStringLiteral("/album/track.mp3")));
    EXPECT_FALSE(seen(root + QStringLiteral("/old.mp3")));
}

TEST_F(FolderWatchTest, AFolderMovedOutIsNoLongerWatched)
{
    // An inotify watch follows the folder itself and not its path, so the watches of "leaving" and
    // "deeper" would go on reporting from the new place unless they are dropped.
    ASSERT_TRUE(mkpath(root + QStringLiteral("/leaving/deeper")));
    startWatch();
    ASSERT_TRUE(QFile::rename(root + QStringLiteral("/leaving"), outside + QStringLiteral("/left")));
    ASSERT_TRUE(waitFor([&] { return seen(root + QStringLiteral("/leaving")); }));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/left/a.mp3"), "x"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/left/deeper/b.mp3"), "x"));
    // Has to come before the lock is taken: sync() locks the same mutex through seen(), and a
    // std::mutex must not be locked twice by one thread.
    sync();
    std::lock_guard<std::mutex> g(lock);
    for (auto it = flags.cbegin(); it != flags.cend(); ++it)
        EXPECT_TRUE(it.key().startsWith(root + '/')) << it.key().toStdString();
}

// Events lost while nobody read them (the kernel's queue overflowed, or the
// stand-in limit was passed): a walk of the tree reports what is new or
// changed, and nothing that stayed as it was.
// Parameter: the stand-in queue limit; 0 lets the kernel's own queue
// overflow.
class LostEvents : public FolderWatchTest, public ::testing::WithParamInterface<int> {};

TEST_P(LostEvents, AreMadeUpByARescanOfChangesOnly)
{
    FolderWatch::Options o;
    o.queueLimit = GetParam();
    int files = 600;
    if (o.queueLimit == 0) {
        QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
        // A file that can't be opened or holds no number gives 0, which skips the test.
        const int limit = limitFile.open(QIODevice::ReadOnly) ? limitFile.readAll().trimmed().toInt() : 0;
        // Each file makes at least two events (created, closed after writing).
        if (limit <= 0 || limit > 40000)
            GTEST_SKIP() << "the kernel's event queue is too large to fill here";
        // With a limit of 16384 this makes 8692 files and so at least 17384 events, 1000 more than
        // fit.
        files = limit / 2 + 500;
    }
    ASSERT_TRUE(writeFile(root + QStringLiteral("/same.mp3"), "same"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/grows.mp3"), "a"));
    startWatch(o);

    ASSERT_TRUE(mkpath(root + QStringLiteral("/burst/inner")));
    // The inner folder must be known before the hold begins, or its files could be found as the
    // content of a new folder instead of by the rescan.
    sync();
    const int kFiles = files;
    {
        watcher_test::QueueHold hold(queue);
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(writeFile(root + QStringLiteral("/burst/inner/%1.mp3").arg(i), "data"));
        // Grows from "a" to "abcd", so the change shows in the size as well as in the time.
        QFile f(root + QStringLiteral("/grows.mp3"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write("bcd"), 3);
        f.close();
        // Its creation is among the lost events.
        ASSERT_TRUE(mkpath(root + QStringLiteral("/burst/inner/late")));
    }
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < kFiles; ++i)
            if (!seen(root + QStringLiteral("/burst/inner/%1.mp3").arg(i)))
                return false;
        return seen(root + QStringLiteral("/grows.mp3"));
    }));
    EXPECT_GE(watch->rescans(), 1);
    // The folder made while events were lost is watched from now on.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/burst/inner/late/after.mp3"), "x"));
    EXPECT_TRUE(waitFor([&] { return seen(root + QStringLiteral("/burst/inner/late/after.mp3")); }));
    sync();
    EXPECT_FALSE(seen(root + QStringLiteral("/same.mp3")));
    EXPECT_FALSE(repeatedInBatch);
}

INSTANTIATE_TEST_SUITE_P(Limits, LostEvents, ::testing::Values(100, 0));

TEST_F(FolderWatchTest, NoFolderNoWatch)
{
    ASSERT_TRUE(writeFile(root + QStringLiteral("/plain.mp3"), "x"));
    // A plain file, a missing folder, the file system's root in two spellings and a null string:
    // start() must return nothing for each.
    for (const QString& p : {root + QStringLiteral("/plain.mp3"), root + QStringLiteral("/missing"),
                             QStringLiteral("/"), QStringLiteral("//"), QString()})
        EXPECT_FALSE(FolderWatch::start(p, queue, [](const auto&) {}, {})) << p.toStdString();
}

TEST_F(FolderWatchTest, NothingIsHandedOverAfterStop)
{
    startWatch();
    // Shows that events do arrive before the stop, so that the silence afterwards means something.
    sync();
    watch->stop();
    ASSERT_TRUE(writeFile(root + QStringLiteral("/late.mp3"), "x"));
    // The queue has served its descriptors at least once after the write.
    ASSERT_TRUE(waitFor([&] { return queue.sync([] { return true; }); }));
    // A condition that never holds makes this a pause of the full limit, which gives a stray event
    // time to show up.
    watcher_test::waitFor([] { return false; }, 1000);
    EXPECT_FALSE(seen(root + QStringLiteral("/late.mp3")));
}

} // namespace
