// Removable volumes, read from the mount table: what is mounted below the
// folders where the desktop mounts media (/media, /run/media), whether the
// device behind it can be removed (from sysfs), and the volume's label.
// Changes of the mount table are seen through poll() on it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct MountEntry {
    QString mountPoint;
    QString source; // the mounted device, e.g. "/dev/sdb1"
    QString fsType;
    unsigned major = 0;
    unsigned minor = 0;
};

// What the system knows of a mounted device.
struct VolumeFacts {
    bool removable = false; // the medium can be taken out (sysfs "removable")
    bool ejectable = false; // the device hangs on a bus it can be unplugged from
    bool internal = false;
    QString label; // empty when the file system has none
};
using VolumeFactsFn = std::function<std::optional<VolumeFacts>(const MountEntry&)>;

struct RemovableVolume {
    QString path;
    QString name;
};

// Where volumes are looked for; each part can be replaced (tests use a mount
// table file of their own and facts of their own).
struct VolumePlaces {
    QString mountTable = QStringLiteral("/proc/self/mountinfo");
    QStringList roots = {QStringLiteral("/media"), QStringLiteral("/run/media")};
    VolumeFactsFn facts; // empty: sysfsVolumeFacts
};

// The lines of a mountinfo table, with its octal escapes undone; malformed
// lines are skipped.
std::vector<MountEntry> parseMountInfo(const QByteArray& text);

// Facts from sysfs and the label from /dev/disk/by-label; nothing when the
// device is unknown to sysfs (pseudo and network file systems).
std::optional<VolumeFacts> sysfsVolumeFacts(const MountEntry& entry);

// The mounted volumes below the roots that count as removable: removable or
// ejectable, not internal, not "/", not hidden. Named by their label, else by
// the mount point's last component. An unreadable table lists nothing; a
// volume without facts is skipped.
std::vector<RemovableVolume> listRemovableVolumes(const VolumePlaces& places);

// Tells when the mount table may have changed. The kernel's table signals a
// change to poll() as POLLPRI; a table that is a plain file (a copy kept
// elsewhere) does not, so its folder is watched for the file being written.
class MountTableWatch {
public:
    static std::unique_ptr<MountTableWatch> open(const QString& path);
    ~MountTableWatch();
    MountTableWatch(const MountTableWatch&) = delete;
    MountTableWatch& operator=(const MountTableWatch&) = delete;

    int fd() const { return fd_; }
    short events() const { return events_; }
    // Call when poll() reported something on fd(); true when the table may
    // have changed.
    bool consume(short revents);

private:
    MountTableWatch() = default;
    int fd_ = -1;
    short events_ = 0;
    bool inotify_ = false;
    QByteArray name_; // the table's file name, for the folder watch
};
