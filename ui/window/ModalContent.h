// Which view a dialog shows: one builder per dialog kind. The small dialogs
// of the window shell are made here; the others come from the parts that own
// them (ui/Panels.h), with the list heights the window's height allows.
#pragma once

#include "model/ModelState.h"

#include <QSize>

class AppModel;
class QWidget;

namespace quorla {

// The content of the open dialog in a window of size `window`.
QWidget* makeModalContent(AppModel& m, const ModalSpec& spec, QSize window, QWidget* parent);

// Brings a shown content up to date with the model (the quit dialog's decks,
// the queue options, the progress); the others follow the model themselves.
void refreshModalContent(AppModel& m, QWidget* content);

// The list heights handed to the dialogs that scroll a list of their own.
int sourceListHeight(int windowHeight);      // 0.46 H
int previewListHeight(int windowHeight);     // 0.3 H
int missingListHeight(int windowHeight);     // 0.4 H
int groupEditorListHeight(int windowHeight); // max(H − 380, 240)

} // namespace quorla
