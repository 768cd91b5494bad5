// The playlist import, step by step: what it will change, the package's
// music copied out, the library's imports, every item to its track, the
// package's effect board and the list's group; then the report, with the
// undo kept.
#include "manage/ImportRun.h"
#include "manage/PackageIoTexts.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace {

QString importNameForPath(const QString& path, const QHash<QString, QString>& names)
{
    const auto it = names.constFind(path);
    return it != names.constEnd() ? *it : QFileInfo(path).completeBaseName();
}

// The first track, in library order, of each lower-cased file path.
QHash<QString, TrackRef> tracksByLowerPath(const std::vector<TrackRef>& tracks)
{
    QHash<QString, TrackRef> index;
    index.reserve(qsizetype(tracks.size()));
    for (auto t = tracks.crbegin(); t != tracks.crend(); ++t) // an earlier track overwrites a later one
        index.insert((*t)->filePath.toLower(), *t);
    return index;
}

void nextTurn()
{
}

struct CopiedLookup {
    std::vector<char> there;       // by item: its track's file is on the disk (copied items only)
    std::vector<qsizetype> atPath; // by item: the first library position whose lower-cased path is the copy's; -1
};

// Background. planned and files are by item: the copy's path for an item
// whose music is copied, and the file of the track it found, unless that
// track is marked missing. paths: every track's file, in library order.
CopiedLookup lookUpCopies(const std::vector<std::optional<QString>>& planned,
                          const std::vector<std::optional<QString>>& files, const QStringList& paths)
{
    CopiedLookup r;
    r.there.assign(planned.size(), 0);
    r.atPath.assign(planned.size(), -1);
    std::optional<QHash<QString, qsizetype>> byPath; // as tracksByLowerPath
    for (size_t i = 0; i < planned.size(); ++i) {
        if (!planned[i])
            continue;
        if (files[i] && QFileInfo(*files[i]).isFile()) {
            r.there[i] = 1;
            continue;
        }
        if (!byPath) {
            byPath.emplace();
            byPath->reserve(paths.size());
            for (qsizetype k = paths.size(); k-- > 0;)
                byPath->insert(paths[k].toLower(), k);
        }
        r.atPath[i] = byPath->value(planned[i]->toLower(), -1);
    }
    return r;
}

} // namespace

Task<void> PlaylistImport::runImport(std::shared_ptr<Playlist> playlist, QString target, bool useEdits, bool useFx,
                                     bool useGroup)
{
    Run run;
    run.playlist = std::move(playlist);
    run.toQueue = target != QLatin1String("library");
    run.target = std::move(target);
    run.useEdits = useEdits;
    run.useFx = useFx;
    run.useGroup = useGroup;
    run.library = lib_;

    // Each step takes the items' tracks as the library holds them then,
    // matched for the whole list at once.
    const ModelLifeRef life = life_;
    recordUndo(run);
    std::vector<TrackRef> found = co_await matchLibraryTracks(run.playlist->items);
    if (modelGone(life))
        co_return;
    if (!co_await planMusicCopies(run, found))
        co_return;
    if (!co_await copyPackagedMusic(run))
        co_return;
    found = co_await matchLibraryTracks(run.playlist->items);
    if (modelGone(life))
        co_return;
    listFilesToImport(run, found);
    if (!co_await importIntoLibrary(run))
        co_return;
    found = co_await matchLibraryTracks(run.playlist->items);
    if (modelGone(life))
        co_return;
    if (!co_await findCopiedTracks(run, found))
        co_return;
    countAddedTracks(run);
    emptyQueueForNewList(run);
    applyItems(run, found);
    if (!co_await loadPackagedFx(run))
        co_return;
    importListGroup(run);
    // The list of a large library is built again at the end: in a turn of
    // the event loop of its own, not on top of the items' work.
    co_await bg(nextTurn);
    if (modelGone(life))
        co_return;
    finishImport(run);
}

void PlaylistImport::recordUndo(Run& run) const
{
    run.undo->queue = C->queue;
    if (run.useFx) {
        run.undo->fx.emplace();
        for (const FxSlotRef& pad : C->fx)
            run.undo->fx->push_back({pad->name, pad->color, pad->filePath, pad->dur});
    }
}

void PlaylistImport::listFilesToImport(Run& run, const std::vector<TrackRef>& known)
{
    QSet<QString> importLower;
    for (qsizetype i = 0; i < run.playlist->items.size(); ++i) {
        const PlaylistItemRef& item = run.playlist->items[i];
        if (!item->resolvedPath || known[size_t(i)])
            continue;
        const QString lower = item->resolvedPath->toLower();
        if (importLower.contains(lower))
            continue;
        importLower.insert(lower);
        run.importPaths.append(*item->resolvedPath);
    }
}

Task<bool> PlaylistImport::importIntoLibrary(Run& run)
{
    // The items find their tracks again afterwards; a handed file counts as
    // new only when a track uses it then (the library may refuse it, or hold
    // its music already in another file).
    const ModelLifeRef life = life_;
    if (!run.importPaths.isEmpty()) {
        co_await run.library->importFiles(run.importPaths, false);
        if (modelGone(life))
            co_return false;
    }
    if (run.plan.isEmpty())
        co_return true;
    QHash<QString, QString> names; // target path -> display name, first item wins
    QStringList copies;
    for (const ExtractJob& job : run.musicJobs)
        copies.append(job.target);
    for (const PlaylistItemRef& item : run.playlist->items) {
        if (!item->entry)
            continue;
        const auto it = run.plan.constFind(*item->entry);
        if (it != run.plan.constEnd() && !names.contains(*it))
            names.insert(*it, item->name);
    }
    MusicLibrary::NameFor nameFor = [names](const QString& path) -> std::optional<QString> {
        return importNameForPath(path, names);
    };
    co_await run.library->importFiles(copies, false, std::nullopt, nameFor);
    co_return !modelGone(life);
}

Task<bool> PlaylistImport::findCopiedTracks(Run& run, std::vector<TrackRef>& found)
{
    if (run.plan.isEmpty())
        co_return true;
    const ModelLifeRef life = life_;
    const size_t n = size_t(run.playlist->items.size());
    std::vector<std::optional<QString>> planned(n), files(n);
    for (size_t i = 0; i < n; ++i) {
        const PlaylistItemRef& item = run.playlist->items[qsizetype(i)];
        const auto it = item->entry ? run.plan.constFind(*item->entry) : run.plan.constEnd();
        if (it == run.plan.constEnd())
            continue;
        planned[i] = *it;
        if (const TrackRef& t = found[i]; t && !t->missing)
            files[i] = t->filePath;
    }
    // The disk and the lower-cased paths of a large library are looked at
    // off the main thread: item by item, a scan of a large library held the
    // window for seconds, and at once still for a good part of a second.
    const std::vector<TrackRef> tracks = run.library->tracks();
    QStringList paths;
    paths.reserve(qsizetype(tracks.size()));
    for (const TrackRef& t : tracks)
        paths.append(t->filePath);
    const uint64_t renames = Track::renameCount();
    const CopiedLookup r = co_await bg(lookUpCopies, planned, files, paths);
    if (modelGone(life))
        co_return false;

    // What the library changed meanwhile (a track in or out, moved, renamed,
    // found missing) is matched again, here and now.
    bool same = Track::renameCount() == renames && run.library->tracks() == tracks;
    for (size_t k = 0; same && k < tracks.size(); ++k)
        same = tracks[k]->filePath == paths[qsizetype(k)];
    for (size_t i = 0; same && i < n; ++i)
        same = !planned[i] || !found[i] || found[i]->missing != files[i].has_value();
    if (same) {
        for (size_t i = 0; i < n; ++i)
            if (planned[i] && !r.there[i] && r.atPath[i] >= 0)
                found[i] = tracks[size_t(r.atPath[i])];
        co_return true;
    }
    found = co_await matchLibraryTracks(run.playlist->items);
    if (modelGone(life))
        co_return false;
    std::optional<QHash<QString, TrackRef>> byPath; // lower-cased path -> first track, when first needed
    for (size_t i = 0; i < n; ++i) {
        if (!planned[i] || (found[i] && Run::fileIsThere(found[i])))
            continue;
        if (!byPath)
            byPath = tracksByLowerPath(run.library->tracks());
        if (const auto c = byPath->constFind(planned[i]->toLower()); c != byPath->constEnd())
            found[i] = *c;
    }
    co_return true;
}

void PlaylistImport::countAddedTracks(Run& run)
{
    QSet<QString> inUse;
    inUse.reserve(qsizetype(run.library->tracks().size()));
    for (const TrackRef& t : run.library->tracks())
        inUse.insert(t->filePath);
    for (const QString& p : run.importPaths)
        run.added += inUse.contains(p) ? 1 : 0;
    QStringList unused;
    for (const ExtractJob& job : run.musicJobs) {
        if (inUse.contains(job.target))
            ++run.added;
        else
            unused.append(job.target); // a copy nothing plays
    }
    run.library->store->owned.remove(unused);
}

void PlaylistImport::emptyQueueForNewList(Run& run)
{
    if (run.target != QLatin1String("queueNew"))
        return;
    C->setQueue({});
    C->holdGo(kImportGoHoldMs);
}

void PlaylistImport::applyItems(Run& run, const std::vector<TrackRef>& found)
{
    std::unordered_set<TrackRef> matchedSet;
    std::unordered_set<TrackRef> inQueue(C->queue.begin(), C->queue.end());
    for (qsizetype i = 0; i < run.playlist->items.size(); ++i) {
        const PlaylistItemRef& item = run.playlist->items[i];
        const auto planned = item->entry ? run.plan.constFind(*item->entry) : run.plan.constEnd();
        const bool copied = planned != run.plan.constEnd();
        const TrackRef& t = found[size_t(i)];
        if (!t) {
            ++run.missing;
            if (run.toQueue) {
                auto stand = std::make_shared<Track>();
                stand->setName(item->name);
                stand->filePath = item->file;
                stand->fileName = item->file;
                stand->dur = item->dur;
                stand->missing = true;
                C->appendToQueue(stand);
                ++run.queued;
            }
            continue;
        }
        if (matchedSet.insert(t).second)
            run.matched.push_back(t);
        if (!item->plain) {
            bool changed = false;
            if (copied && !run.relinked.count(t)) {
                PlaylistItem::applyEdits(*t, *item);
                changed = true;
            } else if (run.useEdits && !PlaylistItem::editsEqual(*t, *item)) {
                run.undo->params.push_back(ParamSnap::of(t));
                PlaylistItem::applyEdits(*t, *item);
                changed = true;
            }
            if (changed) {
                run.library->markDirty(t);
                C->applyTrackEdits(t);
            }
        }
        if (run.toQueue && inQueue.insert(t).second) {
            C->appendToQueue(t);
            ++run.queued;
        }
    }
}

void PlaylistImport::importListGroup(Run& run)
{
    if (!run.useGroup || !run.playlist->group || run.matched.empty())
        return;
    GroupImport g = hooks_.importGroups(run.playlist->group->name, run.playlist->group->color, run.matched);
    run.groupText = g.message;
    if (g.key) {
        run.undo->groupKey = g.key;
        run.undo->groupBefore = g.before;
        run.undo->groupAdded = std::move(g.added);
    }
}

void PlaylistImport::finishImport(Run& run)
{
    plUndo_ = run.undo;
    dialogs_.endProgress();
    if (dialogs_.modal())
        dialogs_.closeModal();
    hooks_.refreshView(true);
    hooks_.flashNext();

    const bool notKept = run.added >= 1 && !hooks_.importsKept();
    QString text;
    if (!run.toQueue)
        text = notKept             ? packageIoTexts::addedNotKept(run.added)
            : run.added >= 1       ? packageIoTexts::addedToLibrary(run.added)
            : run.notRecorded == 0 ? packageIoTexts::allInLibrary()
                                   : QString();
    else
        text = packageIoTexts::queued(run.queued)
            + (notKept              ? packageIoTexts::newNotKept(run.added)
                   : run.added >= 1 ? packageIoTexts::newInLibrary(run.added)
                                    : QString());
    text += run.groupText;
    if (run.fxChanged)
        text += packageIoTexts::fxBoardChanged();
    if (run.fxNotRecorded >= 1)
        text += packageIoTexts::fxNotRecorded(run.fxNotRecorded);
    if (run.undecodable >= 1)
        text += packageIoTexts::notSound(run.undecodable);
    if (run.notRecorded >= 1)
        text +=
            (text.isEmpty() ? QString() : QStringLiteral(" · ")) + packageIoTexts::musicNotRecorded(run.notRecorded);
    if (run.missing >= 1)
        text += packageIoTexts::missingFiles(run.missing);
    text += packageIoTexts::undoHint();
    dialogs_.showToast(text, run.missing >= 1 || notKept || run.notRecorded >= 1 || run.fxNotRecorded >= 1
                           ? ToastKind::warn
                           : ToastKind::ok);
}
