/*
 * Copies the local paths out of a drag's data at once, then queues a single call that hands that
 * copy on.
 */
#include "ui/window/DroppedFiles.h"

#include <QMetaObject>
#include <QMimeData>
#include <QUrl>

QStringList localFilePaths(const QMimeData* mime)
{
    QStringList paths;
    // Null data or data without URLs gives an empty list, which is still handed on.
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

void loadDroppedFileURLs(const QMimeData* mime, QObject* context, std::function<void(const QStringList&)> done)
{
    QMetaObject::invokeMethod(
        context, [paths = localFilePaths(mime), done = std::move(done)] { done(paths); }, Qt::QueuedConnection);
}
