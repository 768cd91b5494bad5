// libFuzzer target for the package reader: bytes starting with "PK" are a
// whole ".quorlist"; any other bytes are its "playlist.json", packed by our
// writer beside two entries (a mutated document would otherwise almost
// always fail the archive's CRC first). Nothing may crash, leak or hang; the
// reader's refusal (PlaylistError) is the only expected way out.
#include "packages/Playlist.h"
#include "packages/ZipWriter.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// An in-memory file keeps each run off the disk; the link in /proc carries the
// name the reader sees.
int packageFd()
{
    static const int fd = [] {
        const int f = memfd_create("fuzz.quorlist", 0);
        if (f < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        return f;
    }();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = packageFd();
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
            std::abort();
    } else {
        ZipWriter w(path);
        w.addData(QStringLiteral("music/000001.mp3"), QByteArray("ID3 music"));
        w.addData(QStringLiteral("fx/01.wav"), QByteArray("RIFF effect"));
        w.addData(QStringLiteral("playlist.json"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        w.finish();
    }
    try {
        const PlaylistRef pl = Playlist::readPackage(path);
        // What the preview and the import read of every item must be sane.
        if (pl->items.isEmpty() || pl->name.isEmpty())
            std::abort();
        for (const PlaylistItemRef& it : pl->items) {
            if (it->file.contains(QLatin1Char('/')) || !(it->dur >= 0 && it->dur <= 86400) || !(it->inP >= 0)
                || (it->outP && !(*it->outP >= 0 && *it->outP <= 86400)) || it->warn < 5 || it->warn > 60)
                std::abort();
        }
    } catch (const PlaylistError&) {
    }
    return 0;
}
