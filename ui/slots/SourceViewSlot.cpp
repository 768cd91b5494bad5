/*
 * Returns a blank area 120 pixels high that ignores the modal state.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeSourceView(AppModel&, const modal::Source&, int, QWidget* parent)
{
    return slotWidget(parent, 0, 120);
}
