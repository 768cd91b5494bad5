// The face every panel, banner and highlighted row is drawn on: a rounded
// fill with a one-pixel border just inside its edge.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace quorla {

// Fills r, rounded by radius, and strokes a 1-px border whose outer edge is
// r's edge, so the border stays inside the widget and meets the fill's curve.
void paintPanelFace(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& border);

} // namespace quorla
