/*
 * Checks how the mount table becomes a list of removable volumes and how a change of that table is
 * noticed. Most tests write a table of their own to a temporary file and supply the facts about
 * each device through a callback, so that no real drive is needed. The others ask the running
 * system: sysfs for device facts, and the kernel's own table for its change signal. Those that
 * depend on what the machine has or allows skip themselves where it is lacking.
 */
#include "library/volumes_linux.h"

#include "support/library_qt_print.h"
#include "support/test_environment.h"
#include "support/watcher_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using watcher_test::writeFile;

namespace {

TEST(MountInfo, FieldsAreReadWithTheirEscapesUndone)
{
    // The fields before the lone "-" vary in number: the first line has one optional field, the
    // second two, the third none. Type and device therefore have to be found from the dash.
    // Escapes are octal: \040 is 32, a space, and \134 is 92, a backslash.
    const QByteArray text =
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "95 22 8:17 / /media/ana/My\\040Stick rw,nosuid,nodev shared:50 master:3 - vfat /dev/sdb1 rw,uid=1000\n"
        "96 22 179:1 / /run/media/ana/back\\134slash rw - exfat /dev/mmcblk0p1 rw\n"
        "garbage line\n"
        "97 22 x:1 / /media/bad rw - vfat /dev/sdz rw\n"
        "\n";
    const std::vector<MountEntry> e = parseMountInfo(text);
    // Three of the six lines count; the one without fields, the one whose major number is "x" and
    // the empty one are dropped.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(e[1].mountPoint, QStringLiteral("/media/ana/My Stick"));
    EXPECT_EQ(e[1].source, QStringLiteral("/dev/sdb1"));
    EXPECT_EQ(e[1].fsType, QStringLiteral("vfat"));
    EXPECT_EQ(e[1].major, 8u);
    EXPECT_EQ(e[1].minor, 17u);
    EXPECT_EQ(e[2].mountPoint, QStringLiteral("/run/media/ana/back\\slash"));
}

// Which mounted volumes are removable ones, and their names.
TEST(RemovableVolumes, OnlyRemovableOrEjectableVolumesBelowTheRootsCount)
{
    QTemporaryDir tmp;
    const QString table = tmp.path() + QStringLiteral("/mountinfo");
    struct Row {
        const char* mountPoint;
        const char* device;
        std::optional<VolumeFacts> facts;
        const char* name; // nullptr: not listed
    };
    // Either of the first two facts is enough for a volume to be listed, but the third overrules
    // them, as INTERNAL shows. An empty label falls back to the folder's name, as for CARD. A
    // hidden folder, a place outside the roots and a root itself are left out whatever the facts
    // say.
    const std::vector<Row> rows = {
        {"/media/u/STICK", "/dev/sdb1", VolumeFacts{true, false, false, "Stick Label"}, "Stick Label"},
        {"/media/u/CARD", "/dev/mmcblk0p1", VolumeFacts{false, true, false, ""}, "CARD"},
        {"/run/media/u/DISK", "/dev/sdc1", VolumeFacts{true, true, false, "DISK"}, "DISK"},
        {"/media/u/INTERNAL", "/dev/sda3", VolumeFacts{true, false, true, "INTERNAL"}, nullptr},
        {"/media/u/FIXED", "/dev/sda4", VolumeFacts{false, false, false, "FIXED"}, nullptr},
        {"/media/u/UNKNOWN", "server:/share", std::nullopt, nullptr},
        {"/media/u/.hidden", "/dev/sdd1", VolumeFacts{true, true, false, "H"}, nullptr},
        {"/mnt/usb", "/dev/sde1", VolumeFacts{true, true, false, "ELSEWHERE"}, nullptr},
        {"/", "/dev/sdf1", VolumeFacts{true, true, false, "ROOT"}, nullptr},
        {"/media", "/dev/sdg1", VolumeFacts{true, true, false, "MEDIA"}, nullptr},
    };
    QByteArray text;
    std::map<QString, std::optional<VolumeFacts>> byDevice;
    int id = 40;
    for (const Row& r : rows) {
        // Every row has the same device number 8:1, so the facts can only be told apart by the
        // device's path.
        text += QByteArray::number(id++) + " 1 8:1 / " + r.mountPoint + " rw - vfat " + r.device + " rw\n";
        byDevice[QString::fromUtf8(r.device)] = r.facts;
    }
    ASSERT_TRUE(writeFile(table, text));
    VolumePlaces places;
    places.mountTable = table;
    // One root ends in a slash and one does not; both spellings must work.
    places.roots = {QStringLiteral("/media"), QStringLiteral("/run/media/")};
    places.facts = [&](const MountEntry& e) { return byDevice.at(e.source); };

    QStringList got, want;
    for (const RemovableVolume& v : listRemovableVolumes(places))
        got.append(v.path + QStringLiteral(" = ") + v.name);
    for (const Row& r : rows)
        if (r.name)
            want.append(QString::fromUtf8(r.mountPoint) + QStringLiteral(" = ") + QString::fromUtf8(r.name));
    // Both lists are in the order of the table, so this checks the order of the result too.
    EXPECT_EQ(got, want);

    // The root of the file system never counts, whatever roots are given.
    places.roots = {QStringLiteral("/")};
    const std::vector<RemovableVolume> fromRoot = listRemovableVolumes(places);
    // Without this, an empty list would let the loop below pass with nothing checked.
    EXPECT_FALSE(fromRoot.empty());
    for (const RemovableVolume& v : fromRoot)
        EXPECT_NE(v.path, QStringLiteral("/"));

    places.mountTable = tmp.path() + QStringLiteral("/missing");
    EXPECT_TRUE(listRemovableVolumes(places).empty());
}

TEST(RemovableVolumes, ALaterMountOverTheSameFolderWins)
{
    QTemporaryDir tmp;
    const QString table = tmp.path() + QStringLiteral("/mountinfo");
    // The second mount hides the first. The first alone would be listed, the second is internal,
    // so the folder must not appear at all.
    ASSERT_TRUE(writeFile(table,
                          "40 1 8:1 / /media/u/X rw - vfat /dev/sdb1 rw\n"
                          "41 40 8:2 / /media/u/X rw - vfat /dev/sdc1 rw\n"));
    VolumePlaces places;
    places.mountTable = table;
    places.facts = [](const MountEntry& e) -> std::optional<VolumeFacts> {
        if (e.source == QLatin1String("/dev/sdb1"))
            return VolumeFacts{true, false, false, "FIRST"};
        return VolumeFacts{false, false, true, "SECOND"};
    };
    EXPECT_TRUE(listRemovableVolumes(places).empty());
}

TEST(RemovableVolumes, DevicesUnknownToSysfsHaveNoFacts)
{
    MountEntry e;
    e.major = 0; // pseudo file systems
    e.minor = 999999;
    EXPECT_FALSE(sysfsVolumeFacts(e));
}

TEST(RemovableVolumes, ALoopDeviceIsNoRemovableVolume)
{
    MountEntry e;
    e.major = 7; // loop devices: disk images, never unplugged
    e.minor = 0;
    if (!QFile::exists(QStringLiteral("/sys/dev/block/7:0")))
        GTEST_SKIP() << "no loop device in sysfs here";
    const std::optional<VolumeFacts> f = sysfsVolumeFacts(e);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->removable || f->ejectable);
    EXPECT_TRUE(f->internal);
}

TEST(MountTableWatch, APlainTableFileSignalsWhenItIsRewritten)
{
    QTemporaryDir tmp;
    const QString table = tmp.path() + QStringLiteral("/mountinfo");
    ASSERT_TRUE(writeFile(table, ""));
    auto w = MountTableWatch::open(table);
    ASSERT_TRUE(w);
    // A wake-up alone is not a change: consume() decides whether the event concerned the table. It
    // is called only when poll() reports something, not after a timeout.
    const auto changedWithin = [&](int ms) {
        pollfd p{w->fd(), w->events(), 0};
        return poll(&p, 1, ms) > 0 && w->consume(p.revents);
    };
    ASSERT_TRUE(writeFile(tmp.path() + QStringLiteral("/other"), "x"));
    EXPECT_FALSE(changedWithin(200));
    // Written beside the table under a name that begins with the table's, which must not be taken
    // for it.
    ASSERT_TRUE(writeFile(table + QStringLiteral(".new"), "1 1 8:1 / /media/a rw - vfat /dev/sdb1 rw\n"));
    EXPECT_FALSE(changedWithin(200));
    // QFile::rename does not replace an existing file, so the table is removed first. The watch
    // must outlive this, as the path then leads to another file.
    ASSERT_TRUE(QFile::remove(table));
    ASSERT_TRUE(QFile::rename(table + QStringLiteral(".new"), table));
    EXPECT_TRUE(changedWithin(10000));
    ASSERT_TRUE(writeFile(table, ""));
    EXPECT_TRUE(changedWithin(10000));
}

TEST(MountTableWatch, TheKernelTableIsWatchedForItsChangeSignal)
{
    auto w = MountTableWatch::open(QStringLiteral("/proc/self/mountinfo"));
    ASSERT_TRUE(w);
    // The kernel's table can be read at any time, so waiting for POLLIN would return at once; a
    // change is signalled as POLLPRI.
    EXPECT_EQ(w->events(), POLLPRI);
    // Nothing was mounted since it was opened.
    pollfd p{w->fd(), w->events(), 0};
    const int n = poll(&p, 1, 0);
    EXPECT_FALSE(n > 0 && w->consume(p.revents));
}

// A real mount, made in a mount namespace of a child process of its own so
// that nothing outside the test sees it; skipped where mounting is not
// allowed.
TEST(MountTableWatch, AMountSignalsTheKernelTable)
{
    QTemporaryDir tmp;
    const QByteArray target = QFile::encodeName(tmp.path());
    // The child reports through its exit status: 0 for success, 77 for not allowed, 1 for no
    // watch, 2 for a signal too early and 3 for none at all. It leaves by _exit so that neither
    // exit handlers nor the destructor of tmp run in it, which would remove the folder the parent
    // still owns.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new namespace keeps the sharing of the old one; made private, its mounts don't spread
        // back to the system.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        // Opened only after unshare(), because an open table belongs to the namespace the process
        // was in at that moment.
        auto w = MountTableWatch::open(QStringLiteral("/proc/self/mountinfo"));
        if (!w)
            _exit(1);
        pollfd p{w->fd(), w->events(), 0};
        if (poll(&p, 1, 0) > 0 && w->consume(p.revents))
            _exit(2); // a change reported before anything changed
        if (mount("tmpfs", target.constData(), "tmpfs", 0, nullptr) != 0)
            _exit(77);
        p.revents = 0;
        const bool seen = poll(&p, 1, 10000) > 0 && w->consume(p.revents);
        umount(target.constData());
        _exit(seen ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read, so it fails here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        SKIP_WITHOUT_ENVIRONMENT("mounting is not allowed here");
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
