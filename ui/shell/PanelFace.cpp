/*
 * Paints the fill first and the border second, so the border covers the fill's edge.
 */
#include "ui/shell/PanelFace.h"

#include "ui/shell/Fills.h"

namespace quorla {

void paintPanelFace(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& border)
{
    fillRounded(p, r, radius, fill);
    // A 1 px pen is centred on its path, hence the half-pixel inset; a radius of 8 becomes 7.5.
    strokeRounded(p, r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, border, 1);
}

} // namespace quorla
