// Keeping the library true to the disk without losing the operator's work:
// relinking, deleting with undo, missing files and videos still to convert.
#include "library/MusicLibrary.h"

#include "library/FfmpegLibraries.h"
#include "library/FileUtil.h"
#include "library/MusicLibraryTexts.h"
#include "library/TextUtil.h"
#include "library/VideoSound.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

Task<std::optional<QString>> MusicLibrary::relink(TrackRef t, QString path)
{
    const std::shared_ptr<MusicLibrary> self = shared_from_this();

    if (!QFileInfo::exists(path) || !isMediaPath(path))
        co_return musicLibraryTexts::relinkNotMusic();

    const std::pair<std::optional<QString>, std::optional<QString>> prep = co_await bg(&MusicLibrary::makePrep, path);
    const std::optional<QString>& hash = prep.first;
    const std::optional<QString>& title = prep.second;
    if (!hash)
        co_return musicLibraryTexts::relinkUnreadable();
    if (*hash == t->quickHash)
        co_return musicLibraryTexts::relinkSameFile();
    if (const TrackRef other = byHash_.value(*hash); other && other != t)
        co_return musicLibraryTexts::relinkAlreadyInLibrary(other->name);

    // The new file as it will be used: the path itself, or the sound of a
    // video in the copy folder.
    QString newPath = path;
    if (isVideoPath(path)) {
        const Extracted e = co_await bg(&MusicLibrary::extractOneVideoAudio, path, copyFolder_, store);
        if (e.code == kVideoWithoutSound)
            co_return musicLibraryTexts::relinkVideoWithoutSound();
        if (e.code == ENGINE_NO_FFMPEG)
            co_return musicLibraryTexts::relinkNeedsFfmpeg(true, ffmpegLibrariesLacking());
        if (e.code == kCopyRefused || e.code == kVideoDiskFull)
            co_return musicLibraryTexts::copyRefused(QStringLiteral("tiếng của video này"), copyFolder_,
                                                     {QString(), e.code == kVideoDiskFull ? ENOSPC : e.error});
        if (e.code != 0)
            co_return musicLibraryTexts::relinkVideoSoundFailed();
        newPath = e.path;
    }

    Analysis a = co_await bg(&MusicLibrary::analyzeFile, newPath, static_cast<const volatile int*>(nullptr));
    if (a.code == ENGINE_NO_FFMPEG)
        co_return musicLibraryTexts::relinkNeedsFfmpeg(false, ffmpegLibrariesLacking());
    if (a.code != 0)
        co_return musicLibraryTexts::relinkBroken();

    // An import that ran meanwhile may have brought the same music in: the
    // library keeps one track per quick hash.
    if (const TrackRef other = byHash_.value(*hash); other && other != t)
        co_return musicLibraryTexts::relinkAlreadyInLibrary(other->name);

    const CleanTitle ct = cleanTitle(lastComponent(path));
    const bool usableTag = ct.unnamed && title && !title->isEmpty();
    // Only the old hash's own entry goes: when two stored tracks share a hash,
    // the entry may belong to the other one.
    if (!t->quickHash.isEmpty() && byHash_.value(t->quickHash) == t)
        byHash_.remove(t->quickHash);
    byHash_.insert(*hash, t);

    t->quickHash = *hash;
    setFile(t, newPath, lastComponent(newPath));
    t->setName(usableTag ? *title : ct.title);
    t->junk = ct.unnamed && !usableTag;
    t->inP = 0;
    t->outP.reset();
    t->fadeIn = 0;
    t->fadeOut = 0;
    t->vol = 0;
    t->edited = false;
    t->autoTrim = false;
    t->analyzing = false;
    t->missing = false;
    t->unreadable = false;
    applyMeasurements(*t, a.result, std::move(a.wave));
    markDirty(t);
    if (onUpdated)
        onUpdated();
    co_return std::nullopt;
}

void MusicLibrary::removeFromMemory(const std::unordered_set<TrackRef>& set)
{
    std::erase_if(tracks_, [&set](const TrackRef& t) { return set.count(t) > 0; });
    for (const TrackRef& t : set)
        if (!t->quickHash.isEmpty() && byHash_.value(t->quickHash) == t)
            byHash_.remove(t->quickHash);
}

void MusicLibrary::detach(const std::vector<TrackRef>& list)
{
    const std::unordered_set<TrackRef> set(list.begin(), list.end());
    if (set.empty())
        return;
    removeFromMemory(set);
    if (onUpdated)
        onUpdated();
}

std::vector<TrackRef> MusicLibrary::restore(const std::vector<TrackRef>& list)
{
    std::vector<TrackRef> back;
    for (const TrackRef& t : list) {
        if (std::find(tracks_.begin(), tracks_.end(), t) != tracks_.end())
            continue;
        if (!t->quickHash.isEmpty() && byHash_.contains(t->quickHash))
            continue;
        tracks_.push_back(t);
        if (!t->quickHash.isEmpty())
            byHash_.insert(t->quickHash, t);
        back.push_back(t);
    }
    if (!back.empty() && onUpdated)
        onUpdated();
    return back;
}

bool MusicLibrary::isOwnCopy(const QString& path) const
{
    const QString& folder = copyFolder_;
    if (!isPathInside(path, folder))
        return false;
    // A link to a folder elsewhere would lead the deletion out of the copy
    // folder; a link file itself is removed as a link, its target stays.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realParent = QFileInfo(QDir::cleanPath(path)).absoluteDir().canonicalPath();
    if (realFolder.isEmpty() || realParent.isEmpty())
        return false;
    return realParent == realFolder || isPathInside(realParent, realFolder);
}

void MusicLibrary::purge(const std::vector<TrackRef>& list)
{
    const std::unordered_set<TrackRef> set(list.begin(), list.end());
    if (set.empty())
        return;
    removeFromMemory(set);

    QList<int64_t> ids;
    for (const TrackRef& t : set) {
        if (t->id != 0)
            ids.append(t->id);
        // A track something else still holds (a deck, the queue, the
        // history) may yet be drawn: its waveform is read before its row goes.
        // The list and the set are the two references of a track nobody holds.
        if (t->wave && t.use_count() > 2)
            t->wave->data();
    }
    store->deleteRows(ids);

    // Paths compare exactly: on Linux two spellings are two files.
    QSet<QString> remaining;
    for (const TrackRef& t : tracks_)
        remaining.insert(t->filePath);
    QStringList files;
    for (const TrackRef& t : list) {
        const QString& p = t->filePath;
        if (p.isEmpty() || remaining.contains(p) || files.contains(p) || !isOwnCopy(p))
            continue;
        files.append(p);
    }
    if (onUpdated)
        onUpdated();
    // Behind the rows' deletion on the write queue; of these only the
    // copies the store's owner made and still knows go.
    if (store)
        store->owned.remove(files);
}

Task<int> MusicLibrary::refreshMissing()
{
    const std::shared_ptr<MusicLibrary> self = shared_from_this();
    const std::vector<TrackRef> snapshot = tracks_;
    QStringList paths;
    paths.reserve(qsizetype(snapshot.size()));
    for (const TrackRef& t : snapshot)
        paths.append(t->filePath);
    const QSet<int> gone = co_await bg(&MusicLibrary::missingIndices, paths);
    int count = 0;
    for (size_t i = 0; i < snapshot.size(); ++i) {
        const bool missing = gone.contains(int(i));
        if (snapshot[i]->missing != missing)
            snapshot[i]->missing = missing;
        count += missing;
    }
    if (count > 0 && onUpdated)
        onUpdated();
    co_return count;
}

Task<void> MusicLibrary::convertPendingVideos()
{
    const std::shared_ptr<MusicLibrary> self = shared_from_this();
    std::vector<TrackRef> pending;
    for (const TrackRef& t : tracks_)
        if (isVideoPath(t->filePath) && QFileInfo::exists(t->filePath))
            pending.push_back(t);
    for (const TrackRef& t : pending) {
        const Extracted e = co_await bg(&MusicLibrary::extractOneVideoAudio, t->filePath, copyFolder_, store);
        if (e.code != 0)
            continue;
        setFile(t, e.path, lastComponent(e.path));
        markDirty(t);
    }
}
