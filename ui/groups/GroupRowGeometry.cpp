/*
 * Turns row numbers into positions and back by arithmetic on the fixed row height, so the cost
 * does not grow with the number of rows.
 */
#include "ui/groups/GroupRowGeometry.h"

#include <algorithm>
#include <cmath>

namespace groupRows {

QRectF rowRect(int index, double width)
{
    return {kPad, kPad + index * kRowH, std::max(0.0, width - 2 * kPad), kRowH};
}

int rowAt(double y, int rows)
{
    if (y < kPad)
        return -1;
    const int i = int(std::floor((y - kPad) / kRowH));
    return i < rows ? i : -1;
}

int dropIndex(int rows, double y)
{
    // Smallest i with kPad + i·kRowH + kRowH/2 > y.
    const double middle0 = kPad + kRowH / 2;
    // With 3 rows the first middle is at 17: y 16 gives 0, y 17 gives 1, y 50 gives 2, and y 500
    // is clamped to 3.
    const double i = std::floor((y - middle0) / kRowH) + 1;
    return int(std::clamp(i, 0.0, double(rows)));
}

double insertionY(int line, int rows)
{
    if (rows <= 0)
        return 0;
    if (line < rows)
        return rowRect(std::max(line, 0), 0).top();
    return rowRect(rows - 1, 0).bottom();
}

double insertionBarTop(int line, int rows)
{
    return kPad + std::max(0.0, insertionY(line, rows) - 1.5);
}

double contentHeight(int rows, double visible)
{
    return std::max(visible, 2 * kPad + rows * kRowH);
}

} // namespace groupRows
