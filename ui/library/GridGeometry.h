// How the library grid divides its area: how many columns and rows of a page
// fit, how tall a row is, and where each track of the page lies. Plain
// arithmetic on points, so the paging the operator sees is tested directly.
#pragma once

#include <QRectF>

struct GridGeometry {
    int columns = 1;
    int rows = 1;       // rows per page (tile lines in tile mode)
    int rowHeight = 25; // points, the gap below a row included
};

// n: tracks in the view; w, h: the grid's size in points. A short list
// stretches its rows to fill the height (list up to 34, tiles up to 69); a
// long one is paged with rows of 25 (tiles 44).
GridGeometry libraryGridGeometry(int n, bool tileMode, double w, double h);

// The width of one column: 8 points of margin left and right, 14 between
// columns.
double libraryColumnWidth(const GridGeometry& g, double w);

// Where the track at offset e of the page lies: tiles fill a line left to
// right, the list fills its first column top to bottom. The rectangle leaves
// the gap below the row (1 point in the list, 4 between tiles).
QRectF libraryCellRect(const GridGeometry& g, bool tileMode, double w, int e);
