/*
 * Returns an empty child of parent, 120 pixels high and free in width.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeImportMainView(AppModel&, QWidget* parent)
{
    return slotWidget(parent, 0, 120);
}
