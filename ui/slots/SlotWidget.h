// An empty area of a fixed size standing in for a panel that does not exist
// yet; 0 leaves that side free.
#pragma once

#include <QWidget>

inline QWidget* slotWidget(QWidget* parent, int width, int height)
{
    auto* w = new QWidget(parent);
    if (width > 0)
        w->setFixedWidth(width);
    if (height > 0)
        w->setFixedHeight(height);
    return w;
}
