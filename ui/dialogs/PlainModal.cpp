/*
 * Hands the kind and width straight to the model's openModal, keeping nothing.
 */
#include "ui/dialogs/PlainModal.h"

#include "app/AppModel.h"

namespace quorla {

void presentPlainModal(AppModel& m, const ModalKind& kind, double width)
{
    m.openModal(kind, width);
}

} // namespace quorla
