#include "ui/pads/PadActions.h"

#include "app/AppModel.h"

namespace fxTexts {

void padClick(AppModel& m, int index)
{
    m.playFxPad(index);
}

void padDrop(AppModel& m, int index, const QStringList& paths)
{
    if (!paths.isEmpty())
        m.dropOnFxPad(index, paths);
}

} // namespace fxTexts
