/*
 * Measures and places children on wrapped lines. The two functions in flow apply one wrapping
 * rule, the first adding up the total size and the second giving the corners, and FlowLayout feeds
 * both with the size hints of its visible items. Their line breaks must stay the same, or the
 * height promised by heightForWidth would not match what setGeometry lays out.
 */
#include "ui/library/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace flow {

QSizeF sizeThatFits(const std::vector<QSizeF>& sizes, double w, double spacing, double lineSpacing)
{
    double x = 0, y = 0, lineHeight = 0, widest = 0;
    for (const QSizeF& s : sizes) {
        // The test on x keeps the first child of a line from wrapping, so a child that is too wide
        // leaves no empty line above it. Widths 50, 40 and 30, all 28 high, in w = 100 with both
        // spacings 6: x reaches 56, then 102, the third wraps to y = 34, and the result is 100 by
        // 62.
        if (x > 0 && x + s.width() > w) {
            y += lineHeight + lineSpacing;
            x = 0;
            lineHeight = 0;
        }
        x += s.width() + spacing;
        lineHeight = std::max(lineHeight, s.height());
        widest = std::max(widest, x);
    }
    return {std::min(w, widest), y + lineHeight};
}

std::vector<QPointF> place(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing, double lineSpacing)
{
    std::vector<QPointF> at;
    at.reserve(sizes.size());
    double x = bounds.left(), y = bounds.top(), lineHeight = 0;
    for (const QSizeF& s : sizes) {
        if (x > bounds.left() && x + s.width() > bounds.right()) {
            y += lineHeight + lineSpacing;
            x = bounds.left();
            lineHeight = 0;
        }
        at.emplace_back(x, y);
        x += s.width() + spacing;
        lineHeight = std::max(lineHeight, s.height());
    }
    return at;
}

} // namespace flow

FlowLayout::FlowLayout(double spacing, double lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, though not the widgets in them; takeAt answers null once the list
    // is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int FlowLayout::count() const
{
    return int(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// A hidden child takes no place.
std::vector<QSizeF> FlowLayout::idealSizes() const
{
    std::vector<QSizeF> sizes;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            sizes.emplace_back(item->sizeHint());
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    return int(std::ceil(flow::sizeThatFits(idealSizes(), width, spacing_, lineSpacing_).height()));
}

QSize FlowLayout::sizeHint() const
{
    // Nothing wraps at infinite width, so the preferred size is a single line.
    const QSizeF s = flow::sizeThatFits(idealSizes(), flow::unbounded, spacing_, lineSpacing_);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

QSize FlowLayout::minimumSize() const
{
    QSize s;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            s = s.expandedTo(item->sizeHint());
    return s;
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // Filtered by the same test as idealSizes, so that index i means the same child in shown,
    // sizes and at.
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            shown.push_back(item);
    const std::vector<QSizeF> sizes = idealSizes();
    const std::vector<QPointF> at = flow::place(sizes, QRectF(rect), spacing_, lineSpacing_);
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(QRect(at[i].toPoint(), sizes[i].toSize()));
}
