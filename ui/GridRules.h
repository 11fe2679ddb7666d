// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// What the three input grids show for the record, and how a cell's text
// becomes a stored value: parsed, corrected into the field's range, stored,
// and given back in the field's format. No widgets: the window only moves
// text between its cells and these functions. Texts are Windows-1252 bytes.

#include <string>
#include <string_view>

#include "model/Problem.h"

namespace kst {

// A cell holds one number, so a comma that stands where the decimal point of
// its leading number would (between its whole digits and the next digit) is
// read as that point: "1,5" reads as "1.5", "-2000000,0" as "-2000000.0".
// Any other comma is left as it is, and ends the number as before.
std::string DecimalCommaAsPoint(std::string_view text);

// The real value of a cell's text: ReadReal after DecimalCommaAsPoint.
double ReadCellReal(std::string_view text);

// General data grid: 2 columns, rows 0..9; column 1 of rows 1..9 is editable.
inline constexpr int kGeneralRowCount = 10;
inline constexpr int kGeneralFileNameRow = 1;
inline constexpr int kGeneralLayerCountRow = 3;
inline constexpr int kGeneralStepCountRow = 4;

// Label of `row` (0..9) in column 0.
std::string_view GeneralRowLabel(int row);

// Text of column 1 of `row` (0..9) for the record: the texts themselves, the
// counts in "%6d", EA in "%12.1f", the other pile values in "%12.3f".
std::string GeneralCellText(const Problem& problem, int row);

struct GeneralCommit {
    std::string cellText;            // what the cell shows from now on
    bool layerCountChanged = false;  // the layer grid must be rebuilt
    bool stepCountChanged = false;   // the step grid must be rebuilt
};

// Commits the text of column 1 of `row` (1..9): cut to 39 characters, read as
// the row's value, corrected into its range and stored. The file name (row 1)
// keeps only what follows its last '/' or '\' before it is cut. Row 0 and rows
// outside the grid change nothing and give the text back.
GeneralCommit CommitGeneralText(Problem& problem, int row, std::string_view text);

// Layer grid: columns 0..5 (layer number, h, c, w, f, q); rows 0 and 1 hold
// the titles, row r >= 2 shows layer index r - 2.
inline constexpr int kLayerColumnCount = 6;
inline constexpr int kTitleRowCount = 2;

// Title of `column` in title row 0 or 1, units with ² and ³ as 0xB2 and 0xB3.
std::string_view LayerTitle(int column, int titleRow);

// Text of `column` (0..5) for layer index `layer` (0..9): the layer number
// (layer + 1) in "%6d" in column 0, the property in "%9.3f" otherwise.
std::string LayerCellText(const Problem& problem, int column, int layer);

// Commits the text of `column` (1..5) for layer index `layer` (0..9): read as
// a real, raised to the column's lower bound, stored; returns the "%9.3f" text.
std::string CommitLayerText(Problem& problem, int column, int layer, std::string_view text);

// Step grid: column 0 the step number, column 1 the force; row r >= 2 shows step r - 2.
inline constexpr int kStepColumnCount = 2;

std::string_view StepTitle(int column, int titleRow);

// Text of `column` (0..1) for `step` (0..100): "%6d" step number or "%12.3f" force.
std::string StepCellText(const Problem& problem, int column, int step);

// Commits the text of the force of `step` (0..100): read as a real, stored as
// read (tension and zero included, within the record's magnitude limit);
// returns the "%12.3f" text.
std::string CommitStepText(Problem& problem, int step, std::string_view text);

}  // namespace kst
