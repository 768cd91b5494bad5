// Import: collecting and preparing files in the background, deciding on the
// main thread what is new, and the copy folder's file utilities.
#include "library/MusicLibrary.h"

#include "library/FileUtil.h"
#include "library/QuickHash.h"
#include "library/Seams.h"
#include "library/TextUtil.h"
#include "library/VideoSound.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// safeFileName may leave nothing (a name of dots); the file still needs one.
QString safeNameOr(const QString& text, const QString& fallback)
{
    const QString s = safeFileName(text);
    return s.isEmpty() ? fallback : s;
}

std::mutex reservedLock;
QSet<QString>& reservedNames()
{
    static QSet<QString> names;
    return names;
}

} // namespace

const QStringList& MusicLibrary::audioExtensions()
{
    static const QStringList list = {QStringLiteral(".mp3"),  QStringLiteral(".wav"), QStringLiteral(".flac"),
                                     QStringLiteral(".m4a"),  QStringLiteral(".aac"), QStringLiteral(".aif"),
                                     QStringLiteral(".aiff"), QStringLiteral(".caf")};
    return list;
}

const QStringList& MusicLibrary::videoExtensions()
{
    static const QStringList list = {QStringLiteral(".mp4"), QStringLiteral(".m4v"), QStringLiteral(".mov"),
                                     QStringLiteral(".3gp")};
    return list;
}

bool MusicLibrary::isVideoPath(const QString& path)
{
    return videoExtensions().contains(pathDotExtension(path));
}

bool MusicLibrary::isMediaPath(const QString& path)
{
    const QString ext = pathDotExtension(path);
    return !ext.isEmpty() && (audioExtensions().contains(ext) || videoExtensions().contains(ext));
}

MusicLibrary::Collected MusicLibrary::collectMediaFiles(const QStringList& paths)
{
    Collected out;
    for (const QString& given : paths) {
        atSeam(Seam::scan, given);
        const QFileInfo info(given);
        if (!info.exists())
            continue;
        if (info.isDir()) {
            if (!QDir(given).isReadable()) {
                ++out.skipped;
                continue;
            }
            // Without QDir::Hidden, hidden files and hidden folders are passed
            // over, as the operator does not see them either. Links are not
            // followed: a link is no regular file of the folder.
            QDirIterator it(given, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString p = it.next();
                if (!isMediaPath(p))
                    continue;
                const QFileInfo fi = it.fileInfo();
                if (fi.isSymLink() || !fi.isFile())
                    continue;
                out.paths.append(p);
            }
            continue;
        }
        if (isMediaPath(given))
            out.paths.append(given);
        else
            ++out.skipped;
    }
    return out;
}

MusicLibrary::Prep MusicLibrary::prepareFile(const QString& p)
{
    Prep prep;
    prep.path = p;
    // An empty file holds no sound: reported as unreadable, never a track.
    if (QFileInfo(p).size() == 0) {
        prep.error = true;
        return prep;
    }
    const CleanTitle ct = cleanTitle(lastComponent(p));
    std::optional<QString> title;
    if (ct.unnamed)
        title = readTitle(p);
    if (std::optional<QString> h = quickHash(p)) {
        prep.hash = *h;
        prep.title = title;
    } else {
        prep.error = true;
    }
    return prep;
}

MusicLibrary::Prepared MusicLibrary::prepareImport(const QStringList& paths)
{
    return prepareImportWithin(paths, kPrepareBound, &MusicLibrary::prepareFile);
}

namespace {

// The files prepared so far by one helper thread, from its first file on.
struct PrepareHelper {
    std::mutex lock;
    std::condition_variable ready;
    std::vector<MusicLibrary::Prep> done;
    bool abandoned = false;
};

} // namespace

MusicLibrary::Prepared MusicLibrary::prepareImportWithin(const QStringList& paths, std::chrono::milliseconds bound,
                                                         PrepareStep step)
{
    const Collected c = collectMediaFiles(paths);
    Prepared out;
    out.skipped = c.skipped;
    // Paths are compared exactly: on Linux two spellings are two files.
    QSet<QString> seen;
    QStringList files;
    for (const QString& p : c.paths) {
        if (seen.contains(p))
            continue;
        seen.insert(p);
        files.append(p);
    }

    // One helper works through the files ahead of this thread, which waits
    // for each at most `bound`. A helper stuck on a file is left behind and a
    // new one starts at the next file.
    qsizetype next = 0;
    while (next < files.size()) {
        auto helper = std::make_shared<PrepareHelper>();
        const qsizetype first = next;
        std::thread worker([helper, files, first, step] {
            for (qsizetype k = first; k < files.size(); ++k) {
                Prep prep = step(files[k]);
                std::lock_guard g(helper->lock);
                if (helper->abandoned)
                    return;
                helper->done.push_back(std::move(prep));
                helper->ready.notify_all();
            }
        });
        bool stuck = false;
        for (; next < files.size(); ++next) {
            std::unique_lock g(helper->lock);
            const size_t want = size_t(next - first) + 1;
            if (!helper->ready.wait_for(g, bound, [&] { return helper->done.size() >= want; })) {
                helper->abandoned = true;
                stuck = true;
                break;
            }
            out.preps.push_back(std::move(helper->done[want - 1]));
        }
        if (!stuck) {
            worker.join();
            break;
        }
        worker.detach();
        Prep failed;
        failed.path = files[next];
        failed.error = true;
        out.preps.push_back(std::move(failed));
        ++next;
    }
    return out;
}

std::optional<QString> MusicLibrary::quickHash(const QString& path)
{
    // Only regular files: opening a pipe that carries a music extension would
    // wait for a writer and hold the import up for ever.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return quickHashOf(f.handle());
}

std::optional<QString> MusicLibrary::readTitle(const QString& path)
{
    char buf[1024];
    std::memset(buf, 0, sizeof buf);
    if (engine_read_title_tag(QFile::encodeName(path).constData(), buf, int(sizeof buf)) < 1)
        return std::nullopt;
    buf[sizeof buf - 1] = 0;
    return QString::fromUtf8(buf, qsizetype(std::strlen(buf))).trimmed();
}

std::pair<std::optional<QString>, std::optional<QString>> MusicLibrary::makePrep(const QString& path)
{
    std::optional<QString> hash = quickHash(path);
    std::optional<QString> title;
    if (cleanTitle(lastComponent(path)).unnamed)
        title = readTitle(path);
    return {hash, title};
}

namespace {

// A copy refused because the library could not record it, on a disk that
// is full: said as the full disk it is, as a copy that did not fit is.
bool recordRefusedForAFullDisk(OwnedFiles::Refusal refusal, LibraryStore& store, const QString& folder)
{
    if (refusal != OwnedFiles::Refusal::notRecorded)
        return false;
    if (store.trouble() == LibraryStore::Trouble::diskFull)
        return true;
    const std::optional<uint64_t> free = freeBytesAt(folder);
    return free && *free < (uint64_t(1) << 20);
}

} // namespace

namespace {

bool pathTaken(const QString& p)
{
    const QFileInfo fi(p);
    return fi.exists() || fi.isSymLink() || reservedNames().contains(p);
}

// name, then "name (2)", "name (3)"... in dir: the first that taken refuses,
// reserved. The caller holds reservedLock.
template <class Taken>
QString reserveFirstFree(const QDir& dir, const QString& name, Taken taken)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    QString fileName = name;
    for (int n = 2; taken(fileName, dir.filePath(fileName)); ++n)
        fileName = stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + ext;
    const QString path = dir.filePath(fileName);
    reservedNames().insert(path);
    return path;
}

} // namespace

QString MusicLibrary::uniqueDestinationPath(const QString& folder, const QString& name)
{
    std::lock_guard lock(reservedLock);
    return reserveFirstFree(QDir(folder), name, [](const QString&, const QString& p) { return pathTaken(p); });
}

QStringList MusicLibrary::uniqueDestinationPaths(const QString& folder, const QStringList& names)
{
    const QDir dir(folder);
    // Listed under the lock: a job of this process writes only a name it
    // reserved and gives the name back once written, so no file of ours
    // comes between the listing and the reservations.
    std::lock_guard lock(reservedLock);
    const QStringList present =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); // broken links too
    const QSet<QString> exact(present.cbegin(), present.cend());
    QSet<QString> folded;
    for (const QString& p : present)
        folded.insert(p.toCaseFolded());
    // A name the listing has in another case may be the same file on a disk
    // that ignores case: that one is asked of the disk.
    auto taken = [&](const QString& fileName, const QString& path) {
        if (exact.contains(fileName) || reservedNames().contains(path))
            return true;
        if (fileName.contains(QLatin1Char('/')) || folded.contains(fileName.toCaseFolded()))
            return pathTaken(path);
        return false;
    };
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names)
        paths.append(reserveFirstFree(dir, name, taken));
    return paths;
}

void MusicLibrary::releaseDestination(const QString& path)
{
    std::lock_guard lock(reservedLock);
    reservedNames().remove(path);
}

OwnedFiles::NameAt MusicLibrary::freeNames(const QString& folder, const QString& name)
{
    const OwnedFiles::NameAt numbered = OwnedFiles::numbered(name);
    const QDir dir(folder);
    // A name a package import has planned and not yet made is skipped too.
    return [numbered, dir](int attempt) {
        for (;; ++attempt) {
            const QString n = numbered(attempt);
            std::lock_guard lock(reservedLock);
            if (!reservedNames().contains(dir.filePath(n)))
                return n;
        }
    };
}

MusicLibrary::Extracted MusicLibrary::extractOneVideoAudio(const QString& videoPath, const QString& copyFolder,
                                                           const LibraryStoreRef& store)
{
    const QString last = lastComponent(videoPath);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? last : last.left(dot);
    Extracted e;
    if (!store) {
        e.code = kNotRecorded;
        return e;
    }
    // The disk's refusal is said as the disk's, never as a video that
    // cannot be read.
    const auto refused = [&](OwnedFiles::Refusal refusal, int error) {
        e.error = error;
        return error == ENOSPC || error == EDQUOT || recordRefusedForAFullDisk(refusal, *store, copyFolder)
            ? kVideoDiskFull
            : refusal == OwnedFiles::Refusal::notRecorded ? kNotRecorded
                                                          : kCopyRefused;
    };
    OwnedFiles::Made made = store->owned.make(copyFolder);
    if (!made.file.isOpen()) {
        e.code = refused(made.refusal, made.error);
        return e;
    }
    e.code = extractAudioFromVideo(videoPath, made.file.fd(), &e.error);
    if (e.code == kVideoDiskRefused)
        e.code = kCopyRefused;
    if (e.code != 0)
        return e;
    const OwnedFile::Named named =
        made.file.name(freeNames(copyFolder, safeNameOr(stem, QStringLiteral("am thanh")) + QStringLiteral(".m4a")));
    e.path = named.path;
    if (named.path.isEmpty())
        e.code = refused(named.refusal, named.error);
    return e;
}

std::vector<std::pair<TrackRef, MusicLibrary::Extracted>> MusicLibrary::extractAudioOfVideos(
    const std::vector<TrackRef>& tracks, const QString& copyFolder, const LibraryStoreRef& store)
{
    std::vector<std::pair<TrackRef, Extracted>> failures;
    for (const TrackRef& t : tracks) {
        const Extracted e = extractOneVideoAudio(t->filePath, copyFolder, store);
        if (e.code == 0) {
            t->filePath = e.path;
            t->fileName = lastComponent(e.path);
        } else {
            failures.emplace_back(t, e);
        }
    }
    return failures;
}

MusicLibrary::CopyOutcome MusicLibrary::copyIntoLibrary(const std::vector<TrackRef>& tracks, const QString& folder,
                                                        const LibraryStoreRef& store)
{
    CopyOutcome outcome;
    for (const TrackRef& t : tracks) {
        // Exact comparison: the copy folder's path has one spelling on Linux.
        if (!t->filePath.isEmpty() && isPathInside(t->filePath, folder))
            continue;
        atSeam(Seam::copy, t->filePath);
        // Each copy is written without a name and named once whole: a run
        // killed midway leaves no part of a song at any name.
        OwnedFiles::Made made;
        if (store)
            made = store->owned.make(folder);
        else
            made.refusal = OwnedFiles::Refusal::notRecorded;
        OwnedFiles::Refusal refusal = made.refusal;
        CopyRefused why{t->fileName, made.error, false};
        if (made.file.isOpen()) {
            if (const std::optional<CopyRefused> fault = copyFileInto(t->filePath, made.file.fd())) {
                refusal = OwnedFiles::Refusal::cannotMake;
                why.error = fault->error;
                why.reading = fault->reading;
            } else {
                const OwnedFile::Named named =
                    made.file.name(freeNames(folder, safeNameOr(t->fileName, QStringLiteral("nhac"))));
                if (!named.path.isEmpty()) {
                    t->filePath = named.path;
                    continue;
                }
                refusal = named.refusal;
                why.error = named.error;
            }
            made.file.discard();
        }
        if (store && recordRefusedForAFullDisk(refusal, *store, folder)) {
            ++outcome.full;
            continue;
        }
        if (refusal == OwnedFiles::Refusal::notRecorded) {
            outcome.notRecorded.append(t->fileName);
            continue;
        }
        // The failed copy is gone again; what is left tells whether it
        // could ever have fitted (a disk that refuses writes for another
        // cause says so itself; one that tells no size is no full disk).
        const bool otherCause =
            why.reading || why.error == EROFS || why.error == EACCES || why.error == EPERM || why.error == EIO;
        const std::optional<uint64_t> free = otherCause ? std::nullopt : freeBytesAt(folder);
        if (why.error == ENOSPC || why.error == EDQUOT
            || (free && *free < uint64_t(QFileInfo(t->filePath).size()) + (1u << 20)))
            ++outcome.full;
        else
            outcome.refused.append(why);
    }
    return outcome;
}

Task<MusicLibrary::ImportResult> MusicLibrary::importFiles(QStringList paths, bool copy,
                                                           std::optional<QString> watchRoot, NameFor nameFor,
                                                           TagsFor tagsFor)
{
    // The operation outlives any single event; the library must too.
    const std::shared_ptr<MusicLibrary> self = shared_from_this();

    Prepared prepared = co_await bg(&MusicLibrary::prepareImport, paths);
    ImportResult res;
    res.failed = prepared.skipped;
    QSet<QString> seen;
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // The path each new track was collected at, to tell the files this import
    // made (copies, sound of videos) from the operator's own.
    QHash<const Track*, QString> collectedAt;
    std::vector<TrackRef> added;

    for (const Prep& p : prepared.preps) {
        if (p.error) {
            ++res.failed;
            continue;
        }
        if (const TrackRef t = byHash_.value(p.hash)) {
            ++res.existing;
            if (!t->missing && QFileInfo::exists(t->filePath))
                continue;
            // Found again: it keeps its name, settings and measurements.
            if (isVideoPath(p.path)) {
                const Extracted e = co_await bg(&MusicLibrary::extractOneVideoAudio, p.path, copyFolder_, store);
                if (e.code == 0) {
                    setFile(t, e.path, lastComponent(e.path));
                    t->missing = false;
                    markDirty(t);
                } else if (e.code == kCopyRefused) {
                    res.soundRefused.append({lastComponent(p.path), e.error, false});
                }
            } else {
                setFile(t, p.path);
                t->missing = false;
                markDirty(t);
            }
            continue;
        }
        if (seen.contains(p.hash)) {
            ++res.existing;
            continue;
        }
        seen.insert(p.hash);

        const QString fileName = lastComponent(p.path);
        const CleanTitle ct = cleanTitle(fileName);
        const bool usableTag = ct.unnamed && p.title && !p.title->isEmpty();
        const QString chosen = usableTag ? *p.title : ct.title;
        const bool junkCandidate = ct.unnamed && !usableTag;
        QString display = chosen;
        if (nameFor)
            if (std::optional<QString> n = nameFor(p.path))
                display = *n;

        TrackRef t = Track::make();
        t->filePath = p.path;
        t->fileName = fileName;
        t->setName(display);
        if (tagsFor)
            if (std::optional<QStringList> tags = tagsFor(p.path))
                t->tags = *tags;
        t->junk = junkCandidate && display == ct.title;
        t->imported = now;
        t->quickHash = p.hash;
        t->watchRoot = watchRoot;
        t->analyzing = true;
        collectedAt.insert(t.get(), p.path);
        added.push_back(t);
    }

    std::vector<TrackRef> videos;
    for (const TrackRef& t : added)
        if (isVideoPath(t->filePath))
            videos.push_back(t);
    if (!videos.empty()) {
        const std::vector<std::pair<TrackRef, Extracted>> failures =
            co_await bg(&MusicLibrary::extractAudioOfVideos, videos, copyFolder_, store);
        for (const auto& [t, e] : failures) {
            std::erase(added, t);
            const int32_t code = e.code;
            if (code == kVideoWithoutSound)
                res.noAudio.append(t->fileName);
            else if (code == kVideoDiskFull)
                ++res.diskFull;
            else if (code == ENGINE_NO_FFMPEG)
                ++res.videosNeedingFfmpeg;
            else if (code == kNotRecorded)
                res.soundNotTaken.append(t->fileName);
            else if (code == kCopyRefused)
                res.soundRefused.append({t->fileName, e.error, false});
            else
                ++res.failed;
        }
    }

    if (copy && !added.empty()) {
        const CopyOutcome copied = co_await bg(&MusicLibrary::copyIntoLibrary, added, copyFolder_, store);
        res.copiesFull = copied.full;
        res.notCopied = copied.notRecorded;
        res.copiesRefused = copied.refused;
    }

    if (added.empty())
        co_return res;

    const LibraryStoreRef st = store;
    co_await bg(&LibraryStore::insert, st, added);

    // Another import may have appended the same music while this one was in
    // the background: the library keeps one track per quick hash, so the later
    // one is dropped again, with its row and the files this import made for it.
    QList<int64_t> dropRows;
    QStringList dropFiles;
    for (const TrackRef& t : added) {
        if (byHash_.contains(t->quickHash)) {
            ++res.existing;
            if (t->id != 0)
                dropRows.append(t->id);
            if (t->filePath != collectedAt.value(t.get()) && isOwnCopy(t->filePath))
                dropFiles.append(t->filePath);
            continue;
        }
        tracks_.push_back(t);
        byHash_.insert(t->quickHash, t);
        queueForAnalysis(t);
        res.added.push_back(t);
    }
    // The copies go once the rows that named them are deleted (queued first).
    if (!dropRows.isEmpty())
        store->deleteRows(dropRows);
    store->owned.remove(dropFiles);
    if (!res.added.empty() && onUpdated)
        onUpdated();
    co_return res;
}
