// Files dropped from the desktop on the window or on an effect pad: their
// paths, collected once and handed over together.
#pragma once

#include <QStringList>

#include <functional>

class QMimeData;

namespace dnd {

// A drag a file target takes: it carries file URLs and is none of ours.
bool carriesFiles(const QMimeData* mime);

// The local file paths the dropped data names, in its order. Web addresses,
// empty and broken URLs are left out; the others still come.
QStringList droppedFilePaths(const QMimeData* mime);

// Calls `done` exactly once, on the calling (main) thread, with the paths;
// an empty list when nothing usable came.
void loadDroppedFileURLs(const QMimeData* mime, const std::function<void(const QStringList&)>& done);

} // namespace dnd
