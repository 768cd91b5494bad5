// What Qt draws itself (scroll bars, menus, tooltips, the file dialog's own
// widgets) follows the theme: one style for the whole program and a palette
// made from the theme's colours, replaced whenever the theme changes.
#pragma once

#include "ui/shell/Theme.h"

#include <QPalette>

namespace quorla {

QPalette themePalette(const Theme& theme);

// Fusion once for the run, then the theme's palette for every widget.
void applyAppLook(const Theme& theme);

} // namespace quorla
