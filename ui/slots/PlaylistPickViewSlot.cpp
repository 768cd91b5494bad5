/*
 * Returns an empty widget whose height is 120 pixels and width unset.
 */
#include "ui/Panels.h"
#include "ui/slots/SlotWidget.h"

QWidget* makePlaylistPickView(AppModel&, QWidget* parent)
{
    return slotWidget(parent, 0, 120);
}
