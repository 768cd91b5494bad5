/*
 * Holds a 72-pixel-high strip open with an empty widget of free width.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeNowStrip(AppModel&, QWidget* parent)
{
    return slotWidget(parent, 0, 72);
}
