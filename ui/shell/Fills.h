// Rounded faces, borders and thin shapes painted so the raster engine does
// the work on the painting thread. Qt hands every batch of 96 or more spans
// to its thread pool and waits for it: an antialiased rounded rectangle or a
// one-pixel border as tall as a panel is such a batch, and for a fill of that
// size the hand-over costs more than the fill. These draw the same pixels in
// pieces: the flat middle as plain rectangles, the rounded ends and thin
// slanted shapes in bands of a few rows. Where the pieces would not meet on
// whole device pixels (fractional positions, rotation) they draw as before.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace quorla {

// QPainter::drawRoundedRect(r, radius, radius) with no pen and this colour.
// Like those calls, it leaves no pen and that brush set.
void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& fill);

// QPainter::drawRoundedRect(r, radius, radius) with a solid pen of this
// colour and width and no brush: r and radius are the pen's
// centre line, as drawRoundedRect takes them. It leaves that pen and no
// brush set.
void strokeRounded(QPainter& p, const QRectF& r, double radius, const QColor& color, double width);

// QPainter::fillRect(r, colour) for a rectangle on whole pixels; a tall one
// in a see-through colour is filled a band at a time.
void fillRows(QPainter& p, const QRectF& r, const QColor& fill);

// QPainter::drawConvexPolygon in the painter's brush, no pen (left unset).
void fillConvex(QPainter& p, const QPointF* points, int count);

} // namespace quorla
