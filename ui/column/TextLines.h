// Text wrapped onto at most a given number of lines in a box, the last line
// cut with an ellipsis when the text needs more.
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The lines the text takes at `width`, at most `maxLines` (at least one).
QStringList wrapLines(const QString& text, const QFont& font, double width, int maxLines);

// Draws the lines of wrapLines from the top of `box`, left-aligned, in the
// painter's pen.
void drawLines(QPainter& p, const QRectF& box, const QFont& font, const QString& text, int maxLines);
