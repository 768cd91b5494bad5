// The library grid's paging arithmetic: columns, rows and row heights for a
// table of sizes and view lengths, and where the tracks of a page lie.
#include "ui/library/GridGeometry.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    int n;
    bool tile;
    double w, h;
    int columns, rows, rowHeight;
};

TEST(GridGeometry, ColumnsRowsAndRowHeights)
{
    const Case cases[] = {
        // list columns by width
        {100, false, 639, 600, 1, 23, 25},
        {100, false, 640, 600, 2, 23, 25},
        {100, false, 1399, 600, 2, 23, 25},
        {100, false, 1400, 600, 3, 23, 25}, // floor(1414 / 470)
        {100, false, 1866, 600, 4, 23, 25},
        // a short list stretches its rows to at most 34
        {3, false, 500, 200, 1, 5, 34},
        // a long one is paged at 25
        {100, false, 500, 200, 1, 7, 25},
        // between the bounds the rows fill the height exactly
        {6, false, 500, 187, 1, 6, 30},
        // tiles: always three columns, rows up to 69, down to 44
        {1, true, 900, 300, 3, 4, 69},
        {18, true, 900, 300, 3, 6, 49},
        {18, true, 900, 200, 3, 4, 44},
        // an empty view still reports one line
        {0, false, 500, 200, 1, 5, 34},
        {0, true, 900, 300, 3, 4, 69},
        // a grid not laid out yet has one row
        {10, false, 0, 0, 1, 1, 25},
    };
    for (const Case& c : cases) {
        const GridGeometry g = libraryGridGeometry(c.n, c.tile, c.w, c.h);
        EXPECT_EQ(g.columns, c.columns) << c.n << " " << c.w << "×" << c.h;
        EXPECT_EQ(g.rows, c.rows) << c.n << " " << c.w << "×" << c.h;
        EXPECT_EQ(g.rowHeight, c.rowHeight) << c.n << " " << c.w << "×" << c.h;
    }
    const GridGeometry tiles = libraryGridGeometry(1, true, 900, 300);
    EXPECT_EQ(tiles.columns * tiles.rows, 12); // the page
}

// The list fills its first column top to bottom; tiles fill a line left to
// right. Margins 8, 14 between columns, 2 at the top, 1 (list) or 4 (tiles)
// below a row.
TEST(GridGeometry, PlacesListByColumnsAndTilesByLines)
{
    const GridGeometry list{2, 3, 25};
    const double w = 1000, cw = (1000 - 16 - 14) / 2.0;
    EXPECT_DOUBLE_EQ(libraryColumnWidth(list, w), cw);
    EXPECT_EQ(libraryCellRect(list, false, w, 0), QRectF(8, 2, cw, 24));
    EXPECT_EQ(libraryCellRect(list, false, w, 2), QRectF(8, 52, cw, 24));
    EXPECT_EQ(libraryCellRect(list, false, w, 3), QRectF(8 + cw + 14, 2, cw, 24));

    const GridGeometry tiles{3, 4, 69};
    const double tw = (1000 - 16 - 28) / 3.0;
    EXPECT_EQ(libraryCellRect(tiles, true, w, 1), QRectF(8 + tw + 14, 2, tw, 65));
    EXPECT_EQ(libraryCellRect(tiles, true, w, 3), QRectF(8, 71, tw, 65));
}

} // namespace
