/*
 * Keeps a 36-pixel-high bar free with an empty widget of any width.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeTitleBar(AppModel&, QWidget* parent)
{
    return slotWidget(parent, 0, 36);
}
