// Files dropped onto the window from the desktop: their local paths, handed
// on once, after the drop event has been handled.
#pragma once

#include <QStringList>

#include <functional>

class QMimeData;
class QObject;

// The local file paths among the drag's URLs, in their order; URLs of other
// schemes (a link dragged from a browser) and empty paths give nothing.
QStringList localFilePaths(const QMimeData* mime);

// Reads the paths now (the drag's data lives only as long as the drop event)
// and calls `done` exactly once on the main thread's next turn, with the list
// (possibly empty), unless `context` is gone by then.
void loadDroppedFileURLs(const QMimeData* mime, QObject* context, std::function<void(const QStringList&)> done);
