// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "GridBinding.h"

#include "GridNavigation.h"
#include "StringGrid.h"
#include "model/Problem.h"

namespace kst {

// Keeps the record, its results and the plot in step with one grid. Moves and leaving commit the
// remembered cell and drop the results unconditionally; a command compares the record first.
void GridBinding::CommitClearingResults() {
    commit();
    ClearResults(*problem);
}

bool GridBinding::SelectCell(int toCol, int toRow) {
    CommitClearingResults();
    col = toCol;
    row = toRow;
    hidePlot();
    return true;
}

void GridBinding::Enter() {
    // Each move passes through SelectCell, which remembers the cell it reaches.
    const int firstCol = grid->FixedCols();
    const int firstRow = grid->FixedRows();
    // Set before moving, because the first move already commits the remembered cell and must not
    // write to one left from an earlier visit.
    col = firstCol;
    row = firstRow;
    grid->MoveTo(firstCol, grid->Row());
    grid->MoveTo(firstCol, firstRow);
    if (opensEditorOnEnter) grid->ShowEditor();
}

void GridBinding::Exit() { CommitClearingResults(); }

void GridBinding::CommitForCommand() {
    const Problem before = *problem;
    commit();
    if (!SameValues(before, *problem)) ClearResults(*problem);
}

void GridBinding::KeyPress(int key) {
    if (key != kEnterKey) return;
    grid->MoveTo(grid->Col(), RowAfterEnter(grid->Row(), grid->FixedRows(), lastRow()));
    grid->ShowEditor();
}

void GridBinding::FollowCurrentCell() {
    // With none remembered, it stays so.
    if (col < 0 || row < 0) return;
    col = grid->Col();
    row = grid->Row();
}

}  // namespace kst
