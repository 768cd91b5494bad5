// How a theme reaches the widgets: it is put on a window (or any container)
// and every widget inside reads it from its nearest ancestor when it paints.
// A widget outside any themed container paints dark.
#pragma once

#include "ui/shell/Theme.h"

class QWidget;

namespace quorla {

// The theme in force for the widget: its own or its nearest ancestor's.
const Theme& themeOf(const QWidget* widget);

// Puts the theme on the container and repaints it and everything inside it.
void putTheme(QWidget* container, const Theme& theme);

} // namespace quorla
