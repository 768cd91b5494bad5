/*
 * Returns a blank 120-pixel-high area under parent; the model goes unused.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makeFxFilesView(AppModel&, const modal::FxFiles&, QWidget* parent)
{
    return slotWidget(parent, 0, 120);
}
