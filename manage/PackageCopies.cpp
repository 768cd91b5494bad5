// The playlist import's copies out of the package: its songs into "Nhac da
// chep", with the progress dialog, and its effect board into "Hieu ung".
#include "engine/engine.h"
#include "engine/probe.h"
#include "library/TextUtil.h"
#include "manage/ImportRun.h"
#include "manage/PackageIoTexts.h"
#include "model/DataDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

namespace {

struct ExtractOutcome {
    bool ok = false;
    int done = 0;                  // jobs whose file was written completely
    std::optional<QString> reason; // said as it stands: no room, or no music in an entry
    QList<int> undecodable;        // jobs whose copy holds no sound; the copy is gone
};

// progress runs on the copying thread after each file. Each copy, once it
// has its name, is recorded with its identity.
ExtractOutcome tryExtractMusic(const QString& package, const QList<ExtractJob>& jobs,
                               const Playlist::Progress& progress, const LibraryStoreRef& store)
{
    ExtractOutcome r;
    try {
        Playlist::extractMusic(package, jobs, [progress, &r, &jobs, &store](int i, int n, const QString& text) {
            store->owned.recordWritten(jobs[i - 1].target);
            r.done = i;
            progress(i, n, text);
        });
        r.ok = true;
    } catch (const NoRoomError& e) {
        r.reason = e.message;
    } catch (const NotMusicError& e) {
        r.reason = e.message;
    } catch (...) {
    }
    // A copy no decoder reads would become a silent track of length 0.
    for (int i = 0; r.ok && i < int(jobs.size()); ++i) {
        if (engine_probe_file(QFile::encodeName(jobs[i].target).constData()) != ENGINE_OK) {
            store->owned.discardWritten(jobs[i].target);
            r.undecodable.append(i);
        }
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
        r.reason = e.message;
    } catch (const NotMusicError& e) {
        r.reason = e.message;
    } catch (...) {
    }
    return r;
}

// The name a packaged song gets in "Nhac da chep": the item's own file name,
// made safe, with the extension of what is really inside the package.
QString copyName(const QString& file, const QString& entry)
{
    QString stem = safeFileName(QFileInfo(file).completeBaseName());
    if (stem.isEmpty())
        stem = QStringLiteral("nhac");
    return stem + pathDotExtension(entry);
}

struct CopyWanted {
    qsizetype item;
    QString entry;
    QString file;
    std::optional<QString> knownFile; // the library's track's, unless marked missing
};

struct PlannedCopy {
    qsizetype item;
    QString entry;
    QString path;    // reserved
    QString partial; // where it is written until whole
};

// A hidden name in the folder for a copy to be written under until it is
// whole, chosen before the file is made so that it can be recorded first.
QString partialPath(const QString& folder)
{
    QString path;
    do {
        const QString id = QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull, 16);
        path = QDir(folder).filePath(QLatin1String(Playlist::kPartialPrefix) + id
                                     + QLatin1String(Playlist::kPartialSuffix));
    } while (QFileInfo::exists(path) || QFileInfo(path).isSymLink());
    return path;
}

// Background. Which of the package's songs are copied into "Nhac da chep",
// and where: each entry once, unless the library's track for it has its
// file. Names are held (in memory, across every copy running in this
// process) from planning until the copy is done, so two items with the same
// file name get "song.mp3" and "song (2).mp3". The hidden partial each copy
// is written under is recorded before the copy starts, and the copy once it
// has its own name (never a name before the file is there): a run killed
// midway leaves only recorded files, which the next start removes. No copy
// is made that the library cannot record.
std::vector<PlannedCopy> planCopies(const QString& folder, const LibraryStoreRef& store,
                                    const std::vector<CopyWanted>& wanted)
{
    QDir().mkpath(folder);
    std::vector<PlannedCopy> planned;
    QSet<QString> plannedLower; // entries, lower-cased
    QStringList names;
    for (const CopyWanted& w : wanted) {
        if (w.knownFile && QFileInfo(*w.knownFile).isFile())
            continue;
        const QString lower = w.entry.toLower();
        if (plannedLower.contains(lower))
            continue;
        plannedLower.insert(lower);
        planned.push_back({w.item, w.entry, QString(), QString()});
        names.append(copyName(w.file, w.entry));
    }
    const QStringList paths = MusicLibrary::uniqueDestinationPaths(folder, names);
    QStringList partials;
    for (size_t k = 0; k < planned.size(); ++k) {
        planned[k].path = paths[qsizetype(k)];
        planned[k].partial = partialPath(folder);
        partials.append(planned[k].partial);
    }
    if (!store->owned.recordNamed(partials))
        for (PlannedCopy& c : planned)
            c.path.clear(); // not copied: nothing may stand in the folder unrecorded
    return planned;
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

} // namespace

Task<bool> PlaylistImport::planMusicCopies(Run& run, const std::vector<TrackRef>& found)
{
    if (!run.playlist->isPackage)
        co_return true;
    std::vector<CopyWanted> wanted;
    for (qsizetype i = 0; i < run.playlist->items.size(); ++i) {
        const PlaylistItemRef& item = run.playlist->items[i];
        if (!item->entry)
            continue;
        const TrackRef& known = found[size_t(i)];
        std::optional<QString> knownFile;
        if (known && !known->missing)
            knownFile = known->filePath;
        wanted.push_back({i, *item->entry, item->file, std::move(knownFile)});
    }
    // A look at the disk for each of 10,000 songs held the window for a
    // good part of a second.
    const ModelLifeRef life = life_;
    const std::vector<PlannedCopy> planned =
        co_await bg(planCopies, run.library->copyFolder(), run.library->store, std::move(wanted));
    for (const PlannedCopy& c : planned) {
        if (c.path.isEmpty()) {
            ++run.notRecorded; // its item is missing, and the report says why
            continue;
        }
        run.reserved.paths.append(c.path); // given back with the run, even if the model is gone
        run.plan.insert(c.entry, c.path);
        run.musicJobs.append({c.entry, c.path, c.partial});
        if (const TrackRef& known = found[size_t(c.item)])
            run.relinked.insert(known);
    }
    co_return !modelGone(life);
}

Task<bool> PlaylistImport::copyPackagedMusic(Run& run)
{
    if (run.musicJobs.isEmpty())
        co_return true;
    // A damaged package ends the run here, before anything of the library,
    // queue, pads or groups has changed.
    const ModelLifeRef life = life_;
    dialogs_.setProgress(Progress{packageIoTexts::copyingTitle(int(run.musicJobs.size())), QString(), 0, {}});
    dialogs_.openModal(modal::Progress{}, modalWidth::progressImport);
    // The part hears of each file on the main thread only, and not at all
    // once the model is gone.
    const Playlist::Progress progress = [this, life](int index, int total, const QString& text) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, life, index, total, text] {
                if (!modelGone(life))
                    setImportProgress(index, total, text);
            },
            Qt::QueuedConnection);
    };
    const QString package = run.playlist->sourcePath;
    const ExtractOutcome copied = co_await bg(tryExtractMusic, package, run.musicJobs, progress, run.library->store);
    // Every partial name is gone by now: renamed to its copy, or removed.
    QStringList gone;
    for (const ExtractJob& job : std::as_const(run.musicJobs))
        gone.append(job.partial);
    if (copied.ok)
        run.library->store->owned.forgetNamed(gone);
    if (modelGone(life))
        co_return false;
    if (copied.ok) {
        // The items of a copy that held no sound end up missing, like music
        // the package lacks.
        for (auto i = copied.undecodable.crbegin(); i != copied.undecodable.crend(); ++i)
            run.musicJobs.removeAt(*i);
        run.undecodable = int(copied.undecodable.size());
        co_return true;
    }
    // No track will ever use the files copied before the failure.
    const auto discardDone = [store = run.library->store, done = run.musicJobs.mid(0, copied.done)] {
        for (const ExtractJob& job : done)
            store->owned.discardWritten(job.target);
    };
    co_await bg(discardDone);
    run.library->store->owned.forgetNamed(gone);
    dialogs_.endProgress();
    dialogs_.closeModal();
    dialogs_.showToast(copied.reason.value_or(packageIoTexts::musicCopyFailed()), ToastKind::warn);
    co_return false;
}

void PlaylistImport::setImportProgress(int index, int total, const QString& text)
{
    dialogs_.updateProgress(double(index) / double(std::max(total, 1)), text);
    bump_();
}

Task<bool> PlaylistImport::loadPackagedFx(Run& run)
{
    if (!run.useFx || !run.playlist->effects)
        co_return true;
    const ModelLifeRef life = life_;
    for (const FxSlotRef& pad : C->fx) {
        C->releasePadClip(pad->index);
        pad->filePath.reset();
        pad->name.clear();
        pad->dur = 0;
    }
    const QString folder = dataPath(kFxFolderName);
    QDir().mkpath(folder);
    QList<ExtractJob> fxJobs;
    const QList<PlaylistFx>& effects = *run.playlist->effects;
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
    const QString package = run.playlist->sourcePath;
    const ExtractOutcome fxCopied = co_await bg(tryExtractMusicFiles, package, fxJobs);
    if (modelGone(life))
        co_return false;
    if (fxCopied.ok) {
        hooks_.padsReplaced();
        run.fxChanged = true;
    } else {
        dialogs_.showToast(fxCopied.reason.value_or(packageIoTexts::fxCopyFailed()), ToastKind::warn);
    }
    co_return true;
}
