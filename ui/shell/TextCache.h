// Text shaped once and drawn many times. A frame of the window paints the
// same few hundred texts it painted the frame before; shaping them (finding
// glyphs, kerning, breaking lines, eliding) costs far more than drawing the
// glyphs, so the shaped result is kept per text, font, width and device
// resolution. Main thread only.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>

class QPaintDevice;
class QPainter;
class QPointF;
class QRectF;

namespace quorla {

// One line, or lines broken at a width, ready to draw.
struct LaidText {
    QList<QGlyphRun> runs; // positioned from the block's top left
    double width = 0;      // the widest line's natural width
    double height = 0;     // the lines' heights together
    double ascent = 0;     // the first line's ascent and descent
    double descent = 0;
};

// The text on one line, as QPainter::drawText would shape it on the device
// (none: the screen).
LaidText laidLine(const QFont& font, const QString& text, const QPaintDevice* device = nullptr);
// The text broken between words where it can and inside a word where it
// must, and at every "\n", each line at most width wide and aligned in it.
LaidText laidBlock(const QFont& font, const QString& text, double width, Qt::Alignment align,
                   const QPaintDevice* device = nullptr);
// QFontMetricsF::horizontalAdvance and elidedText (at the right), remembered.
double textAdvance(const QFont& font, const QString& text);
QString elidedRight(const QFont& font, const QString& text, double width);

// Draws laid text with its top left at the point, in the painter's pen.
void drawLaid(QPainter& p, const QPointF& topLeft, const LaidText& text);
// QPainter::drawText(rect, flags, text) for one line in the painter's font
// and pen: horizontal alignment left, right or centred, vertical top,
// bottom or centred. Text with a line break is handed to drawText itself.
void drawTextLine(QPainter& p, const QRectF& rect, int flags, const QString& text);
// QPainter::drawText(baseline origin, text) in the painter's font and pen.
void drawTextAt(QPainter& p, const QPointF& baselineOrigin, const QString& text);

} // namespace quorla
