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
#include <QSet>
#include <QUuid>

namespace {

struct ExtractOutcome {
    bool ok = false;
    QStringList made;              // by job, as far as the run got: the copy's path; empty: not recorded, not made
    std::optional<QString> reason; // said as it stands: no room, or no music in an entry
    // The copy the target's disk refused, and its folder: said as the
    // disk's cause, never as a damaged package.
    std::optional<std::pair<QString, CopyRefused>> refused;
    QList<int> undecodable; // jobs whose copy holds no sound; the copy is given back
};

// One step of the copying thread, whatever the package's files hold.
ExtractOutcome tryExtract(const std::function<void(QStringList*)>& extract)
{
    ExtractOutcome r;
    try {
        extract(&r.made);
        r.ok = true;
    } catch (const NoRoomError& e) {
        r.reason = e.message;
    } catch (const NotMusicError& e) {
        r.reason = e.message;
    } catch (const DiskRefusedError& e) {
        r.refused = {e.folder, e.why};
    } catch (...) {
    }
    return r;
}

// progress runs on the copying thread after each file. padsNext: the pads'
// copies the import makes after the songs, whose room is asked for now.
ExtractOutcome tryExtractMusic(const QString& package, const QList<ExtractJob>& jobs,
                               const Playlist::Progress& progress, const LibraryStoreRef& store,
                               const QList<ExtractJob>& padsNext)
{
    ExtractOutcome r = tryExtract(
        [&](QStringList* made) { Playlist::extractMusic(package, jobs, store->owned, made, progress, padsNext); });
    // A copy no decoder reads would become a silent track of length 0.
    QStringList silent;
    for (int i = 0; r.ok && i < int(r.made.size()); ++i) {
        if (!r.made[i].isEmpty() && engine_probe_file(QFile::encodeName(r.made[i]).constData()) != ENGINE_OK) {
            silent.append(r.made[i]);
            r.undecodable.append(i);
        }
    }
    store->owned.remove(silent);
    return r;
}

ExtractOutcome tryExtractMusicFiles(const QString& package, const QList<ExtractJob>& jobs,
                                    const LibraryStoreRef& store)
{
    return tryExtract([&](QStringList* made) { Playlist::extractMusicFiles(package, jobs, store->owned, made); });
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
    QString name; // the copy's name before any " (2)"
    QString path; // reserved
};

// Background. Which of the package's songs are copied into "Nhac da chep",
// and under which names: each entry once, unless the library's track for it
// has its file. Names are held (in memory, across every copy running in this
// process) from planning until the copy is done, so two items with the same
// file name get "song.mp3" and "song (2).mp3". The copies themselves are made
// by the library's owner of files, which may give a copy a later name when
// something stands at its planned one by the time it is whole.
std::vector<PlannedCopy> planCopies(const QString& folder, const std::vector<CopyWanted>& wanted)
{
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
        names.append(copyName(w.file, w.entry));
        planned.push_back({w.item, w.entry, names.back(), QString()});
    }
    const QStringList paths = MusicLibrary::uniqueDestinationPaths(folder, names);
    for (size_t k = 0; k < planned.size(); ++k)
        planned[k].path = paths[qsizetype(k)];
    return planned;
}

// The planned name first, then the free names past those other imports
// hold.
OwnedFiles::NameAt plannedNames(const PlannedCopy& c)
{
    const QFileInfo at(c.path);
    const OwnedFiles::NameAt further = MusicLibrary::freeNames(at.absolutePath(), c.name);
    return [first = at.fileName(), further](int attempt) { return attempt == 0 ? first : further(attempt); };
}

// A package's effect file in "Hieu ung": "nhap_", 8 lower-case hex digits,
// the entry's extension; a new number for every try.
QString fxCopyName(const QString& entry)
{
    return QStringLiteral("nhap_") + QUuid::createUuid().toString(QUuid::Id128).left(8).toLower()
        + pathDotExtension(entry);
}

// The package's effects an import puts on the pads (none unless it takes
// them), each with the copy of its file that goes into "Hieu ung".
struct FxCopies {
    QList<ExtractJob> jobs;
    QList<PlaylistFx> effects; // by job
};
FxCopies fxCopiesOf(bool useFx, const Playlist& playlist, size_t pads)
{
    FxCopies out;
    if (!useFx || !playlist.effects)
        return out;
    const QString folder = dataPath(kFxFolderName);
    for (const PlaylistFx& e : *playlist.effects) {
        if (!e.entry || e.entry->isEmpty() || e.pad < 0 || size_t(e.pad) >= pads)
            continue;
        const QString entry = *e.entry;
        out.jobs.append({entry, QDir(folder).filePath(fxCopyName(entry)), [entry](int) { return fxCopyName(entry); }});
        out.effects.append(e);
    }
    return out;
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
        co_await bg(planCopies, run.library->copyFolder(), std::move(wanted));
    for (const PlannedCopy& c : planned) {
        run.reserved.paths.append(c.path); // given back with the run, even if the model is gone
        run.plan.insert(c.entry, c.path);
        run.musicJobs.append({c.entry, c.path, plannedNames(c)});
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
    const LibraryStoreRef store = run.library->store;
    const QList<ExtractJob> padsNext = fxCopiesOf(run.useFx, *run.playlist, C->fx.size()).jobs;
    const ExtractOutcome copied = co_await bg(tryExtractMusic, package, run.musicJobs, progress, store, padsNext);
    if (modelGone(life)) {
        store->owned.remove(copied.made);
        co_return false;
    }
    if (copied.ok) {
        // Each item follows its copy to the name it got; a copy the library
        // took no record of was not made, and the items of a copy that held
        // no sound end up missing, like music the package lacks.
        QList<ExtractJob> made;
        for (qsizetype i = 0; i < run.musicJobs.size(); ++i) {
            ExtractJob job = run.musicJobs[i];
            if (copied.made.value(i).isEmpty()) {
                ++run.notRecorded;
                run.plan.remove(job.entry);
                continue;
            }
            job.target = copied.made[i];
            run.plan.insert(job.entry, job.target);
            if (copied.undecodable.contains(int(i)))
                continue;
            made.append(job);
        }
        run.musicJobs = made;
        run.undecodable = int(copied.undecodable.size());
        co_return true;
    }
    // No track will ever use the files copied before the failure.
    store->owned.remove(copied.made);
    dialogs_.endProgress();
    dialogs_.closeModal();
    dialogs_.showToast(copied.refused ? packageIoTexts::musicCopyRefused(copied.refused->first, copied.refused->second)
                                      : copied.reason.value_or(packageIoTexts::musicCopyFailed()),
                       ToastKind::warn);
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
    const FxCopies padCopies = fxCopiesOf(run.useFx, *run.playlist, C->fx.size());
    const QString package = run.playlist->sourcePath;
    const ExtractOutcome fxCopied = co_await bg(tryExtractMusicFiles, package, padCopies.jobs, run.library->store);
    if (modelGone(life)) {
        run.library->store->owned.remove(fxCopied.made);
        co_return false;
    }
    // Only a key whose copy was made gets the package's effect; the others
    // stay empty.
    for (qsizetype k = 0; k < fxCopied.made.size(); ++k) {
        if (fxCopied.made[k].isEmpty()) {
            ++run.fxNotRecorded;
            continue;
        }
        const PlaylistFx& e = padCopies.effects[k];
        FxSlot& pad = *C->fx[size_t(e.pad)];
        pad.name = e.name;
        pad.color = e.color;
        pad.dur = e.dur;
        pad.filePath = fxCopied.made[k];
    }
    if (fxCopied.ok) {
        hooks_.padsReplaced();
        run.fxChanged = true;
    } else {
        dialogs_.showToast(fxCopied.refused
                               ? packageIoTexts::fxCopyRefused(fxCopied.refused->first, fxCopied.refused->second)
                               : fxCopied.reason.value_or(packageIoTexts::fxCopyFailed()),
                           ToastKind::warn);
    }
    co_return true;
}
