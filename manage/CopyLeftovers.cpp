#include "manage/CopyLeftovers.h"

#include "library/Bg.h"
#include "library/MusicLibrary.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace copyLeftovers {

void removeAtStart(const MusicLibrary& library, const QDateTime& startedAt)
{
    // Only the paths are copied here (shared strings, no work per letter);
    // the names are taken from them on the pool.
    QStringList paths;
    paths.reserve(qsizetype(library.tracks().size()));
    for (const TrackRef& t : library.tracks())
        paths.append(t->filePath);
    const QString folder = library.copyFolder();
    const std::weak_ptr<LibraryStore> weakStore = library.store;
    bgPool().start([paths = std::move(paths), folder, startedAt, weakStore] {
        const LibraryStoreRef store = weakStore.lock();
        if (!store)
            return;
        // Names alone, in any letter case: a track reaching the folder by
        // another path (a moved data folder, a link) still keeps its file.
        QSet<QString> used;
        used.reserve(paths.size());
        for (const QString& p : paths)
            used.insert(p.mid(p.lastIndexOf(QLatin1Char('/')) + 1).toLower());
        removeRecorded(*store, folder, used, startedAt);
    });
}

QStringList removeRecorded(LibraryStore& store, const QString& folder, const QSet<QString>& usedNames,
                           const QDateTime& changedBefore)
{
    QStringList removed;
    const QString dir = QDir::cleanPath(folder);
    // O_NOFOLLOW: a "Nhac da chep" that is a link (to a music drive, say)
    // is not opened, and nothing is removed through it. Every look and
    // removal below goes through this descriptor, so the folder cannot be
    // swapped for a link in between.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int openError = dfd < 0 ? errno : 0;
    // In ns: a copy a run killed just before this start differs from one
    // begun after it by milliseconds, well within one second.
    const qint64 before = changedBefore.toMSecsSinceEpoch() * 1000000;
    // True: the record is done with (the file removed, gone, used, or not
    // this program's any more); false keeps it for a later start.
    auto settle = [&](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
        // Recorded in another folder (the data folder was moved since): no
        // file of this one.
        if (slash < 0 || clean.left(slash) != dir)
            return true;
        const QString name = clean.mid(slash + 1);
        if (usedNames.contains(name.toLower()))
            return true;
        if (dfd < 0)
            return openError == ENOENT;
        const QByteArray local = QFile::encodeName(name);
        struct stat st {};
        if (::fstatat(dfd, local.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;
        // Something other than the file this program wrote, or a file
        // written after the start: not a leftover, and never followed.
        // The status-change time: nothing sets it back, and every write or
        // rename moves it on.
        if (!S_ISREG(st.st_mode) || qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec >= before)
            return true;
        if (::unlinkat(dfd, local.constData(), 0) != 0)
            return errno == ENOENT;
        removed.append(name);
        return true;
    };
    QStringList settled;
    for (const QString& path : store.earlierCopies())
        if (settle(path))
            settled.append(path);
    if (dfd >= 0)
        ::close(dfd);
    store.dropEarlierCopies(settled);
    return removed;
}

} // namespace copyLeftovers
