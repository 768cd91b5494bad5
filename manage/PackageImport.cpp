#include "app/AppModel.h"
#include "model/DataDir.h"
#include "library/TextUtil.h"
#include "manage/PackageIoTexts.h"
#include "manage/PlUndo.h"
#include "packages/Playlist.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <unordered_set>

namespace {

// Runs on the copying thread after each file; the model hears of it on the
// main thread only, and not at all once it is gone.
void postExtractProgress(int index, int total, const QString& text, const QPointer<AppModel>& model)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, index, total, text] {
            if (model)
                model->setImportProgress(index, total, text);
        },
        Qt::QueuedConnection);
}

struct ExtractOutcome {
    bool ok = false;
    int done = 0;                  // jobs whose file was written completely
    std::optional<QString> noRoom; // the disk could not take the files
};

ExtractOutcome tryExtractMusic(const QString& package, const QList<ExtractJob>& jobs, const QPointer<AppModel>& model)
{
    ExtractOutcome r;
    try {
        Playlist::extractMusic(package, jobs, [model, &r](int i, int n, const QString& text) {
            r.done = i;
            postExtractProgress(i, n, text, model);
        });
        r.ok = true;
    } catch (const NoRoomError& e) {
        r.noRoom = e.message;
    } catch (...) {
    }
    return r;
}

ExtractOutcome tryExtractMusicFiles(const QString& package, const QList<ExtractJob>& jobs)
{
    ExtractOutcome r;
    try {
        Playlist::extractMusicFiles(package, jobs);
        r.ok = true;
    } catch (const NoRoomError& e) {
        r.noRoom = e.message;
    } catch (...) {
    }
    return r;
}

QString importNameForPath(const QString& path, const QHash<QString, QString>& names)
{
    const auto it = names.constFind(path);
    return it != names.constEnd() ? *it : QFileInfo(path).completeBaseName();
}

// The name a packaged song gets in "Nhac da chep": the item's own file name,
// made safe, with the extension of what is really inside the package.
QString copyName(const PlaylistItem& item)
{
    QString stem = safeFileName(QFileInfo(item.file).completeBaseName());
    if (stem.isEmpty())
        stem = QStringLiteral("nhac");
    return stem + pathDotExtension(*item.entry);
}

QString fxCopyPath(const QString& folder, const QString& entry)
{
    QString path;
    do {
        const QString id = QUuid::createUuid().toString(QUuid::Id128).left(8).toLower();
        path = QDir(folder).filePath(QStringLiteral("nhap_") + id + pathDotExtension(entry));
    } while (QFileInfo::exists(path) || QFileInfo(path).isSymLink());
    return path;
}

bool fileIsThere(const TrackRef& t)
{
    return !t->missing && QFileInfo(t->filePath).isFile();
}

// Frees the names the copy plan held while the run no longer needs them.
struct Reservations {
    QStringList paths;
    ~Reservations()
    {
        for (const QString& p : paths)
            MusicLibrary::releaseDestination(p);
    }
};

} // namespace

void AppModel::setImportProgress(int index, int total, const QString& text)
{
    dialogs_.updateProgress(double(index) / double(std::max(total, 1)), text);
    bump();
}

Task<void> AppModel::runImport(std::shared_ptr<Playlist> playlist, QString target, bool useEdits, bool useFx,
                               bool useGroup)
{
    QPointer<AppModel> self(this);
    MusicLibraryRef library = lib;
    const bool toQueue = target != QLatin1String("library");

    // 1. What the import is going to change, as it is now.
    auto undo = std::make_shared<PlUndo>();
    undo->queue = C->queue;
    if (useFx) {
        undo->fx.emplace();
        for (const FxSlotRef& pad : C->fx)
            undo->fx->push_back({pad->name, pad->color, pad->filePath, pad->dur});
    }

    // 2. The package's music the library does not hold in a file of its own.
    // Names are held (in memory, across every copy running in this process)
    // from planning until the copy is done, so two items with the same file
    // name get "song.mp3" and "song (2).mp3".
    QHash<QString, QString> plan; // entry as written -> target path
    QSet<QString> plannedLower;   // entries, lower-cased
    QList<ExtractJob> musicJobs;
    Reservations reserved;
    // Tracks the library had for an item whose music is copied anyway (their
    // file is gone): they are relinked by the import, and being the
    // operator's own tracks their settings change only as useEdits says.
    std::unordered_set<TrackRef> relinked;
    if (playlist->isPackage) {
        const QString folder = library->copyFolder();
        QDir().mkpath(folder);
        for (const PlaylistItemRef& item : playlist->items) {
            if (!item->entry)
                continue;
            const TrackRef known = findLibraryTrack(*item);
            if (known && fileIsThere(known))
                continue;
            const QString lower = item->entry->toLower();
            if (plannedLower.contains(lower))
                continue;
            plannedLower.insert(lower);
            const QString path = MusicLibrary::uniqueDestinationPath(folder, copyName(*item));
            reserved.paths.append(path);
            plan.insert(*item->entry, path);
            musicJobs.append({*item->entry, path});
            if (known)
                relinked.insert(known);
        }
    }

    // 3. Copying, with the progress dialog; a damaged package ends the run
    // before anything of the library, queue, pads or groups has changed.
    if (!musicJobs.isEmpty()) {
        dialogs_.setProgress(Progress{pkgTexts::copyingTitle(int(musicJobs.size())), QString(), 0, {}});
        openModal(modal::Progress{}, modalWidth::progressImport);
        const QString package = playlist->sourcePath;
        const ExtractOutcome copied = co_await bg(tryExtractMusic, package, musicJobs, self);
        if (!self)
            co_return;
        if (!copied.ok) {
            // No track will ever use the files copied before the failure.
            for (int i = 0; i < copied.done; ++i)
                removeFileIfPresent(musicJobs[i].target);
            dialogs_.endProgress();
            closeModal();
            showToast(copied.noRoom.value_or(pkgTexts::musicCopyFailed()), ToastKind::warn);
            co_return;
        }
    }

    // 4. Files already on this machine that the library does not have yet.
    QStringList importPaths;
    QSet<QString> importLower;
    for (const PlaylistItemRef& item : playlist->items) {
        if (!item->resolvedPath || findLibraryTrack(*item))
            continue;
        const QString lower = item->resolvedPath->toLower();
        if (importLower.contains(lower))
            continue;
        importLower.insert(lower);
        importPaths.append(*item->resolvedPath);
    }

    // 5. The library's imports. The items find their tracks again below; a
    // handed file counts as new only when a track uses it afterwards (the
    // library may refuse it, or hold its music already in another file).
    if (!importPaths.isEmpty()) {
        co_await library->importFiles(importPaths, false);
        if (!self)
            co_return;
    }
    if (!plan.isEmpty()) {
        QHash<QString, QString> names; // target path -> display name, first item wins
        QStringList copies;
        for (const ExtractJob& job : musicJobs)
            copies.append(job.target);
        for (const PlaylistItemRef& item : playlist->items) {
            if (!item->entry)
                continue;
            const auto it = plan.constFind(*item->entry);
            if (it != plan.constEnd() && !names.contains(*it))
                names.insert(*it, item->name);
        }
        MusicLibrary::NameFor nameFor = [names](const QString& path) -> std::optional<QString> {
            return importNameForPath(path, names);
        };
        co_await library->importFiles(copies, false, std::nullopt, nameFor);
        if (!self)
            co_return;
    }
    int added = 0;
    {
        QSet<QString> inUse;
        inUse.reserve(qsizetype(library->tracks().size()));
        for (const TrackRef& t : library->tracks())
            inUse.insert(t->filePath);
        for (const QString& p : importPaths)
            added += inUse.contains(p) ? 1 : 0;
        for (const ExtractJob& job : musicJobs) {
            if (inUse.contains(job.target))
                ++added;
            else
                removeFileIfPresent(job.target); // a copy nothing plays
        }
    }

    // 6.
    if (target == QLatin1String("queueNew")) {
        C->setQueue({});
        C->holdGo(kImportGoHoldMs);
    }

    // 7. Every item to its track: edits, queue.
    std::vector<TrackRef> matched;
    std::unordered_set<TrackRef> matchedSet;
    std::unordered_set<TrackRef> inQueue(C->queue.begin(), C->queue.end());
    int queued = 0, missing = 0;
    for (const PlaylistItemRef& item : playlist->items) {
        const auto planned = item->entry ? plan.constFind(*item->entry) : plan.constEnd();
        const bool copied = planned != plan.constEnd();
        TrackRef t = findLibraryTrack(*item);
        if (copied && (!t || !fileIsThere(t))) {
            const QString want = planned->toLower();
            for (const TrackRef& c : library->tracks())
                if (c->filePath.toLower() == want) {
                    t = c;
                    break;
                }
        }
        if (!t) {
            ++missing;
            if (toQueue) {
                auto stand = std::make_shared<Track>();
                stand->setName(item->name);
                stand->filePath = item->file;
                stand->fileName = item->file;
                stand->dur = item->dur;
                stand->missing = true;
                C->appendToQueue(stand);
                ++queued;
            }
            continue;
        }
        if (matchedSet.insert(t).second)
            matched.push_back(t);
        if (!item->plain) {
            bool changed = false;
            if (copied && !relinked.count(t)) {
                PlaylistItem::applyEdits(*t, *item);
                changed = true;
            } else if (useEdits && !PlaylistItem::editsEqual(*t, *item)) {
                undo->params.push_back(ParamSnap::of(t));
                PlaylistItem::applyEdits(*t, *item);
                changed = true;
            }
            if (changed) {
                library->markDirty(t);
                C->applyTrackEdits(t);
            }
        }
        if (toQueue && inQueue.insert(t).second) {
            C->appendToQueue(t);
            ++queued;
        }
    }

    // 8. The package's effect board.
    bool fxChanged = false;
    if (useFx && playlist->effects) {
        for (const FxSlotRef& pad : C->fx) {
            C->releasePadClip(pad->index);
            pad->filePath.reset();
            pad->name.clear();
            pad->dur = 0;
        }
        const QString folder = dataPath(kFxFolderName);
        QDir().mkpath(folder);
        QList<ExtractJob> fxJobs;
        const QList<PlaylistFx>& effects = *playlist->effects;
        for (const PlaylistFx& e : effects) {
            if (!e.entry || e.entry->isEmpty() || e.pad < 0 || size_t(e.pad) >= C->fx.size())
                continue;
            const QString path = fxCopyPath(folder, *e.entry);
            fxJobs.append({*e.entry, path});
            FxSlot& pad = *C->fx[size_t(e.pad)];
            pad.name = e.name;
            pad.color = e.color;
            pad.dur = e.dur;
            pad.filePath = path;
        }
        const QString package = playlist->sourcePath;
        const ExtractOutcome fxCopied = co_await bg(tryExtractMusicFiles, package, fxJobs);
        if (!self)
            co_return;
        if (fxCopied.ok) {
            reloadFxSamples();
            saveFxPads();
            fxChanged = true;
        } else {
            showToast(fxCopied.noRoom.value_or(pkgTexts::fxCopyFailed()), ToastKind::warn);
        }
    }

    // 9. The group the list names.
    QString groupText;
    if (useGroup && playlist->group && !matched.empty()) {
        GroupImport g = importGroups(playlist->group->name, playlist->group->color, matched);
        groupText = g.message;
        if (g.key) {
            undo->groupKey = g.key;
            undo->groupBefore = g.before;
            undo->groupAdded = std::move(g.added);
        }
    }

    // 10.
    plUndo = undo;
    dialogs_.endProgress();
    if (modal())
        closeModal();
    refreshView(true);
    flashNext();

    QString text;
    if (!toQueue)
        text = added >= 1 ? pkgTexts::addedToLibrary(added) : pkgTexts::allInLibrary();
    else
        text = pkgTexts::queued(queued) + (added >= 1 ? pkgTexts::newInLibrary(added) : QString());
    text += groupText;
    if (fxChanged)
        text += pkgTexts::fxBoardChanged();
    if (missing >= 1)
        text += pkgTexts::missingFiles(missing);
    text += pkgTexts::undoHint();
    showToast(text, missing >= 1 ? ToastKind::warn : ToastKind::ok);
}
