#include "ui/pads/FxPadLook.h"

#include "library/Group.h"
#include "library/TextUtil.h"
#include "ui/pads/FxTexts.h"
#include "ui/shell/Theme.h"

#include <QStringList>

#include <algorithm>

namespace fxpanel {

bool hasFile(const FxSlot& pad)
{
    return pad.filePath && !pad.filePath->isEmpty();
}

QColor padColor(const FxSlot& pad)
{
    return quorla::colorFromHex(groupColorHex(pad.color));
}

double progress(const FxSlot& pad)
{
    if (!pad.isPlaying() || !(pad.dur > 0))
        return 0;
    return std::clamp(pad.pos / pad.dur, 0.0, 1.0);
}

QString activeText(const std::vector<FxSlotRef>& pads)
{
    QStringList parts;
    for (const FxSlotRef& p : pads)
        if (p->isPlaying())
            parts.append(p->name + QLatin1Char(' ') + formatTime(p->dur - p->pos, false));
    return parts.join(QStringLiteral(" · "));
}

bool anySounding(const std::vector<FxSlotRef>& pads)
{
    return std::any_of(pads.begin(), pads.end(), [](const FxSlotRef& p) { return p->isPlaying(); });
}

QString tileHelp(const FxSlot& pad)
{
    if (!hasFile(pad))
        return emptyHelp;
    return pad.name + QStringLiteral(" · ") + formatTime(pad.dur, false) + assignedHelpTail;
}

} // namespace fxpanel
