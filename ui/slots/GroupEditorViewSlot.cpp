/*
 * Makes a blank area fixed at 120 pixels high, ignoring the other arguments.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeGroupEditorView(AppModel&, const modal::GroupEditor&, int, QWidget* parent)
{
    return slotWidget(parent, 0, 120);
}
