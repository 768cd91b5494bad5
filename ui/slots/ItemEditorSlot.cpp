/*
 * Makes an empty widget that takes whatever size its surroundings give it.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeItemEditor(AppModel&, QWidget* parent)
{
    return slotWidget(parent, 0, 0);
}
