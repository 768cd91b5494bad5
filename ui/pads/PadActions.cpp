#include "ui/pads/PadActions.h"

#include "app/AppModel.h"
#include "app/FilePanels.h"
#include "app/FxPadTexts.h"
#include "ui/pads/FxPadLook.h"

#include <QFileInfo>

namespace fxpanel {

void padClick(AppModel& m, int index)
{
    if (index < 0 || index >= int(m.C->fx.size()))
        return;
    if (hasFile(*m.C->fx[size_t(index)])) {
        m.C->playFx(index);
        m.bump();
        return;
    }
    const QStringList chosen = chooseFiles(fxtexts::chooseFile(index), false, mediaExtensions());
    if (!chosen.isEmpty())
        m.assignFxFile(index, chosen.first());
}

void padDrop(AppModel& m, int index, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    if (paths.size() == 1 && QFileInfo(paths.first()).isFile())
        m.assignFxFile(index, paths.first());
    else
        m.loadFxFolder(paths);
}

} // namespace fxpanel
