/*
 * Works out the library grid in two steps: libraryGridGeometry settles columns, row height and
 * rows from the area and the track count, and the other two functions turn that result into
 * rectangles.
 */
#include "ui/library/GridGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMargin = 8; // left and right
constexpr double kGap = 14;   // between columns
constexpr double kTop = 2;
constexpr double kListSlack = 7; // of the height, never given to rows
constexpr double kTileSlack = 4;
constexpr int kTileColumns = 3;
} // namespace

GridGeometry libraryGridGeometry(int n, bool tileMode, double w, double h)
{
    GridGeometry g;
    if (tileMode) {
        g.columns = kTileColumns;
        const int lines = (std::max(n, 0) + kTileColumns - 1) / kTileColumns;
        // Ten tiles in a height of 300 make 4 lines; 296 / 4 = 74 is capped at 69, and 4 lines
        // fit.
        const int fit = int(std::floor((h - kTileSlack) / std::max(1, lines)));
        g.rowHeight = std::min(std::max(fit, 44), 69);
        g.rows = std::max(1, int(std::floor((h - kTileSlack) / g.rowHeight)));
        return g;
    }
    g.columns = w >= 1400 ? int(std::floor((w + kGap) / 470)) : w >= 640 ? 2 : 1;
    const int lines = (std::max(n, 1) + g.columns - 1) / g.columns;
    // With 100 tracks in 800 by 500 there are 2 columns of 50 lines; 493 / 50 gives 9, raised to
    // 25, so a page has 19 rows.
    const int fit = int(std::floor((h - kListSlack) / lines));
    g.rowHeight = std::max(std::min(fit, 34), 25);
    g.rows = std::max(1, int(std::floor((h - kListSlack) / g.rowHeight)));
    return g;
}

double libraryColumnWidth(const GridGeometry& g, double w)
{
    return (w - 2 * kMargin - kGap * (g.columns - 1)) / g.columns;
}

QRectF libraryCellRect(const GridGeometry& g, bool tileMode, double w, int e)
{
    const int row = tileMode ? e / g.columns : e % g.rows;
    const int column = tileMode ? e % g.columns : e / g.rows;
    const double cw = libraryColumnWidth(g, w);
    return QRectF((cw + kGap) * column + kMargin, row * g.rowHeight + kTop, cw, g.rowHeight - (tileMode ? 4 : 1));
}
