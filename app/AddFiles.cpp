/*
 * Takes in files the operator opens or pastes and tells them how it went. Local file paths from
 * the clipboard go through openFiles, which asks routeOpenedFiles whether they belong to the
 * playlist import or to a plain add. A plain add runs as a coroutine: it awaits the library's
 * import, then updates the queue, the "new" chip and the view from the one result. addReport turns
 * that same result into the toast text.
 */
#include "app/AppModel.h"
#include "app/ModelTexts.h"
#include "library/FfmpegLibraries.h"
#include "library/MusicLibraryTexts.h"
#include "manage/ManageTexts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace {

const QStringList& playlistExtensions()
{
    // Entries carry the leading dot because they are compared whole with what pathDotExtension
    // gives.
    static const QStringList list{QStringLiteral(".quorlist"), QStringLiteral(".m3u"), QStringLiteral(".m3u8")};
    return list;
}

} // namespace

OpenRoute routeOpenedFiles(const QStringList& paths)
{
    // A package wins wherever it stands, and the route carries one path only: a.mp3, b.quorlist,
    // c.quorlist gives b.quorlist, and the other two are neither imported nor added.
    for (const QString& p : paths)
        if (pathDotExtension(p) == QLatin1String(".quorlist"))
            return {OpenRoute::Kind::playlist, p};
    // The size test also keeps front() off an empty list. An M3U among other files falls through
    // to the add route with them.
    if (paths.size() == 1 && playlistExtensions().contains(pathDotExtension(paths.front())))
        return {OpenRoute::Kind::playlist, paths.front()};
    return {OpenRoute::Kind::add, QString()};
}

// Each non-zero count or non-empty list adds one part, and the parts are joined in this order. The
// parts are independent, so a run that added nothing can still report files skipped or unreadable.
QString addReport(const MusicLibrary::ImportResult& r, bool queued, bool kept, const QString& copyFolder)
{
    QStringList parts;
    if (!r.added.empty() && !kept)
        parts << modelTexts::importNotKept(int(r.added.size()), queued);
    else if (!r.added.empty())
        parts << QStringLiteral("Đã nạp ") + QString::number(r.added.size()) + QStringLiteral(" bài vào kho")
                + (queued ? QStringLiteral(" và xếp vào hàng chờ") : QString());
    if (r.existing > 0)
        parts << QString::number(r.existing) + QStringLiteral(" bài đã có, bỏ qua");
    if (r.failed > 0)
        parts << QString::number(r.failed) + QStringLiteral(" file không đọc được");
    if (r.videosNeedingFfmpeg > 0)
        parts << modelTexts::videosNeedFfmpeg(r.videosNeedingFfmpeg, ffmpegLibrariesLacking());
    if (r.copiesFull > 0)
        parts << QStringLiteral("Ổ đĩa đầy: ") + QString::number(r.copiesFull)
                + QStringLiteral(" bài chưa chép được vào kho, vẫn dùng file gốc");
    // Not kept, nothing of this window's is written: that its copies were
    // not made either goes without saying, each track plays its own file.
    if (!r.notCopied.isEmpty() && kept)
        parts << musicLibraryTexts::copiesNotRecorded(r.notCopied);
    if (!r.copiesRefused.isEmpty())
        parts << musicLibraryTexts::libraryCopiesRefused(copyFolder, r.copiesRefused);
    if (!r.soundNotTaken.isEmpty())
        parts << musicLibraryTexts::videoSoundNotRecorded(r.soundNotTaken);
    if (!r.soundRefused.isEmpty())
        parts << musicLibraryTexts::videoSoundRefused(copyFolder, r.soundRefused);
    if (r.diskFull > 0)
        parts << QStringLiteral("Ổ đĩa đầy: chưa chép được tiếng của ") + QString::number(r.diskFull)
                + QStringLiteral(" video");
    // Names at most two videos: with three, the count says 3 and the two names end in "…"; with
    // two, both stand without it.
    if (!r.noAudio.isEmpty())
        parts << QString::number(r.noAudio.size()) + QStringLiteral(" video chỉ có hình, không có tiếng (")
                + r.noAudio.mid(0, 2).join(QStringLiteral(", "))
                + (r.noAudio.size() >= 3 ? QStringLiteral("…") : QString()) + QStringLiteral(")");
    return parts.isEmpty() ? QStringLiteral("Không có bài nào để nạp") : parts.join(QStringLiteral(" · "));
}

// Other kinds of store trouble still count as kept.
bool AppModel::importsKept() const
{
    // This window no longer writes the library: new tracks are only here.
    return store->trouble() != LibraryStore::Trouble::otherWriter;
}

void AppModel::openFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const OpenRoute route = routeOpenedFiles(paths);
    if (route.kind == OpenRoute::Kind::playlist) {
        loadPlaylistForImport(route.playlist);
        return;
    }
    // Only the add route closes an open dialog here; the playlist route has returned by now.
    if (modal())
        closeModal();
    addFiles(paths, ImportOptions{}, false);
}

// The paths and options are taken by value because the coroutine still needs them after its caller
// has gone on.
Task<void> AppModel::addFiles(QStringList paths, ImportOptions options, bool queue)
{
    // Becomes null if the model is destroyed during the await, when a plain this would dangle.
    QPointer<AppModel> self(this);
    MusicLibraryRef library = lib; // the import runs to its end even if the model goes
    MusicLibrary::ImportResult r = co_await library->importFiles(paths, options.copyToLibrary, options.watchRoot,
                                                                 options.nameOverride, options.tagOverride);
    if (!self)
        co_return;
    // Walks only the newly added tracks, so files the library already had are not queued. The
    // search keeps a track already waiting from being queued twice.
    if (queue)
        for (const TrackRef& t : r.added)
            if (std::find(C->queue.begin(), C->queue.end(), t) == C->queue.end())
                C->appendToQueue(t);
    if (!r.added.empty()) {
        libraryView_->showChip(QStringLiteral("new"));
    }
    const bool kept = importsKept();
    const QString text = addReport(r, queue, kept, library->copyFolder());
    // Files unreadable or already present do not make a warning by themselves: 3 added and 2
    // failed is an ok toast, while 0 added and 5 existing warns.
    if (r.added.empty() || !kept || !r.noAudio.isEmpty() || r.copiesFull > 0 || r.diskFull > 0 || !r.notCopied.isEmpty()
        || !r.soundNotTaken.isEmpty() || r.videosNeedingFfmpeg > 0 || !r.copiesRefused.isEmpty()
        || !r.soundRefused.isEmpty())
        showToast(text, ToastKind::warn);
    else
        showToast(text, ToastKind::ok);
    refreshView(true);
}

// The clipboard's file URLs, in their order; anything else on it is not ours.
void AppModel::pasteFileURLs()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls())
        return;
    QStringList paths;
    // Web links and other non-local URLs are dropped, as they have no path to import.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (!paths.isEmpty())
        openFiles(paths);
}
