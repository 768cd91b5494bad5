// Moving between the steps of a dialog is opening another modal: the one
// shown is replaced, and the host builds the new one afresh.
#pragma once

#include "model/ModelState.h"

class AppModel;

namespace quorla {

// Opens a dialog whose kind carries nothing (the import dialog, the playlist
// chooser) in place of the open one, with no action on closing.
void presentPlainModal(AppModel& m, const ModalKind& kind, double width);

} // namespace quorla
