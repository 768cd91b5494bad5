/*
 * Forwards pad input to the model: every click, but a drop only when it carries paths.
 */
#include "ui/pads/PadActions.h"

#include "app/AppModel.h"

namespace fxTexts {

void padClick(AppModel& m, int index, quint64 pressedAt)
{
    m.playFxPad(index, pressedAt);
}

void padDrop(AppModel& m, int index, const QStringList& paths)
{
    if (!paths.isEmpty())
        m.dropOnFxPad(index, paths);
}

} // namespace fxTexts
