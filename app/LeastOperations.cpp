// Operations the key router calls whose real bodies belong to the pad
// editor. Until it lands they do nothing the operator could mistake for a
// result: no menu, no dialog, no change. Each goes when its real body lands.
#include "app/AppModel.h"

void AppModel::fxPadMenu(int)
{
}
