// libFuzzer target for the ZIP reader: any bytes as an archive, then every
// listed entry read whole and streamed. Nothing may crash, leak or hang; the
// reader's own errors are the expected way out.
#include "packages/ZipError.h"
#include "packages/ZipReader.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The reader opens archives by path; an in-memory file keeps each run off the
// disk and lets the reader open it as often as it likes.
QString archivePath()
{
    static const QString path = [] {
        const int fd = memfd_create("zip_reader_fuzz", 0);
        if (fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        return QStringLiteral("/proc/self/fd/%1").arg(fd);
    }();
    return path;
}

int archiveFd()
{
    return archivePath().section(QLatin1Char('/'), -1).toInt();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = archivePath();
    const int fd = archiveFd();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        std::abort();

    try {
        ZipReader reader(path);
        int n = 0;
        for (const ZipReader::Entry& e : reader.entries()) {
            if (++n > 32)
                break;
            try {
                reader.readEntry(e.name, 1 << 20);
            } catch (const std::exception&) {
            }
            try {
                uint64_t total = 0;
                reader.streamEntry(e.name, [&](QByteArrayView piece) { total += uint64_t(piece.size()); });
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
