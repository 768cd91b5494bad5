/*
 * Copies a source file into the caller's open descriptor through a 1 MiB buffer, stopping at the
 * first error on either side. Only the source is closed here; after a failure fd stays open with
 * whatever was already written.
 */
#include "library/CopyRefused.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

std::optional<CopyRefused> copyFileInto(const QString& source, int fd)
{
    // An errno of 0 has another meaning in CopyRefused, so EIO replaces it.
    const auto failed = [](bool reading) { return CopyRefused{QString(), errno ? errno : EIO, reading}; };
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return failed(true);
    std::optional<CopyRefused> fault;
    std::vector<char> buffer(size_t(1) << 20);
    while (!fault) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                fault = failed(true);
            break;
        }
        // One write may take only part: with 1000 bytes read and 600 written, the next pass writes
        // the remaining 400.
        for (ssize_t done = 0; done < n && !fault;) {
            errno = 0;
            const ssize_t w = ::write(fd, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of nothing is a full disk that says no more.
            if (w <= 0)
                fault = w == 0 ? CopyRefused{QString(), ENOSPC, false} : failed(false);
            else
                done += w;
        }
    }
    ::close(in);
    return fault;
}
