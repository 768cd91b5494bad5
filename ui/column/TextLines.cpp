/*
 * Breaks text into a limited number of lines with QTextLayout and paints them one below another.
 * drawLines takes its lines from wrapLines, so measuring and painting agree as long as both get
 * the same font and width.
 */
#include "ui/column/TextLines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

QStringList wrapLines(const QString& text, const QFont& font, double width, int maxLines)
{
    maxLines = std::max(1, maxLines);
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        // The break is known only after setLineWidth, so the line's text length is read after that
        // call.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With maxLines 3, two lines are stored as broken and the third gets everything left;
        // simplified turns line breaks in that rest into spaces.
        if (int(lines.size()) == maxLines - 1) {
            // The last line shown takes the rest, cut to fit.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(fm.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// Only the box's left, top and width count: its height does not limit the lines, maxLines does.
void drawLines(QPainter& p, const QRectF& box, const QFont& font, const QString& text, int maxLines)
{
    const QFontMetricsF fm(font);
    p.setFont(font);
    double y = box.top();
    for (const QString& line : wrapLines(text, font, box.width(), maxLines)) {
        p.drawText(QRectF(box.left(), y, box.width(), fm.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   line);
        y += fm.height();
    }
}
