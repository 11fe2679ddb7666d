// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// A grid of text cells with fixed (title) rows and columns, one common row
// height, per-column widths and 1-pixel grid lines, and one cell editor that
// sits over the current cell. The window's handlers see every move of the
// selection before it happens (selectCell), and the Enter key (keyPress).
//
// Geometry: a 1-pixel line stands left of and above the first cell and after
// every cell, so a grid of columns w0..wn is 1 + sum(w + 1) pixels wide and a
// grid of r rows of height h is 1 + r * (h + 1) pixels high. An optional
// vertical scroll bar sits at the right edge, inside the width given.
//
// Why a widget of its own and not a QTableView with a delegate:
// - the veto: selectCell runs before the selection moves and may refuse the
//   move, so the window commits the cell being left while it is still the
//   current one; a view reports currentChanged only after the move;
// - the fixed title rows stay at the top while the data rows scroll below
//   them, which a view offers only through a second, synchronised view;
// - the editor is always shown on the current cell and writes every typed
//   character into the cell at once, where a delegate opens and closes its
//   editor and hands its text over only on commit;
// - the 1-pixel geometry above, to the pixel, without a frame, margins or
//   headers that a style may size as it likes.
// The arithmetic of rows in view and of the navigation keys is in
// GridNavigation.h, as plain functions.

#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <vector>

class QScrollBar;

namespace kst {

// The character code that keyPress receives for the Enter key (Return or the keypad's Enter).
inline constexpr int kEnterKey = 13;

struct GridShape;

class StringGrid final : public QWidget {
    Q_OBJECT
public:
    explicit StringGrid(QWidget* parent = nullptr);

    // Cell counts; the cells that remain keep their texts. A current cell
    // beyond the new rows moves to the last row without a selectCell call.
    void SetColCount(int count);
    void SetRowCount(int count);
    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    void SetFixed(int fixedCols, int fixedRows);
    int FixedCols() const { return fixedCols_; }
    int FixedRows() const { return fixedRows_; }
    void SetColWidth(int col, int width);
    int ColWidth(int col) const;
    void SetRowHeight(int height);
    int RowHeight() const { return rowHeight_; }
    void SetVerticalScrollBarAllowed(bool allowed);
    bool VerticalScrollBarShown() const;

    // Text of a cell; empty outside the grid. Setting the current cell's text
    // also sets the editor's.
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);

    int Col() const { return col_; }
    int Row() const { return row_; }
    // Moves the selection to a non-fixed cell. A move that changes the
    // selection asks selectCell first; returns false when refused or outside.
    bool MoveTo(int col, int row);

    // The first non-fixed cell becomes current and the first rows come into
    // view, without asking selectCell; the editor closes. As a new grid.
    void GoHome();

    // The cell editor over the current cell; typing writes into the cell at once.
    void ShowEditor();
    void HideEditor();
    bool EditorShown() const { return editorShown_; }
    QLineEdit* Editor() const { return editor_; }

    // Scrolls the current cell into view, with its editor over it.
    void ShowCurrentCell();

    // True while the grid or its editor holds the keyboard focus.
    bool HasFocusInside() const;

    // First non-fixed row in view, and how many rows fit in the height.
    int TopRow() const { return topRow_; }
    int VisibleRowCount() const;
    // Rectangle of a cell inside the grid, without its lines; empty when out of view.
    QRect CellRect(int col, int row) const;

    // The font in which `text` is drawn in a cell whose text area is `width`
    // pixels wide: `font` itself when the text fits, else narrower and smaller.
    static QFont FontToFit(const QFont& font, const QString& text, int width);

    // Called before the selection moves to (col, row); false keeps it where it is.
    std::function<bool(int col, int row)> selectCell;
    // Called when a click gives the grid the focus, before the clicked cell is
    // selected; also when the window is not active yet and the focus reaches
    // the grid only once it is.
    std::function<void()> entered;
    // Called for the Enter key, with kEnterKey, wherever the focus is in the grid.
    std::function<void(int key)> keyPress;
    // Called for Ctrl+Tab (back false) and Ctrl+Shift+Tab (back true), the
    // keys that leave a grid whose Tab moves between its own cells.
    std::function<void(bool back)> switchGrid;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int CellLeft(int col) const;
    int RowTop(int row) const;  // -1 when the row is out of view
    bool CellAt(QPoint pos, int& col, int& row) const;
    int VisibleDataRows() const;
    GridShape Shape() const;
    void PlaceEditor();
    void UpdateScrollBar();
    void EnsureVisible(int row);
    void SetTopRow(int row);
    void Press(QPoint pos);
    // The editor's own context menu, at a screen position.
    void ShowEditorMenu(QPoint globalPos);
    // Handles a navigation key; true when it was one.
    bool NavigationKey(QKeyEvent* event, bool inEditor);
    std::size_t Index(int col, int row) const;

    int colCount_ = 2;
    int rowCount_ = 2;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int rowHeight_ = 18;
    std::vector<int> colWidths_;
    std::vector<QString> cells_;
    int col_ = 1;
    int row_ = 1;
    int topRow_ = 1;
    bool scrollAllowed_ = false;
    bool editorShown_ = false;
    bool keepEditorHidden_ = false;
    bool editorMenuOpen_ = false;  // the editor's context menu has the keyboard
    QLineEdit* editor_;
    QScrollBar* scrollBar_;
};

}  // namespace kst
