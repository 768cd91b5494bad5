#include "manage/CopyLeftovers.h"

#include "library/Bg.h"
#include "library/MusicLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    bgPool().start([paths = std::move(paths), folder, startedAt] {
        // Names alone, in any letter case: a track reaching the folder by
        // another path (a moved data folder, a link) still keeps its file.
        QSet<QString> used;
        used.reserve(paths.size());
        for (const QString& p : paths)
            used.insert(p.mid(p.lastIndexOf(QLatin1Char('/')) + 1).toLower());
        removeUnused(folder, used, startedAt);
    });
}

QStringList removeUnused(const QString& folder, const QSet<QString>& usedNames, const QDateTime& changedBefore)
{
    QStringList removed;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    // In ns: a copy a run killed just before this start differs from one
    // begun after it by milliseconds, well within one second.
    const qint64 before = changedBefore.toMSecsSinceEpoch() * 1000000;
    for (const QString& name : names) {
        if (usedNames.contains(name.toLower()))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st {};
        // The status-change time: nothing sets it back, and every write or
        // rename moves it on.
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec >= before)
            continue;
        if (::unlink(path.constData()) == 0)
            removed.append(name);
    }
    return removed;
}

} // namespace copyLeftovers
