/*
 * Returns an empty widget fixed on both sides, 28 by 58 pixels.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeLevelMeters(AppModel&, QWidget* parent)
{
    return slotWidget(parent, 28, 58);
}
