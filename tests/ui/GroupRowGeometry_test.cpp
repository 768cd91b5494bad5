// Where a drop lands among the editor's rows and where its line is drawn.
#include "ui/groups/GroupRowGeometry.h"

#include <gtest/gtest.h>

using namespace groupRows;

TEST(GroupRowGeometry, DropIndexIsTheFirstRowWhoseMiddleLiesBelow)
{
    // Rows 26 high from y = 4: middles at 17, 43, 69, 95, 121.
    struct Case {
        int rows;
        double y;
        int want;
    };
    const Case cases[] = {
        {5, 0, 0},   {5, 16.9, 0}, {5, 17, 1},  {5, 60, 2}, // above the third row's middle: before it
        {5, 70, 3},  {5, 120, 4},  {5, 122, 5}, {5, 900, 5}, // below the last middle: after it
        {0, 10, 0},  {1, -40, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dropIndex(c.rows, c.y), c.want) << c.rows << " rows, y " << c.y;
}

TEST(GroupRowGeometry, TheLineMarksARowsTopOrTheLastRowsBottom)
{
    EXPECT_EQ(insertionY(2, 5), rowRect(2, 100).top());
    EXPECT_EQ(insertionY(5, 5), rowRect(4, 100).bottom());
    EXPECT_EQ(insertionY(0, 0), 0);
    EXPECT_EQ(insertionBarTop(0, 0), kPad) << "never above the stack of rows";
    EXPECT_EQ(rowAt(3, 5), -1);
    EXPECT_EQ(rowAt(4 + 26 * 4 + 25, 5), 4);
    EXPECT_EQ(rowAt(4 + 26 * 5, 5), -1);
}
