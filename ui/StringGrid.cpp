// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "StringGrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "GridNavigation.h"

namespace kst {
namespace {

constexpr int kLine = kGridLineWidth;
constexpr int kScrollBarWidth = 17;
constexpr int kTextInset = 2;
const QColor kFixedColour(255, 255, 0);
const QColor kCellColour(255, 255, 255);
const QColor kLineColour(128, 128, 128);
const QColor kSelectedColour(0, 0, 128);

}  // namespace

StringGrid::StringGrid(QWidget* parent) : QWidget(parent) {
    // A click gives the focus in Press, which knows the cell clicked before
    // entering the grid may scroll it; the scroll bar only scrolls.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    colWidths_.assign(static_cast<std::size_t>(colCount_), 64);
    cells_.assign(static_cast<std::size_t>(colCount_ * rowCount_), QString());

    editor_ = new QLineEdit(this);
    editor_->setObjectName(QStringLiteral("InplaceEditor"));
    editor_->setFrame(false);
    // The grid hands the focus to the editor itself, so that a click on a
    // grid without the focus enters the grid first and then selects the cell.
    editor_->setFocusPolicy(Qt::NoFocus);
    editor_->hide();
    editor_->installEventFilter(this);
    connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (col_ < colCount_ && row_ < rowCount_) cells_[Index(col_, row_)] = text;
        // What is typed is seen: a cell scrolled out of view comes back into it.
        if (CellRect(col_, row_).isEmpty()) {
            EnsureVisible(row_);
            PlaceEditor();
        }
    });

    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    scrollBar_->setTracking(true);
    scrollBar_->hide();
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) { SetTopRow(fixedRows_ + value); });
}

std::size_t StringGrid::Index(int col, int row) const { return static_cast<std::size_t>(row * colCount_ + col); }

void StringGrid::SetColCount(int count) {
    count = std::max(1, count);
    if (count == colCount_) return;
    std::vector<QString> cells(static_cast<std::size_t>(count * rowCount_));
    for (int r = 0; r < rowCount_; ++r)
        for (int c = 0; c < std::min(count, colCount_); ++c)
            cells[static_cast<std::size_t>(r * count + c)] = cells_[Index(c, r)];
    cells_ = std::move(cells);
    colCount_ = count;
    colWidths_.resize(static_cast<std::size_t>(count), 64);
    if (col_ >= colCount_) col_ = std::max(fixedCols_, colCount_ - 1);
    PlaceEditor();
    update();
}

void StringGrid::SetRowCount(int count) {
    count = std::max(1, count);
    if (count == rowCount_) return;
    cells_.resize(static_cast<std::size_t>(count * colCount_));
    if (count > rowCount_) {
        for (std::size_t i = static_cast<std::size_t>(rowCount_ * colCount_); i < cells_.size(); ++i) cells_[i].clear();
    }
    rowCount_ = count;
    if (row_ >= rowCount_) {
        row_ = std::max(fixedRows_, rowCount_ - 1);
        if (editorShown_) editor_->setText(Cell(col_, row_));
    }
    UpdateScrollBar();
    SetTopRow(topRow_);
    EnsureVisible(row_);
    PlaceEditor();
    update();
}

void StringGrid::SetFixed(int fixedCols, int fixedRows) {
    fixedCols_ = fixedCols;
    fixedRows_ = fixedRows;
    col_ = std::max(col_, fixedCols_);
    row_ = std::max(row_, fixedRows_);
    topRow_ = std::max(topRow_, fixedRows_);
    UpdateScrollBar();
    PlaceEditor();
    update();
}

void StringGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= colCount_) return;
    colWidths_[static_cast<std::size_t>(col)] = width;
    PlaceEditor();
    update();
}

int StringGrid::ColWidth(int col) const {
    return col >= 0 && col < colCount_ ? colWidths_[static_cast<std::size_t>(col)] : 0;
}

void StringGrid::SetRowHeight(int height) {
    rowHeight_ = height;
    UpdateScrollBar();
    PlaceEditor();
    update();
}

void StringGrid::SetVerticalScrollBarAllowed(bool allowed) {
    scrollAllowed_ = allowed;
    UpdateScrollBar();
}

bool StringGrid::VerticalScrollBarShown() const { return !scrollBar_->isHidden(); }

QString StringGrid::Cell(int col, int row) const {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return {};
    return cells_[Index(col, row)];
}

void StringGrid::SetCell(int col, int row, const QString& text) {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return;
    cells_[Index(col, row)] = text;
    if (col == col_ && row == row_ && editor_->text() != text) {
        editor_->setText(text);
        if (editorShown_) editor_->selectAll();
    }
    update();
}

bool StringGrid::MoveTo(int col, int row) {
    if (col < fixedCols_ || col >= colCount_ || row < fixedRows_ || row >= rowCount_) return false;
    if (col == col_ && row == row_) return true;
    if (selectCell && !selectCell(col, row)) return false;
    col_ = col;
    row_ = row;
    editor_->setText(Cell(col_, row_));
    if (editorShown_) editor_->selectAll();
    EnsureVisible(row_);
    PlaceEditor();
    update();
    return true;
}

void StringGrid::GoHome() {
    HideEditor();
    col_ = fixedCols_;
    row_ = fixedRows_;
    editor_->setText(Cell(col_, row_));
    SetTopRow(fixedRows_);
    update();
}

void StringGrid::ShowEditor() {
    if (!editorShown_) {
        editorShown_ = true;
        editor_->setText(Cell(col_, row_));
    }
    editor_->selectAll();
    PlaceEditor();
    editor_->show();
    if (HasFocusInside() && QApplication::focusWidget() != editor_) editor_->setFocus(Qt::OtherFocusReason);
}

void StringGrid::HideEditor() {
    if (!editorShown_) return;
    editorShown_ = false;
    if (editor_->hasFocus()) {
        // Keep the focus inside the grid, so that hiding the editor is no exit.
        keepEditorHidden_ = true;
        setFocus(Qt::OtherFocusReason);
        keepEditorHidden_ = false;
    }
    editor_->hide();
    update();
}

void StringGrid::ShowCurrentCell() {
    EnsureVisible(row_);
    PlaceEditor();
}

bool StringGrid::HasFocusInside() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == this || isAncestorOf(focus));
}

int StringGrid::VisibleRowCount() const { return RowsInView(height(), rowHeight_); }

int StringGrid::VisibleDataRows() const { return DataRowsInView(VisibleRowCount(), fixedRows_); }

GridShape StringGrid::Shape() const { return GridShape{colCount_, rowCount_, fixedCols_, fixedRows_}; }

int StringGrid::CellLeft(int col) const { return ColumnLeft(colWidths_, col); }

int StringGrid::RowTop(int row) const { return RowTopInView(row, fixedRows_, topRow_, VisibleDataRows(), rowHeight_); }

QRect StringGrid::CellRect(int col, int row) const {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return {};
    const int top = RowTop(row);
    if (top < 0) return {};
    return QRect(CellLeft(col), top, colWidths_[static_cast<std::size_t>(col)], rowHeight_);
}

bool StringGrid::CellAt(QPoint pos, int& col, int& row) const {
    for (int r = 0; r < rowCount_; ++r) {
        for (int c = 0; c < colCount_; ++c) {
            const QRect rect = CellRect(c, r);
            if (!rect.isEmpty() && rect.adjusted(0, 0, kLine, kLine).contains(pos)) {
                col = c;
                row = r;
                return true;
            }
        }
    }
    return false;
}

void StringGrid::PlaceEditor() {
    const QRect rect = CellRect(col_, row_);
    // A cell scrolled out of view keeps its editor, out of sight, so that the
    // focus never leaves the grid because of scrolling.
    editor_->setGeometry(rect.isEmpty() ? QRect(-1000, -1000, 10, rowHeight_) : rect);
}

void StringGrid::UpdateScrollBar() {
    const int dataRows = rowCount_ - fixedRows_;
    const int hidden = dataRows - VisibleDataRows();
    const bool show = scrollAllowed_ && hidden > 0;
    scrollBar_->setGeometry(width() - kLine - kScrollBarWidth, kLine, kScrollBarWidth, height() - 2 * kLine);
    const QSignalBlocker block(scrollBar_);
    scrollBar_->setRange(0, std::max(0, hidden));
    scrollBar_->setPageStep(VisibleDataRows());
    scrollBar_->setValue(topRow_ - fixedRows_);
    scrollBar_->setVisible(show);
}

void StringGrid::SetTopRow(int row) {
    row = ClampTopRow(row, Shape(), VisibleDataRows());
    if (row != topRow_) {
        topRow_ = row;
        update();
    }
    {
        const QSignalBlocker block(scrollBar_);
        scrollBar_->setValue(topRow_ - fixedRows_);
    }
    PlaceEditor();
}

void StringGrid::EnsureVisible(int row) {
    const int top = TopRowShowing(row, topRow_, fixedRows_, VisibleDataRows());
    if (top != topRow_) SetTopRow(top);
}

QFont StringGrid::FontToFit(const QFont& font, const QString& text, int width) {
    // First condensed, in the same face and size; a text that is still too
    // wide (an extreme value) in smaller sizes, so that it is shown in full.
    QFont fitted = font;
    const int needed = QFontMetrics(font).horizontalAdvance(text);
    if (needed <= width || needed <= 0 || width <= 0) return fitted;
    fitted.setStretch(std::max(60, width * 100 / needed));
    constexpr int kSmallestPixels = 6;
    int pixels = fitted.pixelSize() > 0 ? fitted.pixelSize() : QFontMetrics(fitted).height();
    while (QFontMetrics(fitted).horizontalAdvance(text) > width && pixels > kSmallestPixels) {
        fitted.setPixelSize(--pixels);
    }
    return fitted;
}

bool StringGrid::event(QEvent* event) {
    // Tab moves between cells; it never leaves the grid.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && NavigationKey(key, false)) return true;
    }
    return QWidget::event(event);
}

void StringGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kLineColour);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    for (int r = 0; r < rowCount_; ++r) {
        if (RowTop(r) < 0) continue;
        for (int c = 0; c < colCount_; ++c) {
            const QRect cell = CellRect(c, r);
            if (cell.isEmpty()) continue;
            const bool fixed = c < fixedCols_ || r < fixedRows_;
            const bool selected = !fixed && c == col_ && r == row_ && !editorShown_;
            painter.fillRect(cell, fixed ? kFixedColour : selected ? kSelectedColour : kCellColour);
            const QString text = cells_[Index(c, r)];
            if (text.isEmpty()) continue;
            painter.setPen(selected ? Qt::white : Qt::black);
            const QRect textRect = cell.adjusted(kTextInset, 0, -1, 0);
            if (metrics.horizontalAdvance(text) > textRect.width()) {
                painter.setFont(FontToFit(font(), text, textRect.width()));
                painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
                painter.setFont(font());
            } else {
                painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            }
        }
    }
    // Outer border.
    painter.setPen(Qt::black);
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
}

void StringGrid::Press(QPoint pos) {
    int col = 0;
    int row = 0;
    if (!HasFocusInside()) {
        const bool onCell = CellAt(pos, col, row) && col >= fixedCols_ && row >= fixedRows_;
        const int top = topRow_;
        setFocus(Qt::MouseFocusReason);
        if (entered) entered();
        // Entering goes through the first row and may scroll the view there;
        // the click still means the cell that the user saw under the pointer.
        if (onCell && topRow_ != top) SetTopRow(top);
    }
    if (!CellAt(pos, col, row) || col < fixedCols_ || row < fixedRows_) return;
    MoveTo(col, row);
    ShowEditor();
}

void StringGrid::ShowEditorMenu(QPoint globalPos) {
    QMenu* menu = editor_->createStandardContextMenu();
    if (menu == nullptr) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu takes the keyboard, and the editor's next focus is its return.
    editorMenuOpen_ = true;
    menu->popup(globalPos);
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Press(event->position().toPoint());
    event->accept();
}

bool StringGrid::NavigationKey(QKeyEvent* event, bool inEditor) {
    const bool all = editor_->hasSelectedText() && editor_->selectedText() == editor_->text();
    const bool noSelection = !editor_->hasSelectedText();
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (keyPress) keyPress(kEnterKey);
            return true;
        case Qt::Key_Up:
            MoveTo(col_, row_ - 1);
            return true;
        case Qt::Key_Down:
            MoveTo(col_, row_ + 1);
            return true;
        case Qt::Key_PageUp:
            MoveTo(col_, PageUpRow(row_, fixedRows_, VisibleDataRows()));
            return true;
        case Qt::Key_PageDown:
            MoveTo(col_, PageDownRow(row_, rowCount_, VisibleDataRows()));
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool right = event->key() == Qt::Key_Right;
            const int length = static_cast<int>(editor_->text().size());
            if (inEditor && !ArrowLeavesEditor(right, all, !noSelection, editor_->cursorPosition(), length)) {
                return false;
            }
            MoveTo(right ? col_ + 1 : col_ - 1, row_);
            return true;
        }
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            // Tab goes from cell to cell along the rows and wraps round;
            // with Ctrl it goes to another grid.
            const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
            if (event->modifiers() & Qt::ControlModifier) {
                if (switchGrid) switchGrid(back);
                return true;
            }
            const GridCell to = TabTarget(GridCell{col_, row_}, Shape(), back);
            MoveTo(to.col, to.row);
            return true;
        }
        default:
            return false;
    }
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
    if (NavigationKey(event, false)) return;
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        // Typing into a grid without an open editor opens it and types there.
        ShowEditor();
        editor_->setFocus(Qt::OtherFocusReason);
        editor_->clear();
        QApplication::sendEvent(editor_, event);
        return;
    }
    QWidget::keyPressEvent(event);
}

void StringGrid::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (!keepEditorHidden_) ShowEditor();
}

void StringGrid::resizeEvent(QResizeEvent*) {
    UpdateScrollBar();
    SetTopRow(topRow_);
    EnsureVisible(row_);
    PlaceEditor();
}

void StringGrid::wheelEvent(QWheelEvent* event) {
    if (VerticalScrollBarShown()) {
        const int steps = event->angleDelta().y() / 120;
        scrollBar_->setValue(scrollBar_->value() - 3 * steps);
    }
    event->accept();
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (NavigationKey(key, true)) return true;
        } else if (event->type() == QEvent::FocusIn) {
            // Back from a menu, a box or a dialog, the cell is as it was when
            // entered: its whole text selected, so that typing replaces it.
            // Not back from the editor's own context menu: its command works
            // at the caret or on the selection the user made. The keyboard
            // comes back from that menu at the first focus after it opened,
            // as from a popup or, where the platform made the menu a window
            // of its own, as to a window made active again.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            const bool ownMenu =
                editorMenuOpen_ && (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason);
            editorMenuOpen_ = false;
            if (!ownMenu && (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
                             reason == Qt::MenuBarFocusReason)) {
                editor_->selectAll();
            }
        } else if (event->type() == QEvent::ContextMenu) {
            // Only in the grid that holds the keyboard, whose cell is being edited.
            if (HasFocusInside()) ShowEditorMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        } else if (event->type() == QEvent::MouseButtonPress && !HasFocusInside()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) Press(editor_->mapTo(this, mouse->position().toPoint()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kst
