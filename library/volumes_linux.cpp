/*
 * Turns a mount table into a list of removable volumes and supplies a descriptor that signals when
 * the table may have changed. For the list, the table is parsed into entries, those outside the
 * media folders or on a hidden path are dropped, and a facts function, by default the sysfs
 * lookup, decides on the rest. The watch works apart from the listing: its caller polls fd() for
 * events() and passes what poll() returned to consume().
 */
#include "library/volumes_linux.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <map>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr long kProcSuperMagic = 0x9fa0;

// mountinfo writes space, tab, newline and backslash as \ooo.
QString unescapeOctal(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape may end the field exactly: in "a\040" the backslash is at 1 and i + 3 is 4,
        // the last index. The digits 040 give 32, a space. A backslash without three octal digits
        // after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray oct = field.mid(i + 1, 3);
            bool ok = oct.size() == 3;
            for (char c : oct)
                ok = ok && c >= '0' && c <= '7';
            if (ok) {
                out.append(char(oct.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

// udev writes unsafe characters of labels as \xHH.
QString unescapeHex(const QString& name)
{
    QByteArray in = QFile::encodeName(name), out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int v = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    // Decoding waits until every escape is undone, so that bytes escaped one by one join into one
    // character: \xc3\xa9 gives é.
    return QString::fromUtf8(out);
}

QByteArray readSmall(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096).trimmed();
}

bool isBelowRoot(const QString& path, const QStringList& roots)
{
    for (const QString& r : roots) {
        QString prefix = QDir::cleanPath(r);
        // With the closing slash, /media matches /media/disk but not /mediaold, and the root
        // itself does not count as below.
        if (!prefix.endsWith(QLatin1Char('/')))
            prefix += QLatin1Char('/');
        if (path.size() > prefix.size() && path.startsWith(prefix)) {
            // Hidden volumes are those whose mount folder, or a folder on the
            // way to it below the root, is hidden.
            const QStringList parts = path.mid(prefix.size()).split(QLatin1Char('/'));
            for (const QString& p : parts)
                if (p.startsWith(QLatin1Char('.')))
                    return false;
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<MountEntry> parseMountInfo(const QByteArray& text)
{
    std::vector<MountEntry> out;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype dash = f.indexOf(QByteArray("-"));
        // Six fields come before the separator, so it sits at index 6 or later, depending on the
        // optional fields; type and source must follow it. In "36 35 8:17 / /media/a rw - vfat
        // /dev/sdb1 rw" it is at 6, the type at 7 and the source at 8.
        if (f.size() < 6 || dash < 6 || dash + 2 >= f.size())
            continue;
        MountEntry e;
        const QList<QByteArray> mm = f[2].split(':');
        if (mm.size() != 2)
            continue;
        bool ok1 = false, ok2 = false;
        e.major = mm[0].toUInt(&ok1);
        e.minor = mm[1].toUInt(&ok2);
        if (!ok1 || !ok2)
            continue;
        e.mountPoint = unescapeOctal(f[4]);
        e.fsType = unescapeOctal(f[dash + 1]);
        e.source = unescapeOctal(f[dash + 2]);
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<VolumeFacts> sysfsVolumeFacts(const MountEntry& entry)
{
    const QString node = QStringLiteral("/sys/dev/block/%1:%2").arg(entry.major).arg(entry.minor);
    const QString dev = QFileInfo(node).canonicalFilePath();
    if (dev.isEmpty())
        return std::nullopt;
    // "removable" belongs to the whole disk, not to its partitions.
    const QString disk = QFileInfo::exists(dev + QStringLiteral("/partition")) ? QFileInfo(dev).path() : dev;
    VolumeFacts v;
    v.removable = readSmall(disk + QStringLiteral("/removable")) == "1";
    v.ejectable = dev.contains(QStringLiteral("/usb")) || dev.contains(QStringLiteral("/mmc_host/"))
        || dev.contains(QStringLiteral("/firewire"));
    v.internal = !v.removable && !v.ejectable;

    const dev_t want = makedev(entry.major, entry.minor);
    // The entries are links to block devices, which QDir lists only with the System filter. stat()
    // follows each link, and the one whose device number equals the mount's gives the label
    // through its file name.
    QDirIterator it(QStringLiteral("/dev/disk/by-label"), QDir::Files | QDir::System);
    while (it.hasNext()) {
        const QString link = it.next();
        struct stat st;
        if (stat(QFile::encodeName(link).constData(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == want) {
            v.label = unescapeHex(it.fileName());
            break;
        }
    }
    return v;
}

std::vector<RemovableVolume> listRemovableVolumes(const VolumePlaces& places)
{
    QFile f(places.mountTable);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The kernel's table reports a size of 0; it is read to its end.
    const QByteArray text = f.readAll();
    const VolumeFactsFn facts = places.facts ? places.facts : VolumeFactsFn(sysfsVolumeFacts);

    // A later mount over the same folder hides the earlier one.
    std::map<QString, RemovableVolume> byPath;
    std::vector<QString> order;
    for (const MountEntry& e : parseMountInfo(text)) {
        const QString path = QDir::cleanPath(e.mountPoint);
        if (path == QLatin1String("/") || !isBelowRoot(path, places.roots))
            continue;
        const std::optional<VolumeFacts> v = facts(e);
        // A mount that does not count still covers an earlier volume on the same folder, so that
        // volume is dropped, not merely left alone.
        if (!v || !(v->removable || v->ejectable) || v->internal) {
            byPath.erase(path);
            continue;
        }
        if (!byPath.count(path))
            order.push_back(path);
        const QString name = v->label.isEmpty() ? path.mid(path.lastIndexOf(QLatin1Char('/')) + 1) : v->label;
        byPath[path] = RemovableVolume{path, name};
    }
    std::vector<RemovableVolume> out;
    // A path that was erased and then mounted again stands in order twice. Erasing it from the map
    // once it is handed out keeps it single in the result, at its first place.
    for (const QString& p : order) {
        const auto it = byPath.find(p);
        if (it != byPath.end()) {
            out.push_back(it->second);
            byPath.erase(it);
        }
    }
    return out;
}

std::unique_ptr<MountTableWatch> MountTableWatch::open(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    std::unique_ptr<MountTableWatch> w(new MountTableWatch);
    struct statfs sf;
    // The file system's type decides the route, not the path, so a table under another name is
    // still polled directly if it lives on procfs.
    if (statfs(native.constData(), &sf) == 0 && long(sf.f_type) == kProcSuperMagic) {
        w->fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        w->events_ = POLLPRI;
    } else {
        w->inotify_ = true;
        w->fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const QFileInfo info(path);
        w->name_ = QFile::encodeName(info.fileName());
        // The folder is watched because a watch on the file would stay with the old inode when a
        // new file is renamed over it. If the watch fails, the descriptor is closed and reset to
        // -1, so open() returns null and the destructor does not close it again.
        if (w->fd_ >= 0
            && inotify_add_watch(w->fd_, QFile::encodeName(info.absolutePath()).constData(),
                                 IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR)
                < 0) {
            ::close(w->fd_);
            w->fd_ = -1;
        }
        w->events_ = POLLIN;
    }
    if (w->fd_ < 0)
        return nullptr;
    return w;
}

MountTableWatch::~MountTableWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool MountTableWatch::consume(short revents)
{
    if (!inotify_)
        return revents & (POLLPRI | POLLERR);
    bool changed = false;
    alignas(inotify_event) char buf[4096];
    // Reads until nothing is left, even after a match, because remaining events would make poll()
    // report at once again. This relies on the descriptor being non-blocking: the last read fails
    // instead of waiting.
    for (;;) {
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t off = 0; off < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            off += ssize_t(sizeof(inotify_event) + ev->len);
            // Names are padded with zero bytes that ev->len includes; comparing as a C string
            // stops at the first one. Events for other files in the folder are read and ignored.
            if (ev->len && name_ == ev->name)
                changed = true;
        }
    }
    return changed;
}
