#include "library/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <utility>

namespace {

// Set by tests only, before the files they watch are made.
std::atomic<NameDraw> gNameDraw{nullptr};

constexpr uint64_t kLetterBits = 0xFFFFFFFFFFFFull;

// The temporaries of writes beside a target are named so that no person
// would give a file that name: after the target's name come this marker and
// exactly kBesideLetters lower-case hex digits of randomness. Only a name of
// that shape is taken for the program's own when a killed write left it; a
// file the operator named "tuy_chinh.json.1.tmp" or "tuy_chinh.json.cafe.tmp"
// is theirs.
constexpr QLatin1String kBesideMarker("quorla-");
constexpr qsizetype kBesideLetters = 32; // 128 bits
QString besideSuffix()
{
    return QStringLiteral(".tmp");
}

uint64_t drawNumber()
{
    const NameDraw draw = gNameDraw.load(std::memory_order_relaxed);
    return draw ? draw() : QRandomGenerator::global()->generate64();
}

// The letters of a new file's name, 48 bits in hex.
QString drawLetters()
{
    return QString::number(drawNumber() & kLetterBits, 16);
}

// kBesideLetters of them, zero-padded. A test's draw gives the lower half and
// the upper stays zero, so that the test can name the very file to come.
QString drawBesideLetters()
{
    const uint64_t high = gNameDraw.load(std::memory_order_relaxed) ? 0 : drawNumber();
    const uint64_t low = drawNumber();
    return QStringLiteral("%1%2").arg(high, 16, 16, QLatin1Char('0')).arg(low, 16, 16, QLatin1Char('0'));
}

// Whether the name is one besideTarget gives with this prefix (the target's
// name and a dot).
bool isBesideName(const QString& name, const QString& prefix)
{
    const QString start = prefix + kBesideMarker;
    const QString suffix = besideSuffix();
    if (name.size() != start.size() + kBesideLetters + suffix.size() || !name.startsWith(start)
        || !name.endsWith(suffix))
        return false;
    for (const QChar c : QStringView(name).mid(start.size(), kBesideLetters))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool retryClose(int fd)
{
    // Linux releases the descriptor even when close reports EINTR.
    return ::close(fd) == 0 || errno == EINTR;
}

// The folder's own entry must reach the disk for a rename in it to survive a
// power cut. O_DIRECTORY: whatever stands at the folder's name, nothing else
// is opened.
void syncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace

namespace {

// Creates the file at exactly that name, or fails (EEXIST when anything lies
// there).
int createExactly(const QString& name)
{
    const int fd = ::open(QFile::encodeName(name).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    // Writes to the file are plain blocking ones again.
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int createDrawn(const QString& folder, const QString& prefix, QString (*letters)(), const QString& suffix,
                QString* path)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = base + prefix + letters() + suffix;
        const int fd = createExactly(name);
        if (fd >= 0) {
            if (path)
                *path = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

QString besidePrefix(const QFileInfo& target)
{
    return target.fileName() + QLatin1Char('.') + kBesideMarker;
}

} // namespace

int createNewFile(const QString& folder, const QString& prefix, const QString& suffix, QString* path)
{
    return createDrawn(folder, prefix, drawLetters, suffix, path);
}

void setNameDrawForTests(NameDraw draw)
{
    gNameDraw.store(draw);
}

bool renameToFreeName(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from), dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a link fails on an
    // existing name just as well.
    if (::link(src.constData(), dst.constData()) != 0)
        return false;
    ::unlink(src.constData());
    return true;
}

NewFile::NewFile(const QString& folder, const QString& prefix, const QString& suffix)
{
    fd_ = createNewFile(folder, prefix, suffix, &path_);
    if (fd_ < 0)
        error_ = errno;
}

NewFile NewFile::besideTarget(const QString& target)
{
    const QFileInfo info(target);
    NewFile file;
    file.fd_ = createDrawn(info.absolutePath(), besidePrefix(info), drawBesideLetters, besideSuffix(), &file.path_);
    if (file.fd_ < 0)
        file.error_ = errno;
    return file;
}

QString NewFile::besideName(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QLatin1Char('/') + besidePrefix(info) + drawBesideLetters() + besideSuffix();
}

NewFile NewFile::atName(const QString& path)
{
    NewFile file;
    file.fd_ = createExactly(path);
    if (file.fd_ < 0)
        file.error_ = errno;
    else
        file.path_ = path;
    return file;
}

NewFile::NewFile(NewFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, QString())), error_(other.error_),
      gone_(std::exchange(other.gone_, nullptr))
{
}

NewFile::~NewFile()
{
    if (fd_ >= 0)
        retryClose(fd_);
    removeFile();
    if (gone_)
        gone_(path_.isEmpty());
}

void NewFile::removeFile()
{
    if (!path_.isEmpty() && (::unlink(QFile::encodeName(path_).constData()) == 0 || errno == ENOENT))
        path_.clear();
}

bool NewFile::failed(int code)
{
    if (fd_ >= 0)
        retryClose(fd_);
    fd_ = -1;
    // A file that could not be removed keeps its path: the destruction tries
    // once more and tells whoever waits for it.
    removeFile();
    error_ = code;
    return false;
}

bool NewFile::flushAndClose()
{
    if (fd_ < 0)
        return failed(error_ ? error_ : EBADF);
    // Without the fsync a power cut after the rename can leave the new name
    // pointing at an empty file: the rename reaches the disk before the data.
    if (::fsync(fd_) != 0)
        return failed(errno);
    const int fd = std::exchange(fd_, -1);
    if (!retryClose(fd))
        return failed(errno);
    return true;
}

bool NewFile::replace(const QString& target)
{
    if (!flushAndClose())
        return false;
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0)
        return failed(errno);
    path_.clear();
    error_ = 0;
    syncFolderOf(target);
    return true;
}

bool NewFile::placeNew(const QString& target)
{
    if (!flushAndClose())
        return false;
    if (!renameToFreeName(path_, target))
        return failed(errno);
    path_.clear();
    error_ = 0;
    syncFolderOf(target);
    return true;
}

bool writeAtomically(const QByteArray& bytes, const QString& target, int* error)
{
    NewFile file = NewFile::besideTarget(target);
    int code = file.error();
    bool ok = false;
    if (file.isOpen()) {
        if (writeAll(file.fd(), bytes)) {
            ok = file.replace(target);
            code = file.error();
        } else {
            code = errno; // the file goes with the object
        }
    }
    if (error)
        *error = ok ? 0 : code;
    return ok;
}

QStringList leftoversBeside(const QString& target, const std::optional<QDateTime>& changedBefore)
{
    const QFileInfo info(target);
    const QString prefix = info.fileName() + QLatin1Char('.');
    const QDir dir(info.absolutePath());
    // In ns, as the file system stamps its files.
    const qint64 before = changedBefore ? changedBefore->toMSecsSinceEpoch() * 1000000 : 0;
    QStringList found;
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!isBesideName(name, prefix))
            continue;
        const QString path = dir.filePath(name);
        struct stat st {};
        // The status-change time: nothing sets it back, and every write or
        // rename moves it on.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (changedBefore && qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec >= before)
            continue;
        found.append(path);
    }
    return found;
}

QStringList removeLeftoversBeside(const QString& target, const QDateTime& changedBefore)
{
    QStringList removed;
    for (const QString& path : leftoversBeside(target, changedBefore))
        if (::unlink(QFile::encodeName(path).constData()) == 0)
            removed.append(path);
    return removed;
}

int64_t birthTimeNs(int dirFd, const char* name)
{
    struct statx sx {};
    const int flags = AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(dirFd, name, flags, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return 0;
    return int64_t(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

std::optional<uint64_t> freeBytesAt(const QString& folder)
{
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(folder).constData(), &s) != 0 || s.f_blocks == 0)
        return std::nullopt;
    return uint64_t(s.f_bavail) * uint64_t(s.f_frsize);
}

static QString standardise(const QString& path)
{
    QString p = path;
    if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/")))
        p = QDir::homePath() + p.mid(1);
    return QDir::cleanPath(p);
}

bool isPathInside(const std::optional<QString>& path, const QString& root)
{
    if (!path || path->isEmpty())
        return false;
    const QString p = standardise(*path);
    return p.startsWith(standardise(root) + QLatin1Char('/'));
}
