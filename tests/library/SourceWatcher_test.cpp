/*
 * Runs a SourceWatcher on real files in a temporary directory and checks what it reports. The
 * fixture supplies the watched and chat folders, a mount table of its own and a map of volume
 * facts, so a test can mount a volume by rewriting a text file. A test sets the preferences,
 * starts the watcher, changes files and spins the event loop with runUntil until the callbacks
 * have filled the fixture's records or activeSources shows the expected state. To prove that
 * something is not reported, the loop runs on for a fixed time before the check.
 */
#include "library/SourceWatcher.h"

#include "support/library_qt_print.h"
#include "support/musiclib_loop.h"
#include "support/watcher_files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using musiclib_test::runUntil;
using watcher_test::mkpath;
using watcher_test::writeFile;

namespace {

constexpr int kSettleMs = 1000; // the product's pass interval

class SourceWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        musiclib_test::app();
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + QStringLiteral("/watched");
        outside = tmp.path() + QStringLiteral("/outside");
        downloads = tmp.path() + QStringLiteral("/dl");
        media = tmp.path() + QStringLiteral("/media");
        mountTable = tmp.path() + QStringLiteral("/mounts/mountinfo");
        for (const QString& d : {root, outside, downloads, media, tmp.path() + QStringLiteral("/mounts")})
            ASSERT_TRUE(mkpath(d));
        // The table exists but is empty, so a watcher started now finds no volume until a test
        // writes some lines.
        ASSERT_TRUE(writeFile(mountTable, ""));
        settings = std::make_shared<Prefs>();
        settings->watchFolders = {root};
        clock.start();
    }

    void TearDown() override
    {
        // Stopped while the fixture is still whole, because the callbacks write to members that
        // are declared after watcher and so are destroyed before it. The pointer is null when a
        // test never started a watcher or gave its reference away.
        if (watcher)
            watcher->stop();
    }

    SourceWatcher::Options options(int settleMs = kSettleMs)
    {
        SourceWatcher::Options o;
        o.settleIntervalMs = settleMs;
        o.volumes.mountTable = mountTable;
        o.volumes.roots = {media};
        // Looks the device up at each call, so a test fills facts before it writes the mount line.
        // A device that is not in the map has no facts, which the watcher gets as nullopt. The
        // lambda holds this, so it is valid only as long as the fixture.
        o.volumes.facts = [this](const MountEntry& e) -> std::optional<VolumeFacts> {
            const auto it = facts.find(e.source);
            return it == facts.end() ? std::nullopt : std::optional<VolumeFacts>(it->second);
        };
        o.chatPlaces = ChatFolderPlaces{{downloads}};
        return o;
    }

    void startWatcher(const SourceWatcher::Options& o)
    {
        const std::shared_ptr<Prefs> p = settings;
        // The watcher gets functions that read the preferences, not their values, so a test can
        // change settings afterwards. They hold the shared Prefs itself and not the fixture, which
        // keeps them valid even if the watcher outlives the test body.
        watcher = SourceWatcher::create({[p] { return p->watchFolders; }, [p] { return p->zaloDir; }}, o);
        // ready and readyAt grow together: readyAt[i] is the time on clock at which ready[i] was
        // reported. The callbacks are set before start so that no early report is missed.
        watcher->onWatchedFileReady = [this](const QString& folder, const QString& path) {
            ready.emplace_back(folder, path);
            readyAt.push_back(clock.elapsed());
        };
        watcher->onSourcesChanged = [this] { ++changes; };
        watcher->start();
    }

    // Counts by path alone, whichever folder the file was reported under; tests that care about
    // the folder compare ready directly.
    int readyCount(const QString& path) const
    {
        int n = 0;
        for (const auto& r : ready)
            n += r.second == path;
        return n;
    }

    // Lets everything that is still settling come out, so that a second
    // report would have arrived.
    void settleMore(int passes = 4)
    {
        // The condition is never true, so the loop runs for the full time: 4 passes of 1000 ms
        // make 4 seconds. The length follows kSettleMs, even when the watcher was started with a
        // shorter interval.
        runUntil([] { return false; }, passes * kSettleMs);
    }

    // One line of a mountinfo table for a volume mounted at path.
    static QByteArray mountLine(int id, const QString& path, const QString& device)
    {
        // Builds a line in the kernel's format, where a space in a path is written as \040. Id 33,
        // path "/m/Vol B" and device "/dev/x" give "33 1 8:33 / /m/Vol\040B rw,nosuid shared:1 -
        // vfat /dev/x rw". The id is also the minor device number, so mounts in one table need
        // different ids. Only spaces are escaped, so test paths must not hold tabs, line breaks or
        // backslashes.
        QByteArray p = QFile::encodeName(path);
        p.replace(" ", "\\040");
        return QByteArray::number(id) + " 1 8:" + QByteArray::number(id) + " / " + p + " rw,nosuid shared:1 - vfat "
            + device.toUtf8() + " rw\n";
    }
    void writeMountTable(const QByteArray& text)
    {
        // Replaced whole, the way a table is rewritten, never half-read.
        ASSERT_TRUE(writeFile(mountTable + QStringLiteral(".new"), text));
        // QFile::rename does not replace an existing file, so when a table is already there the
        // second branch removes it and renames again. A reader may find no table for a moment, but
        // not a partly written one.
        ASSERT_TRUE(QFile::rename(mountTable + QStringLiteral(".new"), mountTable)
                    || (QFile::remove(mountTable) && QFile::rename(mountTable + QStringLiteral(".new"), mountTable)));
    }
    // Keeps the watcher's own order, which the volume test compares.
    QStringList activeKeys() const
    {
        QStringList keys;
        for (const auto& s : watcher->activeSources())
            keys.append(s.key);
        return keys;
    }
    // Gives a copy, so the result stays as it was at the call while the watcher goes on. It is
    // nullopt when no source with that key is listed, which is also the case once all its files
    // are taken.
    std::optional<SourceWatcher::Source> active(const QString& key) const
    {
        for (const auto& s : watcher->activeSources())
            if (s.key == key)
                return s;
        return std::nullopt;
    }

    QTemporaryDir tmp;
    QString root, outside, downloads, media, mountTable;
    // The two preferences as the settings file holds them; the tests change
    // them while the watcher runs, as the operator does.
    struct Prefs {
        QStringList watchFolders;
        std::optional<QString> zaloDir;
    };
    std::shared_ptr<Prefs> settings;
    std::map<QString, VolumeFacts> facts; // by mounted device
    SourceWatcherRef watcher;
    QElapsedTimer clock;
    std::vector<std::pair<QString, QString>> ready;
    std::vector<qint64> readyAt;
    int changes = 0;
};

TEST_F(SourceWatcherTest, ASlowCopyDeepInANewFolderIsReportedOnceAfterItsLastWrite)
{
    startWatcher(options());
    const QString deep = root + QStringLiteral("/a/b/c");
    ASSERT_TRUE(mkpath(deep));
    const QString path = deep + QStringLiteral("/slow.mp3");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Ten pieces over five seconds, the event loop running in between so
    // that an early report would be seen when it happens.
    for (int i = 0; i < 10; ++i) {
        // Each piece makes the file larger, and they come 500 ms apart, half a pass interval, so
        // two passes in a row should not see the same size.
        ASSERT_EQ(f.write(QByteArray(4096, char('a' + i))), 4096);
        ASSERT_TRUE(f.flush());
        runUntil([] { return false; }, 500);
    }
    ASSERT_EQ(f.write(QByteArray(100, 'z')), 100);
    f.close();
    // Taken after close, which may itself cause an event, so that the wait is measured from the
    // last thing done to the file.
    const qint64 lastWrite = clock.elapsed();
    EXPECT_TRUE(ready.empty()) << "reported while still being written";

    ASSERT_TRUE(runUntil([&] { return !ready.empty(); }, 30000));
    // Ready on the third pass that reads the same size, counted from the
    // last event: 2 to 3 passes after the last write, plus the event
    // stream's latency; the upper bound leaves room for a loaded machine.
    EXPECT_GE(readyAt[0] - lastWrite, 2 * kSettleMs - 20);
    // With passes of 1000 ms the report must come between 1980 and 6500 ms after the last write.
    EXPECT_LE(readyAt[0] - lastWrite, 3 * kSettleMs + 500 + 3000);
    settleMore();
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].first, root);
    EXPECT_EQ(ready[0].second, path);
    EXPECT_EQ(QFileInfo(path).size(), 10 * 4096 + 100);
}

TEST_F(SourceWatcherTest, RenamedInOnceWhilePartialNamesEmptyFilesAndOtherKindsAreIgnored)
{
    startWatcher(options());
    const QString part = root + QStringLiteral("/song.mp3.part");
    const QString song = root + QStringLiteral("/song.mp3");
    ASSERT_TRUE(writeFile(part, QByteArray(20000, 's')));
    // Written outside the watched folder, so the rename is the only thing that happens to this
    // file inside it.
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/moved.flac"), QByteArray(3000, 'm')));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/notes.txt"), "text"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/empty.wav"), QByteArray()));
    // A download finishes by renaming its partial file.
    ASSERT_TRUE(QFile::rename(part, song));
    ASSERT_TRUE(QFile::rename(outside + QStringLiteral("/moved.flac"), root + QStringLiteral("/moved.flac")));

    ASSERT_TRUE(runUntil([&] { return ready.size() >= 2; }, 30000));
    settleMore();
    EXPECT_EQ(readyCount(song), 1);
    EXPECT_EQ(readyCount(root + QStringLiteral("/moved.flac")), 1);
    // The two songs make up the whole list, so the partial name, the text file and the empty file
    // were not reported.
    EXPECT_EQ(ready.size(), 2u);
    for (const auto& r : ready)
        EXPECT_EQ(r.first, root);
}

TEST_F(SourceWatcherTest, TenThousandFilesDroppedAtOnceAreEachReportedOnce)
{
    SourceWatcher::Options o = options();
    // Events past this many read at once count as lost, whatever the
    // system's own queue size: the burst is made up by a rescan.
    o.queueLimit = 2000;
    startWatcher(o);
    const QString drop = root + QStringLiteral("/drop");
    ASSERT_TRUE(mkpath(drop));
    // The marker's report shows that the watcher is running and handling events before the burst
    // begins.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/marker.mp3"), "m"));
    ASSERT_TRUE(runUntil([&] { return readyCount(root + QStringLiteral("/marker.mp3")) == 1; }, 30000));

    // Five times queueLimit, so the events cannot all be taken in one read when the hold ends.
    constexpr int kFiles = 10000;
    {
        // Nobody reads the kernel's events while the files land.
        watcher_test::QueueHold hold(watcher->queue());
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(writeFile(drop + QStringLiteral("/%1.mp3").arg(i, 5, 10, QLatin1Char('0')), "music"));
    }
    // One more than kFiles because the marker is in the list too: 10001 reports.
    ASSERT_TRUE(runUntil([&] { return ready.size() >= kFiles + 1; }, 180000)) << ready.size();
    settleMore();
    EXPECT_EQ(ready.size(), size_t(kFiles + 1));
    // Counted per path, since one missing file and one reported twice would still give the right
    // total.
    QHash<QString, int> count;
    for (const auto& r : ready)
        ++count[r.second];
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(count.value(drop + QStringLiteral("/%1.mp3").arg(i, 5, 10, QLatin1Char('0'))), 1) << i;
}

TEST_F(SourceWatcherTest, AFolderAddedLaterIsWatchedAndAnUnwatchedOneIsNot)
{
    const QString later = tmp.path() + QStringLiteral("/later");
    ASSERT_TRUE(mkpath(later));
    startWatcher(options(100));
    // The preference changes before the watcher is told, so the list it can read already agrees
    // with the call. The removal below keeps the same order.
    settings->watchFolders.append(later);
    watcher->watchFolder(QStringLiteral("w:") + later, later);
    ASSERT_TRUE(writeFile(later + QStringLiteral("/x.mp3"), "x"));
    ASSERT_TRUE(runUntil([&] { return readyCount(later + QStringLiteral("/x.mp3")) == 1; }, 30000));
    EXPECT_EQ(ready.back().first, later);

    settings->watchFolders.removeAll(root);
    watcher->unwatchFolder(root);
    ASSERT_TRUE(writeFile(root + QStringLiteral("/y.mp3"), "y"));
    // Written after y.mp3 to mark the time: once z.mp3 is reported, y.mp3 has had as long to
    // settle, and the 500 ms that follow add five more passes.
    ASSERT_TRUE(writeFile(later + QStringLiteral("/z.mp3"), "z"));
    ASSERT_TRUE(runUntil([&] { return readyCount(later + QStringLiteral("/z.mp3")) == 1; }, 30000));
    runUntil([] { return false; }, 500);
    EXPECT_EQ(readyCount(root + QStringLiteral("/y.mp3")), 0);
}

// A listed folder whose name begins like another's does not claim its files.
TEST_F(SourceWatcherTest, FilesGoToTheirOwnFolderNotOneWithTheSameBeginning)
{
    const QString show = tmp.path() + QStringLiteral("/show");
    const QString show2 = tmp.path() + QStringLiteral("/show2");
    ASSERT_TRUE(mkpath(show));
    ASSERT_TRUE(mkpath(show2));
    // show comes first in the list and its path is a plain string prefix of everything in show2,
    // so matching without the separator would give a.mp3 to show.
    settings->watchFolders = {show, show2};
    startWatcher(options(100));
    ASSERT_TRUE(writeFile(show2 + QStringLiteral("/a.mp3"), "a"));
    ASSERT_TRUE(runUntil([&] { return !ready.empty(); }, 30000));
    EXPECT_EQ(ready[0].first, show2);
}

TEST_F(SourceWatcherTest, ChatFilesWaitUntilTakenAndDoNotComeBack)
{
    const QString chat = downloads + QStringLiteral("/Zalo Received Files");
    ASSERT_TRUE(mkpath(chat + QStringLiteral("/shared")));
    ASSERT_TRUE(writeFile(chat + QStringLiteral("/before.mp3"), "old"));
    // A folder that is both watched and inside the chat folder.
    settings->watchFolders.append(chat + QStringLiteral("/shared"));
    startWatcher(options(100));
    // before.mp3 was there before the start, so it does not count as waiting.
    EXPECT_EQ(watcher->chatFileCount(), 0);
    EXPECT_TRUE(watcher->activeSources().empty());

    const QString a = chat + QStringLiteral("/a.mp3");
    ASSERT_TRUE(writeFile(a, "aaaa"));
    // This file lies in both places. The watched folder has the claim: it arrives through ready
    // and is left out of the chat count.
    ASSERT_TRUE(writeFile(chat + QStringLiteral("/shared/both.mp3"), "b"));
    ASSERT_TRUE(runUntil([&] { return watcher->chatFileCount() == 1 && !ready.empty(); }, 30000));
    EXPECT_GE(changes, 1);
    const auto src = active(QStringLiteral("zalo"));
    ASSERT_TRUE(src);
    EXPECT_EQ(src->title, QStringLiteral("Zalo"));
    EXPECT_EQ(src->whereText, chat);
    EXPECT_TRUE(src->copyByDefault);
    ASSERT_EQ(src->files.size(), 1u);
    EXPECT_EQ(src->files[0].path, a);
    EXPECT_EQ(src->files[0].size, 4);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0], std::make_pair(chat + QStringLiteral("/shared"), chat + QStringLiteral("/shared/both.mp3")));

    // Saved again before it was taken: listed once.
    ASSERT_TRUE(writeFile(a, "aaaaaa"));
    runUntil([] { return false; }, 1000);
    EXPECT_EQ(watcher->chatFileCount(), 1);

    const int before = changes;
    watcher->take(QStringLiteral("zalo"), {a});
    // No event loop runs between take and this check, so the callback must have come from within
    // the call.
    EXPECT_EQ(changes, before + 1); // at once, on the caller's thread
    EXPECT_EQ(watcher->chatFileCount(), 0);
    watcher->take(QStringLiteral("nothing"), {a});
    // A key that matches no source takes nothing, yet still gives one change notice.
    EXPECT_EQ(changes, before + 2);

    // Taken, then saved again under the same path: it does not come back.
    ASSERT_TRUE(writeFile(a, "again"));
    // A second file that must appear, saved after a.mp3: when it is listed, the new save of a.mp3
    // has had its chance, and the next second adds ten passes.
    const QString b = chat + QStringLiteral("/b.mp4");
    ASSERT_TRUE(writeFile(b, "video"));
    ASSERT_TRUE(runUntil([&] { return watcher->chatFileCount() == 1; }, 30000));
    runUntil([] { return false; }, 1000);
    const auto after = active(QStringLiteral("zalo"));
    ASSERT_TRUE(after);
    ASSERT_EQ(after->files.size(), 1u);
    EXPECT_EQ(after->files[0].path, b);
}

TEST_F(SourceWatcherTest, NoChatSourceForAMissingOrUnsafeZaloDir)
{
    const QString chat = downloads + QStringLiteral("/Zalo Received Files");
    ASSERT_TRUE(mkpath(chat));
    // A folder that does not exist, the root of the file system, and a plain file. With any of
    // these set, the watcher must not fall back to the usual chat folder under downloads, where
    // c.mp3 is written.
    for (const QString& dir : {tmp.path() + QStringLiteral("/nowhere"), QStringLiteral("/"),
                               tmp.path() + QStringLiteral("/mounts/mountinfo")}) {
        SCOPED_TRACE(dir.toStdString());
        settings->zaloDir = dir;
        startWatcher(options(100));
        ASSERT_TRUE(writeFile(chat + QStringLiteral("/c.mp3"), "c"));
        runUntil([] { return false; }, 800);
        EXPECT_EQ(watcher->chatFileCount(), 0);
        watcher->stop();
        watcher.reset();
        // Removed so that the next round creates the file anew instead of starting with it in
        // place.
        QFile::remove(chat + QStringLiteral("/c.mp3"));
    }
    settings->zaloDir = downloads;
    startWatcher(options(100));
    // A usable zaloDir is the chat folder itself; the received-files folder inside it is not
    // looked up.
    EXPECT_EQ(watcher->chatFolder(), downloads);
    ASSERT_TRUE(writeFile(downloads + QStringLiteral("/d.m4a"), "d"));
    ASSERT_TRUE(runUntil([&] { return watcher->chatFileCount() == 1; }, 30000));
    EXPECT_EQ(active(QStringLiteral("zalo"))->title, QStringLiteral("Zalo"));
}

TEST_F(SourceWatcherTest, VolumesComeAndGoWithTheMountTable)
{
    const QString stick = media + QStringLiteral("/user/KINGSTON");
    const QString card = media + QStringLiteral("/user/Vol B");
    const QString bare = media + QStringLiteral("/user/NOMUSIC");
    const QString disk = media + QStringLiteral("/user/Internal");
    for (const QString& d : {stick + QStringLiteral("/sub"), card, bare, disk})
        ASSERT_TRUE(mkpath(d));
    ASSERT_TRUE(writeFile(stick + QStringLiteral("/one.mp3"), "1"));
    ASSERT_TRUE(writeFile(stick + QStringLiteral("/sub/two.mov"), "2"));
    ASSERT_TRUE(writeFile(stick + QStringLiteral("/readme.txt"), "t"));
    ASSERT_TRUE(writeFile(card + QStringLiteral("/c.wav"), "c"));
    ASSERT_TRUE(writeFile(bare + QStringLiteral("/doc.pdf"), "d"));
    ASSERT_TRUE(writeFile(disk + QStringLiteral("/i.mp3"), "i"));
    facts[QStringLiteral("/dev/sdb1")] = VolumeFacts{true, true, false, QStringLiteral("KINGSTON")};
    // The label is empty here, so the title is taken from the last part of the mount path, "Vol
    // B".
    facts[QStringLiteral("/dev/mmcblk0p1")] = VolumeFacts{false, true, false, QString()};
    facts[QStringLiteral("/dev/sdc1")] = VolumeFacts{true, false, false, QStringLiteral("NOMUSIC")};
    facts[QStringLiteral("/dev/nvme0n1p3")] = VolumeFacts{false, false, true, QStringLiteral("Internal")};
    writeMountTable(mountLine(30, stick, QStringLiteral("/dev/sdb1"))
                    + mountLine(31, disk, QStringLiteral("/dev/nvme0n1p3"))
                    + mountLine(32, bare, QStringLiteral("/dev/sdc1")));

    startWatcher(options(100));
    // Three volumes are mounted but only the stick is listed: bare holds no music or video, and
    // the internal disk is left out by its facts although it has an mp3.
    ASSERT_TRUE(runUntil([&] { return activeKeys().size() == 1; }, 30000));
    auto s = active(QStringLiteral("usb:") + stick);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, QStringLiteral("USB KINGSTON"));
    EXPECT_EQ(s->whereText, stick);
    QStringList files;
    for (const auto& f : s->files) {
        files.append(f.path);
        // Files on a volume are listed with size 0 although each holds one byte, unlike chat
        // files, which carry their real size.
        EXPECT_EQ(f.size, 0);
    }
    // Sorted because the test does not depend on the order in which the volume is searched.
    files.sort();
    EXPECT_EQ(files, QStringList({stick + QStringLiteral("/one.mp3"), stick + QStringLiteral("/sub/two.mov")}));

    // A card is mounted (a name with a space, escaped in the table) and a
    // chat file waits: volumes first, by path, then the chat folder.
    const QString chat = downloads + QStringLiteral("/Zalo Received Files");
    // The chat folder did not exist at the start. It is made, then announced with refreshChat, and
    // only then filled, so that z.mp3 arrives as a new file.
    ASSERT_TRUE(mkpath(chat));
    watcher->refreshChat();
    ASSERT_TRUE(writeFile(chat + QStringLiteral("/z.mp3"), "z"));
    int before = changes;
    writeMountTable(
        mountLine(30, stick, QStringLiteral("/dev/sdb1")) + mountLine(31, disk, QStringLiteral("/dev/nvme0n1p3"))
        + mountLine(32, bare, QStringLiteral("/dev/sdc1")) + mountLine(33, card, QStringLiteral("/dev/mmcblk0p1")));
    ASSERT_TRUE(runUntil([&] { return activeKeys().size() == 3; }, 30000));
    EXPECT_GT(changes, before);
    EXPECT_EQ(activeKeys(),
              QStringList({QStringLiteral("usb:") + stick, QStringLiteral("usb:") + card, QStringLiteral("zalo")}));
    EXPECT_EQ(active(QStringLiteral("usb:") + card)->title, QStringLiteral("USB Vol B"));

    // All of the stick's files taken: its source stays, empty, and is not
    // listed again while it stays mounted.
    watcher->take(QStringLiteral("usb:") + stick, files);
    EXPECT_FALSE(active(QStringLiteral("usb:") + stick));

    // The card goes away; the stick is unmounted and mounted again: all of
    // its files wait again.
    before = changes;
    // Leaves out both the card and the stick, so only the chat source remains.
    writeMountTable(mountLine(31, disk, QStringLiteral("/dev/nvme0n1p3")));
    ASSERT_TRUE(runUntil([&] { return activeKeys() == QStringList{QStringLiteral("zalo")}; }, 30000));
    ASSERT_TRUE(runUntil([&] { return changes > before; }, 30000));
    // The stick returns with a new mount id, 34 instead of 30, but under the same key, as the key
    // is made from the path. What was taken is forgotten with the unmount, while a taken chat file
    // stays away.
    writeMountTable(mountLine(31, disk, QStringLiteral("/dev/nvme0n1p3"))
                    + mountLine(34, stick, QStringLiteral("/dev/sdb1")));
    ASSERT_TRUE(runUntil([&] { return activeKeys().size() == 2; }, 30000));
    EXPECT_EQ(active(QStringLiteral("usb:") + stick)->files.size(), 2u);
}

} // namespace

namespace {

TEST_F(SourceWatcherTest, TheLastReferenceMayBeDroppedByAJobOnItsOwnQueue)
{
    startWatcher(options(100));
    // Fetched before the move below, which leaves watcher null; TearDown then has nothing to stop.
    WatchQueue& q = watcher->queue();
    auto holder = std::make_shared<SourceWatcherRef>(std::move(watcher));
    std::promise<void> done;
    auto finished = done.get_future();
    // The job shares the holder, and its reset drops the test's only reference, so the watcher can
    // be destroyed on the very queue it owns. Waiting for that queue to finish would then mean
    // waiting for this job.
    q.async([holder, &done] {
        holder->reset();
        done.set_value();
    });
    // The time limit turns a deadlock into a failed check instead of a wait without end.
    EXPECT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST_F(SourceWatcherTest, AWatchedFolderThatIsALinkIsWatched)
{
    const QString link = tmp.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(root, link));
    settings->watchFolders = {link};
    startWatcher(options(100));
    // Written through the real path, while the report must name the folder as the preference lists
    // it, by the link.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/via.mp3"), "v"));
    ASSERT_TRUE(runUntil([&] { return !ready.empty(); }, 30000));
    EXPECT_EQ(ready[0], std::make_pair(link, link + QStringLiteral("/via.mp3")));
}

} // namespace
