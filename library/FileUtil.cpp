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
#include <unistd.h>

#include <utility>

namespace {

// Set by tests only, before the files they watch are made.
std::atomic<NameDraw> gNameDraw{nullptr};

constexpr uint64_t kLetterBits = 0xFFFFFFFFFFFFull;
constexpr qsizetype kMostLetters = 12; // 48 bits in hex
QString besideSuffix()
{
    return QStringLiteral(".tmp");
}

QString drawLetters()
{
    const NameDraw draw = gNameDraw.load(std::memory_order_relaxed);
    const uint64_t n = draw ? draw() : QRandomGenerator::global()->generate64();
    return QString::number(n & kLetterBits, 16);
}

// Whether the name is one createNewFile may have given with these parts.
bool isDrawnName(const QString& name, const QString& prefix, const QString& suffix)
{
    if (!name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    const qsizetype letters = name.size() - prefix.size() - suffix.size();
    if (letters < 1 || letters > kMostLetters)
        return false;
    for (const QChar c : QStringView(name).mid(prefix.size(), letters))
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

int createNewFile(const QString& folder, const QString& prefix, const QString& suffix, QString* path)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = base + prefix + drawLetters() + suffix;
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Writes to the file are plain blocking ones again.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

int createFileAt(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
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
    return NewFile(info.absolutePath(), info.fileName() + QLatin1Char('.'), besideSuffix());
}

NewFile::NewFile(NewFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, QString())), error_(other.error_)
{
}

NewFile::~NewFile()
{
    if (fd_ >= 0)
        retryClose(fd_);
    if (!path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
}

bool NewFile::failed(int code)
{
    if (fd_ >= 0)
        retryClose(fd_);
    fd_ = -1;
    if (!path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
    path_.clear();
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
    const QString suffix = besideSuffix();
    QStringList found;
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!isDrawnName(name, prefix, suffix))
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
