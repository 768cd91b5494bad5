#include "packages/PackageTexts.h"
#include "packages/Playlist.h"
#include "packages/ZipError.h"
#include "packages/ZipReader.h"

#include "library/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace {

uint64_t addCapped(uint64_t a, uint64_t b)
{
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The volume a folder is on, and a folder of it that exists to be asked for
// its room: a folder not made yet will be made inside its parent. None when
// no folder on the way can be looked at.
std::optional<std::pair<dev_t, QString>> volumeOf(const QString& folder)
{
    QString at = QDir::cleanPath(folder);
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) == 0)
            return std::make_pair(st.st_dev, at);
        const int error = errno;
        const QString up = QFileInfo(at).path();
        if (error != ENOENT || up == at)
            return std::nullopt;
        at = up;
    }
}

// Refuses the run before anything is written when the entries, at the sizes
// the archive declares, would not leave the margin free on a target's volume.
// A small archive can declare gigabytes (zeros deflate 1000 to 1). What the
// same import writes next counts too, on the volume it goes to: the music
// and the pads of a package go to one disk, and a check of each alone let
// the songs fill the room the pads then did not find.
void checkRoom(const ZipReader& zip, const QList<ExtractJob>& jobs, const QList<ExtractJob>& thenWritten)
{
    struct Need {
        QString folder; // one that exists on the volume
        uint64_t bytes = 0;
    };
    std::map<dev_t, Need> byVolume;
    QHash<QString, std::optional<std::pair<dev_t, QString>>> volumes; // by target folder
    for (const QList<ExtractJob>* list : {&jobs, &thenWritten}) {
        for (const ExtractJob& job : *list) {
            const auto e = zip.entries().constFind(job.entry);
            if (e == zip.entries().constEnd())
                continue; // the copy itself reports it
            const QString folder = QFileInfo(job.target).absolutePath();
            auto volume = volumes.constFind(folder);
            if (volume == volumes.constEnd())
                volume = volumes.insert(folder, volumeOf(folder));
            if (!*volume)
                continue;
            Need& need = byVolume[(*volume)->first];
            need.folder = (*volume)->second;
            need.bytes = addCapped(need.bytes, e->size);
        }
    }
    for (const auto& [device, need] : byVolume) {
        const std::optional<uint64_t> free = freeBytesAt(need.folder);
        if (free && addCapped(need.bytes, Playlist::kCopyMargin) > *free)
            throw NoRoomError(packageTexts::noRoomToCopy(need.bytes, *free));
    }
}

// Refuses the run before anything is written when an entry, or all of them
// together, would unpack to far more than music compresses to: a 2 MB package
// of zeros declaring 2 GiB would otherwise write a 2 GiB "song" of filler, and
// one of forty entries just under the limit each would write 2.4 GB of them
// before any copy could be found to be no song.
void checkUnpackRatio(const ZipReader& zip, const QList<ExtractJob>& jobs)
{
    auto blownUp = [](uint64_t size, uint64_t packed) {
        return size > Playlist::kMaxPackedBlowUp
            && packed < std::numeric_limits<uint64_t>::max() / Playlist::kMaxUnpackRatio
            && size > packed * Playlist::kMaxUnpackRatio;
    };
    uint64_t total = 0;
    int counted = 0;
    for (const ExtractJob& job : jobs) {
        const auto e = zip.entries().constFind(job.entry);
        if (e == zip.entries().constEnd())
            continue;
        if (blownUp(e->size, e->compSize))
            throw NotMusicError(packageTexts::notMusicInside(e->size, e->compSize));
        total = addCapped(total, e->size);
        ++counted;
    }
    // Against the archive's own size: entries may share their packed data.
    if (blownUp(total, zip.archiveSize()))
        throw NotMusicError(packageTexts::notMusicInside(total, zip.archiveSize(), counted));
}

// A file failure that is the volume being full: less room is left than the
// rest of the entry needs (and hardly any at all: a failed read of the package
// on a nearly full disk is still a read failure).
bool volumeFull(const QString& target, uint64_t entrySize, qint64 written)
{
    const std::optional<uint64_t> free = freeBytesAt(QFileInfo(target).absolutePath());
    const uint64_t left = written >= 0 && uint64_t(written) < entrySize ? entrySize - uint64_t(written) : 0;
    return free && *free < std::clamp<uint64_t>(left, 1, 1000000);
}

// The copy's own file: keeps the errno of the first write the disk refused,
// which QFile gives only as text.
class CopyOut : public QFile {
public:
    int writeError = 0;

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        errno = 0;
        const qint64 n = QFile::writeData(data, len);
        if (n < len && writeError == 0)
            writeError = errno ? errno : EIO;
        return n;
    }
};

} // namespace

void Playlist::extractMusicEntries(const QString& package, const QList<ExtractJob>& jobs, OwnedFiles& owner,
                                   QStringList* made, const CopyStep& copy, const Progress& progress,
                                   const QList<ExtractJob>& thenWritten)
{
    ZipReader zip(package);
    checkRoom(zip, jobs, thenWritten);
    checkUnpackRatio(zip, jobs);
    const int n = int(jobs.size());
    for (int i = 0; i < n; ++i) {
        const ExtractJob& job = jobs[i];
        if (!zip.entries().contains(job.entry))
            throw PlaylistError(packageTexts::musicMissingInside());
        const QFileInfo target(job.target);
        const auto refused = [&](int error, const QString& text = packageTexts::cannotWriteFile()) {
            return DiskRefusedError(text, target.absolutePath(), CopyRefused{target.fileName(), error, false});
        };
        OwnedFiles::Made file = owner.make(target.absolutePath());
        if (file.refusal == OwnedFiles::Refusal::notRecorded) {
            made->append(QString());
            if (progress)
                progress(i + 1, n, packageTexts::copyingTrack(i + 1, n));
            continue;
        }
        if (!file.file.isOpen())
            throw refused(file.error);
        CopyOut out;
        // Unbuffered: each piece goes to the file as it comes, memory stays flat.
        if (!out.open(file.file.fd(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
            throw refused(EBADF);
        try {
            copy(zip, job.entry, out);
            out.close();
            if (out.error() != QFileDevice::NoError)
                throwFileError(out);
        } catch (const ZipFileError&) {
            const qint64 written = out.size();
            out.close();
            // Asked while the half copy still holds its room; then nothing
            // half written may stay behind looking like music.
            const bool full = volumeFull(job.target, zip.entries().value(job.entry).size, written);
            file.file.discard();
            if (full)
                throw NoRoomError(packageTexts::diskFilledWhileCopying());
            // The target's disk refused a write: not the package's fault.
            if (out.writeError != 0)
                throw refused(out.writeError);
            throw;
        }
        // Any other failure (the reader finds a damaged entry only at its
        // end) leaves with the unnamed file, which goes with it.
        const OwnedFile::Named named = file.file.name(job.names ? job.names : OwnedFiles::numbered(target.fileName()));
        if (named.path.isEmpty() && named.refusal == OwnedFiles::Refusal::noName)
            throw refused(0, packageTexts::targetExists());
        if (named.path.isEmpty() && named.refusal != OwnedFiles::Refusal::notRecorded)
            throw refused(named.error);
        made->append(named.path);
        if (progress)
            progress(i + 1, n, packageTexts::copyingTrack(i + 1, n));
    }
}

void Playlist::extractMusic(const QString& package, const QList<ExtractJob>& jobs, OwnedFiles& owner,
                            QStringList* made, const Progress& progress, const QList<ExtractJob>& thenWritten)
{
    extractMusicEntries(
        package, jobs, owner, made, [](ZipReader& z, const QString& e, QFile& f) { z.extractEntry(e, f); }, progress,
        thenWritten);
}

void Playlist::extractMusicFiles(const QString& package, const QList<ExtractJob>& jobs, OwnedFiles& owner,
                                 QStringList* made)
{
    extractMusicEntries(
        package, jobs, owner, made, [](ZipReader& z, const QString& e, QFile& f) { z.extractEntry(e, f); },
        Progress());
}
