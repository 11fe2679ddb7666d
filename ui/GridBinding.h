// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// How the window handles one of its three input grids: the cell whose text
// the next commit reads (the remembered cell), and what selecting a cell,
// entering and leaving the grid, and the Enter key do. The grids differ only
// in how a cell is committed into the record, in their last row, and in
// whether entering opens the editor; the window's named handlers of each grid
// call this one implementation.
//
// When the results of the last Calculate are cleared (ClearResults): they are
// the results of the values the record held then, and any move in a grid may
// follow a change of a value, so
// - selecting another cell commits the cell left and clears them, and takes
//   the plot off the window (SelectCell);
// - leaving the grid commits its cell and clears them (Exit);
// - a command that reads the record while a cell is being edited (Save,
//   Print) commits that cell and clears them only when the commit changed a
//   value of the record (CommitForCommand): a Save straight after Calculate
//   keeps the displacements.
// Scrolling, and a box or a menu that takes the keyboard and gives it back,
// clear nothing.

#include <functional>

namespace kst {

struct Problem;
class StringGrid;

class GridBinding {
public:
    StringGrid* grid = nullptr;
    Problem* problem = nullptr;
    // Commits the text of the remembered cell into the record and shows the
    // stored value in the cell; does nothing when no cell is remembered.
    std::function<void()> commit;
    // The last row that Enter moves on from; from it Enter goes round to the first non-fixed row.
    std::function<int()> lastRow;
    // Takes the plot of the last Calculate off the window.
    std::function<void()> hidePlot;
    // Whether entering the grid opens its cell editor itself.
    bool opensEditorOnEnter = false;

    // The remembered cell; -1 is none.
    int col = -1;
    int row = -1;

    // Before the selection moves to (col, row): commits the remembered cell,
    // remembers the new one, clears the results and hides the plot. Never refuses.
    bool SelectCell(int toCol, int toRow);
    // The grid gains the keyboard: the first non-fixed cell is remembered and
    // selected, through the column first and then the row.
    void Enter();
    // The grid loses the keyboard: commits the remembered cell and clears the results.
    void Exit();
    // For a command that reads the record while the grid holds the keyboard:
    // commits the remembered cell, and clears the results only when that
    // changed a value of the record.
    void CommitForCommand();
    // Enter (kEnterKey) moves one row down in the same column, or round from
    // the last row to the first, and opens the editor. Other keys pass.
    void KeyPress(int key);
    // No cell is remembered any more.
    void Forget() { col = row = -1; }
    // After the grid lost rows, a remembered cell follows the grid's current
    // cell, so that what is typed there is what the next commit reads.
    void FollowCurrentCell();

private:
    // Commits the remembered cell, whose value may have changed: the results go.
    void CommitClearingResults();
};

}  // namespace kst
