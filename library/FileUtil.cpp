#include "library/FileUtil.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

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

} // namespace

bool writeAtomically(const QByteArray& bytes, const QString& target, int* error)
{
    const QByteArray dst = QFile::encodeName(target);
    const QByteArray tmp = dst + ".tmp";
    auto fail = [&](int code) {
        ::unlink(tmp.constData());
        if (error)
            *error = code;
        return false;
    };

    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno);
    // Without the fsync a power cut after the rename can leave the new name
    // pointing at an empty file: the rename reaches the disk before the data.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (!written) {
        retryClose(fd);
        return fail(writeError);
    }
    if (!retryClose(fd))
        return fail(errno);
    if (::rename(tmp.constData(), dst.constData()) != 0)
        return fail(errno);
    if (error)
        *error = 0;
    // The rename itself lives in the folder; sync it so that it survives too.
    const qsizetype slash = dst.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : dst.left(slash);
    const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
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
