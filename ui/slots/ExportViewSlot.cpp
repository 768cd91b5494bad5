/*
 * Makes an empty widget 120 pixels high with its width left free.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeExportView(AppModel&, const modal::Export&, QWidget* parent)
{
    return slotWidget(parent, 0, 120);
}
