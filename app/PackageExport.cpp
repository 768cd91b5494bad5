#include "app/AppModel.h"
#include "library/FileUtil.h"
#include "manage/PackageIoTexts.h"
#include "packages/AtomicFlag.h"
#include "packages/PackageTexts.h"
#include "packages/Playlist.h"
#include "packages/ZipError.h"

#include <QFileInfo>
#include <QSet>

namespace {

// Room kept free beyond the estimate: the archive's own records and whatever
// else writes to the volume meanwhile.
constexpr uint64_t kSpaceMargin = 10000000; // bytes

std::optional<QString> exportPackageResult(const QString& target, const PackageContent& content,
                                           const Playlist::Progress& progress, const ZipWriter::CancelTest& cancelled)
{
    try {
        Playlist::writePackage(target, content, progress, cancelled);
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

Task<void> exportPackageTask(QPointer<AppModel> model, QString target, PackageContent content,
                             std::shared_ptr<AtomicFlag> flag, int trackCount, int fxCount)
{
    Playlist::Progress progress = [model](int done, int total, const QString& text) {
        postExportProgress(done, total, text, model);
    };
    ZipWriter::CancelTest cancelled = [flag] { return flag->get(); };
    const std::optional<QString> result = co_await bg(exportPackageResult, target, content, progress, cancelled);
    if (model)
        model->exportPackageDone(result, flag, QFileInfo(target).fileName(), trackCount, fxCount);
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

    auto flag = std::make_shared<AtomicFlag>();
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
    exportPackageTask(QPointer<AppModel>(this), target, std::move(content), flag, int(files.size()), fxCount);
}

void AppModel::exportPackageDone(std::optional<QString> result, const std::shared_ptr<AtomicFlag>& flag,
                                 const QString& fileName, int trackCount, int fxCount)
{
    dialogs_.endProgress();
    if (modal()) {
        // The export has ended: closing its dialog now cancels nothing.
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
