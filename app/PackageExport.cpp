#include "app/AppModel.h"
#include "library/FileUtil.h"
#include "library/LibraryStore.h"
#include "manage/PackageIoTexts.h"
#include "packages/AtomicFlag.h"
#include "packages/PackageTexts.h"
#include "packages/Playlist.h"
#include "packages/ZipError.h"

#include <QFileInfo>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

// One export, from its start until its writer is done with its file.
class RunningExport {
public:
    explicit RunningExport(QString name) : fileName(std::move(name)) {}

    const QString fileName;
    // Set on the main thread (the dialog closed, the quit), read by the
    // writer before every chunk it copies.
    const std::shared_ptr<AtomicFlag> flag = std::make_shared<AtomicFlag>();

    // On the writer's thread, once its file has its name or was removed.
    void end()
    {
        {
            std::lock_guard hold(lock_);
            done_ = true;
        }
        ended_.notify_all();
    }
    // Whether the writer is done, at once or by the deadline.
    bool waitEnd(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock hold(lock_);
        return ended_.wait_until(hold, deadline, [this] { return done_; });
    }

private:
    std::mutex lock_;
    std::condition_variable ended_;
    bool done_ = false;
};

namespace {

// Room kept free beyond the estimate: the archive's own records and whatever
// else writes to the volume meanwhile.
constexpr uint64_t kSpaceMargin = 10000000; // bytes

// How long the quit waits for an export it stops to remove its half-written
// file: the chunk being written and the removal, on a disk that may be slow.
// Past it the file stays with its record, for the next start.
constexpr std::chrono::seconds kStopBound{5};

// What the quit did with an export, for the run's log on standard error.
void say(const QString& text)
{
    const QByteArray line = QStringLiteral("quorla: %1\n").arg(text).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// On the writer's thread. The package is written to a temporary beside the
// target that the library records before it is made (store: the library's;
// none, a plain temporary), so that one a kill leaves goes at the next start.
std::optional<QString> exportPackageResult(const QString& target, const PackageContent& content,
                                           const Playlist::Progress& progress, const ZipWriter::CancelTest& cancelled,
                                           const LibraryStoreRef& store, const std::shared_ptr<RunningExport>& run)
{
    // However the writing ends, its file is placed or removed by then.
    struct Ends {
        RunningExport& run;
        ~Ends() { run.end(); }
    } ends{*run};
    Playlist::MakeBeside makeBeside;
    if (store)
        makeBeside = [&store](const QString& beside) {
            RecordedTemporaries::Made made = store->temporaries.makeBeside(beside);
            if (!made.file)
                throw PlaylistError(packageIoTexts::exportNotRecorded());
            return std::move(*made.file);
        };
    try {
        Playlist::writePackage(target, content, progress, cancelled, makeBeside);
        return std::nullopt;
    } catch (const ZipError& e) {
        return e.message;
    } catch (const PlaylistError& e) {
        return e.message;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return packageTexts::cannotWriteFile();
    }
}

// Runs on the writer's thread after each copied file; the model is touched
// only on the main thread, and not at all once it is gone.
void postExportProgress(int done, int total, const QString& text, const QPointer<AppModel>& model)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, done, total, text] {
            if (!model || !model->dialogs().updateProgress(total > 0 ? double(done) / double(total) : 0, text))
                return;
            model->bump();
        },
        Qt::QueuedConnection);
}

Task<void> exportPackageTask(QPointer<AppModel> model, QString target, PackageContent content, LibraryStoreRef store,
                             std::shared_ptr<RunningExport> run, int trackCount, int fxCount)
{
    Playlist::Progress progress = [model](int done, int total, const QString& text) {
        postExportProgress(done, total, text, model);
    };
    ZipWriter::CancelTest cancelled = [flag = run->flag] { return flag->get(); };
    const std::optional<QString> result =
        co_await bg(exportPackageResult, target, content, progress, cancelled, store, run);
    if (model)
        model->exportPackageDone(result, run->flag, QFileInfo(target).fileName(), trackCount, fxCount);
}

} // namespace

void AppModel::exportPackage(const QString& target, const QString& name, uint64_t estimate,
                             std::vector<TrackRef> tracks, std::optional<QString> groupName, const QString& groupColor)
{
    const QString fileName = QFileInfo(target).fileName();
    const std::optional<uint64_t> free = freeBytesAt(QFileInfo(target).absolutePath());
    if (free && *free < estimate + kSpaceMargin) {
        showToast(packageIoTexts::noRoom(estimate), ToastKind::warn);
        return;
    }

    auto run = std::make_shared<RunningExport>(fileName);
    exports_.push_back(run);
    const std::shared_ptr<AtomicFlag> flag = run->flag;
    dialogs_.setProgress(Progress{packageIoTexts::exportingTitle(fileName), QString(), 0, [flag] { flag->set(); }});
    // However the dialog goes away (its cancel button, Esc, the backdrop),
    // the export stops.
    openModal(modal::Progress{}, modalWidth::progressExport, [flag] { flag->set(); });

    PackageContent content;
    content.name = name;
    content.groupName = std::move(groupName);
    content.groupColor = groupColor;
    QSet<QString> files; // exact paths, as the writer tells files apart
    for (const TrackRef& t : tracks) {
        content.tracks.append(PackageTrack::of(*t));
        files.insert(t->filePath);
    }
    int fxCount = 0;
    for (const FxSlotRef& pad : C->fx) {
        content.pads.append(PackagePad{pad->index, pad->name, pad->color, pad->filePath, pad->dur});
        if (pad->filePath && !pad->filePath->isEmpty())
            ++fxCount;
    }
    exportPackageTask(QPointer<AppModel>(this), target, std::move(content), store, run, int(files.size()), fxCount);
}

void AppModel::exportPackageDone(std::optional<QString> result, const std::shared_ptr<AtomicFlag>& flag,
                                 const QString& fileName, int trackCount, int fxCount)
{
    std::erase_if(exports_, [&flag](const std::shared_ptr<RunningExport>& run) { return run->flag == flag; });
    dialogs_.endProgress();
    // The export has ended: closing its dialog now cancels nothing. Another
    // dialog opened over it (the quit question) stays for the operator.
    if (modal() && modal()->is<modal::Progress>()) {
        dialogs_.forgetModalOnClose();
        closeModal();
    }
    // A cancel that came after the writer's last chunk did not stop it: the
    // package is complete at the target, so the report says so instead of
    // claiming a cancel that left a file behind.
    if (result && flag->get())
        showToast(packageIoTexts::exportCancelled(), ToastKind::normal);
    else if (result)
        showToast(packageIoTexts::exportFailed(*result), ToastKind::warn);
    else
        showToast(packageIoTexts::exported(fileName, trackCount, fxCount), ToastKind::ok);
}

QStringList AppModel::exportsRunning() const
{
    QStringList names;
    for (const std::shared_ptr<RunningExport>& run : exports_)
        if (!run->flag->get())
            names.append(run->fileName);
    return names;
}

void AppModel::stopExports()
{
    for (const std::shared_ptr<RunningExport>& run : exports_)
        if (!run->flag->get()) {
            run->flag->set();
            say(packageIoTexts::exportStoppedAtQuit(run->fileName));
        }
    const auto deadline = std::chrono::steady_clock::now() + kStopBound;
    for (const std::shared_ptr<RunningExport>& run : exports_)
        if (!run->waitEnd(deadline))
            say(packageIoTexts::exportLeftAtQuit(run->fileName));
    exports_.clear();
}

void AppModel::removeExportLeftovers(const QDateTime& startedAt)
{
    if (!store)
        return;
    bgPool().start([weakStore = std::weak_ptr<LibraryStore>(store), startedAt] {
        if (const LibraryStoreRef s = weakStore.lock())
            s->temporaries.removeEarlier(startedAt);
    });
}
