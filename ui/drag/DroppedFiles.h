// Files dropped from the desktop on the window or on an effect pad: their
// paths, collected once and handed over together.
#pragma once

#include <QStringList>

#include <functional>

class QMimeData;
class QObject;

namespace dnd {

// A drag an effect pad takes: it carries file URLs and is none of ours.
bool carriesFiles(const QMimeData* mime);

// A drag the window takes: it names at least one local file, so a link
// dragged from a browser shows no drop layer.
bool namesLocalFiles(const QMimeData* mime);

// The local file paths the dropped data names, in its order. Web addresses,
// empty and broken URLs are left out; the others still come.
QStringList droppedFilePaths(const QMimeData* mime);

// Calls `done` exactly once, at once, on the calling (main) thread, with the
// paths; an empty list when nothing usable came.
void loadDroppedFileURLs(const QMimeData* mime, const std::function<void(const QStringList&)>& done);

// Reads the paths now (the drag's data lives only as long as the drop event)
// and calls `done` exactly once on the main thread's next turn, after the drop
// event has been handled, with the list (possibly empty), unless `context` is
// gone by then.
void loadDroppedFileURLs(const QMimeData* mime, QObject* context, std::function<void(const QStringList&)> done);

} // namespace dnd
