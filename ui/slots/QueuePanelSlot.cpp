/*
 * Returns an empty widget without a fixed width or height.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeQueuePanel(AppModel&, QWidget* parent)
{
    return slotWidget(parent, 0, 0);
}
