#include "ui/shell/TextCache.h"

#include <QFontMetricsF>
#include <QHash>
#include <QHashFunctions>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace quorla {

namespace {

// Past this many entries a cache starts again: a long run that shows ever
// new texts (searches, pages) keeps a bounded set, the current frame's texts
// come back at once.
constexpr qsizetype kMostEntries = 8192;

struct Key {
    QFont font;
    QString text;
    double width = -1; // -1: one line
    int align = 0;
    int dpi = 0; // the device's logical resolution: the font's pixel size follows it
    bool operator==(const Key& o) const
    {
        return width == o.width && align == o.align && dpi == o.dpi && text == o.text && font == o.font;
    }
};

size_t qHash(const Key& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.width, k.align, k.dpi);
}

template <typename V>
V& slot(QHash<Key, V>& cache, Key&& key, bool& fresh)
{
    auto it = cache.find(key);
    fresh = it == cache.end();
    if (fresh) {
        if (cache.size() >= kMostEntries)
            cache.clear();
        it = cache.insert(std::move(key), V{});
    }
    return *it;
}

int dpiOf(const QPaintDevice* device)
{
    return device ? device->logicalDpiY() : 0;
}

LaidText collect(QTextLayout& layout)
{
    LaidText out;
    out.runs = layout.glyphRuns();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        out.width = std::max(out.width, line.naturalTextWidth());
        out.height += line.height();
        if (i == 0) {
            out.ascent = line.ascent();
            out.descent = line.descent();
        }
    }
    return out;
}

} // namespace

LaidText laidLine(const QFont& font, const QString& text, const QPaintDevice* device)
{
    static auto& cache = *new QHash<Key, LaidText>; // kept to the end: no font is released after the application
    bool fresh = false;
    LaidText& laid = slot(cache, Key{font, text, -1, 0, dpiOf(device)}, fresh);
    if (fresh) {
        QTextLayout layout(text, font, const_cast<QPaintDevice*>(device));
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setPosition(QPointF(0, 0));
        layout.endLayout();
        laid = collect(layout);
    }
    return laid;
}

LaidText laidBlock(const QFont& font, const QString& text, double width, Qt::Alignment align,
                   const QPaintDevice* device)
{
    static auto& cache = *new QHash<Key, LaidText>;
    bool fresh = false;
    LaidText& laid = slot(cache, Key{font, text, std::max(1.0, width), int(align), dpiOf(device)}, fresh);
    if (fresh) {
        // A layout breaks lines only at a line separator; a "\n" would be
        // laid as nothing and run two paragraphs together, as drawText,
        // which swaps them, never does.
        QString lines = text;
        lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(lines, font, const_cast<QPaintDevice*>(device));
        QTextOption opt(align);
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1.0, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        laid = collect(layout);
    }
    return laid;
}

double textAdvance(const QFont& font, const QString& text)
{
    static auto& cache = *new QHash<Key, double>;
    bool fresh = false;
    double& w = slot(cache, Key{font, text, -1, 0, 0}, fresh);
    if (fresh)
        w = QFontMetricsF(font).horizontalAdvance(text);
    return w;
}

QString elidedRight(const QFont& font, const QString& text, double width)
{
    static auto& cache = *new QHash<Key, QString>;
    bool fresh = false;
    QString& shown = slot(cache, Key{font, text, width, 0, 0}, fresh);
    if (fresh)
        shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
    return shown;
}

void drawLaid(QPainter& p, const QPointF& topLeft, const LaidText& text)
{
    for (const QGlyphRun& run : text.runs)
        p.drawGlyphRun(topLeft, run);
}

void drawTextLine(QPainter& p, const QRectF& rect, int flags, const QString& text)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QChar::LineSeparator) || (flags & Qt::TextWordWrap)) {
        p.drawText(rect, flags, text);
        return;
    }
    const LaidText laid = laidLine(p.font(), text, p.device());
    // drawText centres the line's own ascent and descent, unrounded.
    const double height = laid.ascent + laid.descent;
    double x = rect.left(), y = rect.top();
    if (flags & Qt::AlignRight)
        x = rect.right() - laid.width;
    else if (flags & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - laid.width) / 2;
    if (flags & Qt::AlignBottom)
        y = rect.bottom() - height;
    else if (flags & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - height) / 2;
    // Like drawText, text larger than its box is cut at the box.
    const bool clip = !(flags & Qt::TextDontClip) && (laid.width > rect.width() || height > rect.height());
    if (clip) {
        p.save();
        p.setClipRect(rect, Qt::IntersectClip);
    }
    drawLaid(p, QPointF(x, y), laid);
    if (clip)
        p.restore();
}

void drawTextAt(QPainter& p, const QPointF& baselineOrigin, const QString& text)
{
    const LaidText laid = laidLine(p.font(), text, p.device());
    drawLaid(p, baselineOrigin - QPointF(0, laid.ascent), laid);
}

} // namespace quorla
