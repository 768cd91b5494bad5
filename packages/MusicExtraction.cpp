#include "packages/PackageTexts.h"
#include "packages/Playlist.h"
#include "packages/ZipError.h"
#include "packages/ZipReader.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Creates the target, refusing one that exists in any form (a dangling link
// included), so no file is ever written over.
int createNew(const QString& path)
{
    // A NUL would cut the name short and create some other file.
    if (path.contains(QChar(0)))
        throw PlaylistError(packageTexts::cannotWriteFile());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST)
        throw PlaylistError(packageTexts::targetExists());
    if (fd < 0)
        throw PlaylistError(packageTexts::cannotWriteFile());
    return fd;
}

} // namespace

void Playlist::extractMusicEntries(const QString& package, const QList<ExtractJob>& jobs, const CopyStep& copy,
                                   const Progress& progress)
{
    ZipReader zip(package);
    const int n = int(jobs.size());
    for (int i = 0; i < n; ++i) {
        const ExtractJob& job = jobs[i];
        if (!zip.entries().contains(job.entry))
            throw PlaylistError(packageTexts::musicMissingInside());
        const int fd = createNew(job.target);
        QFile out;
        // Unbuffered: each piece goes to the file as it comes, memory stays flat.
        if (!out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            removeFileIfPresent(job.target);
            throw PlaylistError(packageTexts::cannotWriteFile());
        }
        try {
            copy(zip, job.entry, out);
            out.close();
            if (out.error() != QFileDevice::NoError)
                throwFileError(out);
        } catch (...) {
            // The reader finds a damaged entry only at its end: nothing half
            // written may stay behind looking like music.
            out.close();
            removeFileIfPresent(job.target);
            throw;
        }
        if (progress)
            progress(i + 1, n, packageTexts::copyingTrack(i + 1, n));
    }
}

void Playlist::extractMusic(const QString& package, const QList<ExtractJob>& jobs, const Progress& progress)
{
    extractMusicEntries(
        package, jobs, [](ZipReader& z, const QString& e, QFile& f) { z.extractEntry(e, f); }, progress);
}

void Playlist::extractMusicFiles(const QString& package, const QList<ExtractJob>& jobs)
{
    extractMusicEntries(
        package, jobs, [](ZipReader& z, const QString& e, QFile& f) { z.extractEntry(e, f); }, Progress());
}
