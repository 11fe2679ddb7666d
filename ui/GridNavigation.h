// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The arithmetic of a string grid without the widget: which rows are in
// view, where a row and a column start, and where each navigation key moves
// the selection. All positions are in pixels inside the grid; rows and
// columns count from 0, the fixed (title) ones first.

#include <span>

namespace kst {

// Width of the line left of and above the first cell and after every cell.
inline constexpr int kGridLineWidth = 1;

struct GridShape {
    int colCount = 0;
    int rowCount = 0;
    int fixedCols = 0;
    int fixedRows = 0;
};

struct GridCell {
    int col = 0;
    int row = 0;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

// Rows of height `rowHeight` that fit in a grid `height` pixels high, fixed rows included; never negative.
int RowsInView(int height, int rowHeight);
// Non-fixed rows in view below the fixed ones; at least 1, so that the current row always has a place.
int DataRowsInView(int rowsInView, int fixedRows);
// Left edge of column `col`, after the lines and widths of the columns before it.
int ColumnLeft(std::span<const int> widths, int col);
// Width and height of a whole grid: 1 + sum(w + 1) by 1 + rows * (rowHeight + 1).
int GridWidthFor(std::span<const int> widths);
int GridHeightFor(int rows, int rowHeight);
// Top edge of row `row` when the first non-fixed row in view is `topRow`;
// fixed rows always stand at the top. -1 when the row is scrolled out of view.
int RowTopInView(int row, int fixedRows, int topRow, int dataRowsInView, int rowHeight);
// `topRow` held between the first non-fixed row and the last top row that still fills the view.
int ClampTopRow(int topRow, const GridShape& shape, int dataRowsInView);
// The top row that brings `row` into view with the least scrolling; `topRow` when it is in view or fixed.
int TopRowShowing(int row, int topRow, int fixedRows, int dataRowsInView);

// Where Tab (forward) or Shift+Tab (back) moves from `from`: along the row,
// on to the next row's first non-fixed cell, and round from the last cell to the first.
GridCell TabTarget(GridCell from, const GridShape& shape, bool back);
// Rows that Page Up and Page Down move to: one view further, held inside the non-fixed rows.
int PageUpRow(int row, int fixedRows, int dataRowsInView);
int PageDownRow(int row, int rowCount, int dataRowsInView);
// The row that Enter moves to: the next one, or from `lastRow` on, round to `firstRow`.
int RowAfterEnter(int row, int firstRow, int lastRow);
// Whether Left or Right, pressed in the cell editor, leaves the cell instead
// of moving the text cursor: when the whole text is selected, or nothing is
// selected and the cursor stands at that end of the text.
bool ArrowLeavesEditor(bool right, bool wholeTextSelected, bool anySelected, int cursor, int textLength);

}  // namespace kst
