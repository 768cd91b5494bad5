/*
 * Reserves a column 356 pixels wide, empty and free in height.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeRightColumn(AppModel&, QWidget* parent)
{
    return slotWidget(parent, 356, 0);
}
