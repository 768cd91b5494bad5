// What a pad click and a file drop on a pad do: the model's pad commands, in
// one place the panel and its tests share.
#pragma once

#include <QStringList>

class AppModel;

namespace fxTexts {

// A pad with a file plays; an empty one asks for its file. pressedAt: the
// window system's time of the click; 0 when not known.
void padClick(AppModel& m, int index, quint64 pressedAt = 0);
// One file goes to that pad; a folder or several files are spread over the
// pads (or asked about when some already hold one).
void padDrop(AppModel& m, int index, const QStringList& paths);

} // namespace fxTexts
