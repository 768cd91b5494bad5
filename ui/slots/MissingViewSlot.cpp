/*
 * Makes an empty 120-pixel-high widget; neither model nor modal state is read.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeMissingView(AppModel&, const modal::Missing&, int, QWidget* parent)
{
    return slotWidget(parent, 0, 120);
}
