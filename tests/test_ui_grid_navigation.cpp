// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The string grid's arithmetic without a widget: rows in view, where rows and
// columns start, and where each navigation key moves the selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/GridNavigation.h"

namespace kst {
namespace {

// The window's grids: general data (2 x 10, one title row), layers (6 columns,
// two title rows, 3 layers) and steps (2 columns, two title rows, steps 0..20).
constexpr GridShape kGeneral{2, 10, 1, 1};
// The values read as columns, rows in all, first data column and first data row. So 5 rows here
// are 2 titles and 3 layers: data rows 2 to 4, data columns 1 to 5.
constexpr GridShape kLayers{6, 5, 1, 2};
// Steps 0 to 20 are 21 rows, and the 2 title rows make 23. Data rows run from 2 to 22, numbers
// that many expected values below rest on.
constexpr GridShape kSteps{2, 23, 1, 2};

// Names each case of a table after its `name`.
constexpr auto CaseName = [](const auto& p) { return std::string(p.param.name); };

// --- Rows in view and edges --------------------------------------------------

struct RowsInViewCase {
    // Becomes the test's name through CaseName, so it must be unique in its table and hold only
    // characters that GoogleTest allows in a name, with no spaces.
    const char* name;
    int height;
    int rowHeight;
    int rows;
};

class RowsInViewTable : public testing::TestWithParam<RowsInViewCase> {};

// A grid of n rows is 1 + n * (rowHeight + 1) pixels high: one line on top, then a line under each
// row. With rows of 18, 248 gives (248 - 1) / 19 = 13, while 190 gives 9 and a remainder that does
// not count as a row. Heights of zero and below must give 0, not a negative count.
TEST_P(RowsInViewTable, CountsWholeRowsWithTheirLines) {
    const RowsInViewCase& c = GetParam();
    EXPECT_EQ(RowsInView(c.height, c.rowHeight), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowsInViewTable,
    testing::Values(RowsInViewCase{"StepGridScrolled", 248, 18, 13}, RowsInViewCase{"GeneralGrid", 191, 18, 10},
                    RowsInViewCase{"OnePixelShort", 190, 18, 9}, RowsInViewCase{"OnlyTheTopLine", 1, 18, 0},
                    RowsInViewCase{"NoHeight", 0, 18, 0}, RowsInViewCase{"ShrunkBelowZero", -30, 18, 0}),
    CaseName);

// The title rows come off the rows in view: 13 - 2 = 11. The result stays at 1 even when the
// titles fill the view or more (2 - 2 and 0 - 2), so paging and scrolling have a step to work
// with.
TEST(DataRowsInView, AtLeastOneRowBelowTheTitles) {
    EXPECT_EQ(DataRowsInView(13, 2), 11);
    EXPECT_EQ(DataRowsInView(3, 2), 1);
    EXPECT_EQ(DataRowsInView(2, 2), 1);
    EXPECT_EQ(DataRowsInView(0, 2), 1);
}

TEST(ColumnLeft, OneLineBeforeEachColumnAndAfterEachWidth) {
    const std::vector<int> widths{50, 65, 65, 65, 65, 65};
    EXPECT_EQ(ColumnLeft(widths, 0), 1);
    // 1 for the outer line, 50 for column 0 and 1 for the line after it make 52. Column 2 then
    // starts at 52 + 65 + 1 = 118.
    EXPECT_EQ(ColumnLeft(widths, 1), 52);
    EXPECT_EQ(ColumnLeft(widths, 2), 118);
    // The right edge of the last column plus its line is the grid's width, 1 + sum(w + 1).
    EXPECT_EQ(ColumnLeft(widths, 6), 382);
}

// The window's grids, as they stand on the screen.
TEST(GridSize, OnePixelLinesAroundEveryCell) {
    // 1 + (180 + 1) + (200 + 1) = 383. Without any column the outer line alone is left, hence 1
    // for the empty list below.
    EXPECT_EQ(GridWidthFor(std::vector<int>{180, 200}), 383);
    EXPECT_EQ(GridWidthFor(std::vector<int>{50, 65, 65, 65, 65, 65}), 382);
    EXPECT_EQ(GridWidthFor(std::vector<int>{50, 65}), 118);
    EXPECT_EQ(GridWidthFor(std::vector<int>{}), 1);
    // 1 + 10 * 19 = 191, the inverse of RowsInView: the heights 191 and 248 here are the ones that
    // give 10 and 13 rows there. A change to the line width has to reach both functions.
    EXPECT_EQ(GridHeightFor(10, 18), 191);
    EXPECT_EQ(GridHeightFor(5, 18), 96);
    EXPECT_EQ(GridHeightFor(13, 18), 248);
    EXPECT_EQ(GridHeightFor(0, 18), 1);
}

struct RowTopCase {
    const char* name;
    int row;
    // The first data row shown below the titles, counted over all rows, so it is 2 and not 0 when
    // nothing is scrolled.
    int topRow;
    int top;  // -1: out of view
};

class RowTopInViewTable : public testing::TestWithParam<RowTopCase> {};

// The step grid: two title rows of 18 px, 11 data rows in view.
TEST_P(RowTopInViewTable, TitlesStayDataRowsScroll) {
    // A title row stands at 1 + row * 19 whatever topRow is. A data row stands at 1 + (2 + row -
    // topRow) * 19 while it lies in topRow to topRow + 10. Row 22 with topRow 12 gives 1 + 12 * 19
    // = 229, the same place as row 12 with topRow 2; row 13 with topRow 2 is one too far and gives
    // -1.
    const RowTopCase& c = GetParam();
    EXPECT_EQ(RowTopInView(c.row, 2, c.topRow, 11, 18), c.top);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowTopInViewTable,
                         testing::Values(RowTopCase{"FirstTitle", 0, 2, 1}, RowTopCase{"SecondTitle", 1, 2, 20},
                                         RowTopCase{"TitleWhileScrolled", 1, 12, 20},
                                         RowTopCase{"FirstDataRow", 2, 2, 39}, RowTopCase{"LastInView", 12, 2, 229},
                                         RowTopCase{"BelowTheView", 13, 2, -1},
                                         RowTopCase{"TopWhenScrolled", 12, 12, 39},
                                         RowTopCase{"AboveTheView", 11, 12, -1},
                                         RowTopCase{"LastRowScrolledIn", 22, 12, 229}),
                         CaseName);

// --- Scrolling ---------------------------------------------------------------

struct TopRowCase {
    const char* name;
    // The top row asked for, which may lie outside the range that can be scrolled to.
    int wanted;
    int top;
};

class ClampTopRowTable : public testing::TestWithParam<TopRowCase> {};

// 23 rows, two of them titles, 11 data rows in view: the last top row is 12.
TEST_P(ClampTopRowTable, KeepsTheViewFull) {
    // The upper limit is rows less data rows in view, 23 - 11 = 12, which puts row 22 on the last
    // line. The lower limit is the first data row, so a wish for title row 0 gives 2.
    const TopRowCase& c = GetParam();
    EXPECT_EQ(ClampTopRow(c.wanted, kSteps, 11), c.top);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClampTopRowTable,
                         testing::Values(TopRowCase{"OnATitle", 0, 2}, TopRowCase{"First", 2, 2},
                                         TopRowCase{"Middle", 7, 7}, TopRowCase{"Last", 12, 12},
                                         TopRowCase{"BeyondTheLast", 13, 12}, TopRowCase{"FarBeyond", 500, 12}),
                         CaseName);

// With 11 rows in view the upper limit would be 5 - 11 = -6, below the first data row, and the
// first data row has to win. Three rows in view just hold the three layers (5 - 3 = 2). With two
// in view one step of scrolling is left, so 4 is cut to 5 - 2 = 3.
TEST(ClampTopRow, AllRowsInViewMeansNoScrolling) {
    EXPECT_EQ(ClampTopRow(4, kLayers, 11), 2);
    EXPECT_EQ(ClampTopRow(4, kLayers, 3), 2);
    EXPECT_EQ(ClampTopRow(4, kLayers, 2), 3);
}

struct ShowingCase {
    const char* name;
    int row;
    int topRow;
    int top;
};

class TopRowShowingTable : public testing::TestWithParam<ShowingCase> {};

TEST_P(TopRowShowingTable, ScrollsTheLeastThatShowsTheRow) {
    // A row below the view becomes its last line: row 13 needs top 13 - 11 + 1 = 3. A row above
    // becomes its first line, so row 6 gives top 6. A row in view, or a title row, leaves topRow
    // as it is.
    const ShowingCase& c = GetParam();
    EXPECT_EQ(TopRowShowing(c.row, c.topRow, 2, 11), c.top);
}

INSTANTIATE_TEST_SUITE_P(Cases, TopRowShowingTable,
                         testing::Values(ShowingCase{"InView", 5, 2, 2}, ShowingCase{"LastInView", 12, 2, 2},
                                         ShowingCase{"JustBelow", 13, 2, 3}, ShowingCase{"FarBelow", 22, 2, 12},
                                         ShowingCase{"JustAbove", 6, 7, 6}, ShowingCase{"TitleNeverScrolls", 1, 7, 7}),
                         CaseName);

// --- Keys ----------------------------------------------------------------------

struct TabCase {
    const char* name;
    GridShape shape;
    // Cells are written column first, then row, so {5, 2} is the last column of the first layer.
    GridCell from;
    bool back;
    GridCell to;
};

class TabTargetTable : public testing::TestWithParam<TabCase> {};

// Tab steps through data cells and skips the title column and title rows. Past column 5 it goes to
// column 1 of the next row, and past the last cell {5, 4} to {1, 2}; going back mirrors this. With
// a single data column, as in the general grid, each step is a change of row.
TEST_P(TabTargetTable, AlongTheRowAndRound) {
    const TabCase& c = GetParam();
    EXPECT_EQ(TabTarget(c.from, c.shape, c.back), c.to);
}

INSTANTIATE_TEST_SUITE_P(Cases, TabTargetTable,
                         testing::Values(TabCase{"NextColumn", kLayers, {1, 2}, false, {2, 2}},
                                         TabCase{"EndOfRowToNextRow", kLayers, {5, 2}, false, {1, 3}},
                                         TabCase{"LastCellToFirst", kLayers, {5, 4}, false, {1, 2}},
                                         TabCase{"BackColumn", kLayers, {3, 3}, true, {2, 3}},
                                         TabCase{"BackFromFirstColumnToRowAbove", kLayers, {1, 3}, true, {5, 2}},
                                         TabCase{"BackFromFirstCellToLast", kLayers, {1, 2}, true, {5, 4}},
                                         TabCase{"OneColumnGoesDown", kGeneral, {1, 4}, false, {1, 5}},
                                         TabCase{"OneColumnLastRowToFirst", kGeneral, {1, 9}, false, {1, 1}},
                                         TabCase{"OneColumnBackFromFirstRow", kGeneral, {1, 1}, true, {1, 9}}),
                         CaseName);

// The page length is the data rows in view, 11, and the result is held to the data rows. 15 + 11 =
// 26 is cut to the last row, 23 - 1 = 22, and 9 - 11 = -2 is raised to the first data row, 2.
// PageDownRow takes the row count, PageUpRow the first data row.
TEST(PageKeys, OneViewFurtherInsideTheDataRows) {
    EXPECT_EQ(PageDownRow(2, 23, 11), 13);
    EXPECT_EQ(PageDownRow(15, 23, 11), 22);
    EXPECT_EQ(PageDownRow(22, 23, 11), 22);
    EXPECT_EQ(PageUpRow(20, 2, 11), 9);
    EXPECT_EQ(PageUpRow(9, 2, 11), 2);
    EXPECT_EQ(PageUpRow(2, 2, 11), 2);
}

struct EnterCase {
    const char* name;
    int row;
    int firstRow;
    // Inclusive, unlike the row count that a GridShape holds.
    int lastRow;
    int to;
};

class RowAfterEnterTable : public testing::TestWithParam<EnterCase> {};

TEST_P(RowAfterEnterTable, DownAndRoundFromTheLast) {
    // Any row at or past lastRow goes to firstRow, not just an exact match: a selection left on
    // row 30 after the grid shrank to 22 still lands on row 2. With one data row, Enter stays
    // where it is.
    const EnterCase& c = GetParam();
    EXPECT_EQ(RowAfterEnter(c.row, c.firstRow, c.lastRow), c.to);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowAfterEnterTable,
                         testing::Values(EnterCase{"GeneralDown", 3, 1, 9, 4}, EnterCase{"GeneralLast", 9, 1, 9, 1},
                                         EnterCase{"LayerLast", 4, 2, 4, 2}, EnterCase{"StepN", 22, 2, 22, 2},
                                         EnterCase{"OneLayer", 2, 2, 2, 2},
                                         EnterCase{"BeyondTheLastAfterRowsWentAway", 30, 2, 22, 2}),
                         CaseName);

struct ArrowCase {
    const char* name;
    bool right;
    // `whole` means that all the text is selected, `any` that at least some is. The cases with
    // `whole` set have `any` set too.
    bool whole;
    bool any;
    int cursor;
    int length;
    bool leaves;
};

class ArrowLeavesEditorTable : public testing::TestWithParam<ArrowCase> {};

TEST_P(ArrowLeavesEditorTable, MovesTheCursorUntilTheEnd) {
    // With the whole text selected an arrow leaves the cell wherever the cursor stands. With a
    // part selected it stays, even at the end, since the key first has to drop the selection. With
    // nothing selected, right leaves at cursor == length and left at cursor == 0, so an empty cell
    // is left either way.
    const ArrowCase& c = GetParam();
    EXPECT_EQ(ArrowLeavesEditor(c.right, c.whole, c.any, c.cursor, c.length), c.leaves);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrowLeavesEditorTable,
                         testing::Values(ArrowCase{"WholeTextSelectedLeft", false, true, true, 5, 5, true},
                                         ArrowCase{"WholeTextSelectedRight", true, true, true, 0, 5, true},
                                         ArrowCase{"RightAtTheEnd", true, false, false, 5, 5, true},
                                         ArrowCase{"RightInside", true, false, false, 2, 5, false},
                                         ArrowCase{"LeftAtTheStart", false, false, false, 0, 5, true},
                                         ArrowCase{"LeftInside", false, false, false, 3, 5, false},
                                         ArrowCase{"LeftAtTheEnd", false, false, false, 5, 5, false},
                                         ArrowCase{"PartSelectedAtTheEnd", true, false, true, 5, 5, false},
                                         ArrowCase{"EmptyCellRight", true, false, false, 0, 0, true},
                                         ArrowCase{"EmptyCellLeft", false, false, false, 0, 0, true}),
                         CaseName);

}  // namespace
}  // namespace kst
