/*
 * Turns the URLs of a drag into local file paths. The quick checks decide whether a drag is of
 * interest, and both loaders get their list from droppedFilePaths(), differing in when they
 * deliver it.
 */
#include "ui/drag/DroppedFiles.h"

#include "ui/drag/InAppDrag.h"

#include <QMetaObject>
#include <QMimeData>
#include <QUrl>

namespace dnd {

bool carriesFiles(const QMimeData* mime)
{
    // Web links pass this test too, as only the presence of URLs is checked.
    return mime && mime->hasUrls() && !ownDragSource(mime);
}

bool namesLocalFiles(const QMimeData* mime)
{
    return !droppedFilePaths(mime).isEmpty();
}

QStringList droppedFilePaths(const QMimeData* mime)
{
    QStringList paths;
    // Missing data counts as no files, so callers may pass null.
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isValid() || !url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

void loadDroppedFileURLs(const QMimeData* mime, const std::function<void(const QStringList&)>& done)
{
    // Qt hands the dropped URLs over whole with the drop, so nothing is left
    // to load in the background.
    const QStringList paths = droppedFilePaths(mime);
    if (done)
        done(paths);
}

void loadDroppedFileURLs(const QMimeData* mime, QObject* context, std::function<void(const QStringList&)> done)
{
    // The paths are read while the capture is built, before the call is queued, so the lambda
    // never touches the mime data. Here `done` is called untested and must not be empty.
    QMetaObject::invokeMethod(
        context, [paths = droppedFilePaths(mime), done = std::move(done)] { done(paths); }, Qt::QueuedConnection);
}

} // namespace dnd
