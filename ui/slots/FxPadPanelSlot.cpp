/*
 * Returns an empty widget with neither side fixed, so layouts size it.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeFxPadPanel(AppModel&, QWidget* parent)
{
    return slotWidget(parent, 0, 0);
}
