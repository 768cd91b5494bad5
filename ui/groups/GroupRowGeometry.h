// Where the rows of a group editor pane lie, where a drop lands and where its
// insertion line is drawn. Positions are in the pane's content coordinates:
// origin at the top left of the scrolled content, outside its 4-point
// padding. Every row is 26 high, so each row's rectangle is known without
// laying it out. No widgets; any thread.
#pragma once

#include <QRectF>

namespace groupRows {

inline constexpr double kPad = 4;   // around the stack of rows
inline constexpr double kRowH = 26; // one row

QRectF rowRect(int index, double width);
// The row under y, or -1.
int rowAt(double y, int rows);
// The first row whose vertical middle lies below y; rows when there is none.
int dropIndex(int rows, double y);
// Where the line for an insertion index is: the top of that row, the bottom
// of the last row past the end, 0 without rows.
double insertionY(int line, int rows);
// Top of the 3-high insertion bar. It hangs from the top of the stack of rows
// (inside the padding) and is moved down by the line's place less half its
// height.
double insertionBarTop(int line, int rows);
// Height of the content: the rows and their padding, at least the visible
// height of the list.
double contentHeight(int rows, double visible);

} // namespace groupRows
