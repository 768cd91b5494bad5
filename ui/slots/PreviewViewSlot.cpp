/*
 * Makes a blank child widget, 120 pixels high, from parent alone.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makePreviewView(AppModel&, const modal::Preview&, int, QWidget* parent)
{
    return slotWidget(parent, 0, 120);
}
