// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "GridNavigation.h"

#include <algorithm>
#include <cstddef>

namespace kst {

// Does the integer arithmetic of scrolling, sizing and key moves for a grid. The functions keep no
// state and depend only on their arguments. The row count from the height gives the data rows in
// view, which the scrolling and paging functions then take.
int RowsInView(int height, int rowHeight) {
    // With height 130 and rows of 24, (130 - 1) / 25 gives 5; a partly visible row does not count.
    return std::max(0, (height - kGridLineWidth) / (rowHeight + kGridLineWidth));
}

int DataRowsInView(int rowsInView, int fixedRows) { return std::max(1, rowsInView - fixedRows); }

int ColumnLeft(std::span<const int> widths, int col) {
    int x = kGridLineWidth;
    for (int c = 0; c < col; ++c) x += widths[static_cast<std::size_t>(c)] + kGridLineWidth;
    return x;
}

int GridWidthFor(std::span<const int> widths) { return ColumnLeft(widths, static_cast<int>(widths.size())); }

int GridHeightFor(int rows, int rowHeight) { return kGridLineWidth + rows * (rowHeight + kGridLineWidth); }

int RowTopInView(int row, int fixedRows, int topRow, int dataRowsInView, int rowHeight) {
    if (row < fixedRows) return kGridLineWidth + row * (rowHeight + kGridLineWidth);
    if (row < topRow || row >= topRow + dataRowsInView) return -1;
    return kGridLineWidth + (fixedRows + row - topRow) * (rowHeight + kGridLineWidth);
}

int ClampTopRow(int topRow, const GridShape& shape, int dataRowsInView) {
    // With 4 rows, 1 fixed and room for 10, 4 - 10 is -6; the maximum raises it to 1, since clamp
    // needs ordered bounds.
    const int last = std::max(shape.fixedRows, shape.rowCount - dataRowsInView);
    return std::clamp(topRow, shape.fixedRows, last);
}

int TopRowShowing(int row, int topRow, int fixedRows, int dataRowsInView) {
    if (row < fixedRows) return topRow;
    if (row < topRow) return row;
    // Row 12 with 5 rows in view gives 8, so rows 8 to 12 show.
    if (row >= topRow + dataRowsInView) return row - dataRowsInView + 1;
    return topRow;
}

GridCell TabTarget(GridCell from, const GridShape& shape, bool back) {
    GridCell to = from;
    if (back) {
        if (--to.col < shape.fixedCols) {
            to.col = shape.colCount - 1;
            // Going back from the first non-fixed cell wraps both column and row, ending at the
            // last cell.
            if (--to.row < shape.fixedRows) to.row = shape.rowCount - 1;
        }
    } else {
        if (++to.col >= shape.colCount) {
            to.col = shape.fixedCols;
            if (++to.row >= shape.rowCount) to.row = shape.fixedRows;
        }
    }
    return to;
}

int PageUpRow(int row, int fixedRows, int dataRowsInView) { return std::max(fixedRows, row - dataRowsInView); }

int PageDownRow(int row, int rowCount, int dataRowsInView) { return std::min(rowCount - 1, row + dataRowsInView); }

int RowAfterEnter(int row, int firstRow, int lastRow) { return row >= lastRow ? firstRow : row + 1; }

bool ArrowLeavesEditor(bool right, bool wholeTextSelected, bool anySelected, int cursor, int textLength) {
    if (wholeTextSelected) return true;
    return !anySelected && cursor == (right ? textLength : 0);
}

}  // namespace kst
