#include "ui/shell/Fonts.h"

#include "ui/shell/TextCache.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace quorla {

namespace {

double pointsFor(double pixels)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return pixels * 72.0 / (dpi > 0 ? dpi : 96.0);
}

QFont make(const QString& family, double size, QFont::Weight weight)
{
    QFont f(family);
    f.setPointSizeF(pointsFor(size));
    f.setWeight(weight);
    f.setKerning(true);
    return f;
}

} // namespace

QFont uiFont(double size, QFont::Weight weight)
{
    return make(QStringLiteral("Inter"), size, weight);
}

QFont monoFont(double size, QFont::Weight weight)
{
    QFont f = make(QStringLiteral("DejaVu Sans Mono"), size, weight);
    f.setStyleHint(QFont::Monospace);
    return f;
}

namespace {

// Walks the text as runs of non-digits (kept whole, so they keep their
// kerning) and single digits centred in digit cells; `draw` gets each piece
// with its x offset. Returns the total width.
template <typename Advance, typename Draw>
double walkTabular(Advance advance, const QString& text, Draw draw)
{
    double cell = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        cell = std::max(cell, advance(QString(QChar(d))));
    double x = 0;
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype end) {
        if (end > runStart) {
            const QString run = text.mid(runStart, end - runStart);
            draw(x, run);
            x += advance(run);
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isDigit())
            continue;
        flushRun(i);
        const QString digit(text[i]);
        draw(x + (cell - advance(digit)) / 2, digit);
        x += cell;
        runStart = i + 1;
    }
    flushRun(text.size());
    return x;
}

// The widths a running clock and a page of lengths ask for again and again.
auto cachedAdvance(const QFont& font)
{
    return [&font](const QString& piece) { return textAdvance(font, piece); };
}

} // namespace

double tabularWidth(const QFontMetricsF& fm, const QString& text)
{
    return walkTabular([&fm](const QString& piece) { return fm.horizontalAdvance(piece); }, text,
                       [](double, const QString&) {});
}

double tabularWidth(const QFont& font, const QString& text)
{
    return walkTabular(cachedAdvance(font), text, [](double, const QString&) {});
}

void drawTabular(QPainter& p, const QPointF& origin, const QString& text)
{
    const QFont font = p.font();
    walkTabular(cachedAdvance(font), text,
                [&](double x, const QString& piece) { drawTextAt(p, QPointF(origin.x() + x, origin.y()), piece); });
}

} // namespace quorla
