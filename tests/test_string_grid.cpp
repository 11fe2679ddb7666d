// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The string grid on its own, offscreen, driven by real key and mouse events:
// the veto before the selection moves, the title rows that stay while the
// data rows scroll, the editor that is always shown with its own menu, the
// keys, and the 1-pixel geometry.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "ui/StringGrid.h"

namespace kst {
namespace {

constexpr int kRowHeight = 18;

QString Text(const char* text) { return QString::fromLatin1(text); }

// 1 + sum(w + 1) wide.
int WidthFor(const std::vector<int>& widths) {
    int width = 1;
    for (int w : widths) width += w + 1;
    return width;
}
int HeightFor(int rows) { return 1 + rows * (kRowHeight + 1); }

}  // namespace

class TestStringGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    StringGrid* grid = nullptr;
    QLineEdit* other = nullptr;  // somewhere else for the keyboard to be
    // What the handlers saw, in order: "select c r (at c r)", "enter", "key 13".
    QStringList calls;
    // Cells that the select-cell handler refuses.
    std::vector<QPoint> refused;

    // A grid of `cols` x `rows` with `fixedRows` title rows and one fixed
    // column, sized for `visibleRows` rows, each cell holding "c,r".
    void Make(int cols, int rows, int fixedRows, int visibleRows, const std::vector<int>& widths) {
        window = std::make_unique<QWidget>();
        window->resize(600, 600);
        other = new QLineEdit(window.get());
        other->setGeometry(400, 500, 100, 20);
        grid = new StringGrid(window.get());
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        grid->SetFixed(1, fixedRows);
        grid->SetRowHeight(kRowHeight);
        for (int c = 0; c < cols; ++c) grid->SetColWidth(c, widths[static_cast<std::size_t>(c)]);
        grid->SetVerticalScrollBarAllowed(visibleRows < rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) grid->SetCell(c, r, QStringLiteral("%1,%2").arg(c).arg(r));
        grid->setGeometry(5, 5, WidthFor(widths), HeightFor(visibleRows));
        grid->selectCell = [this](int col, int row) {
            calls << QStringLiteral("select %1 %2 (at %3 %4)").arg(col).arg(row).arg(grid->Col()).arg(grid->Row());
            for (const QPoint& p : refused)
                if (p == QPoint(col, row)) return false;
            return true;
        };
        grid->entered = [this] { calls << Text("enter"); };
        grid->keyPress = [this](int key) { calls << QStringLiteral("key %1").arg(key); };
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    void ClickCell(int col, int row) {
        const QPoint at = grid->CellRect(col, row).center();
        QWidget* target = grid->childAt(at);
        if (target == nullptr) target = grid;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(grid, at));
    }
    QPoint Current() const { return QPoint(grid->Col(), grid->Row()); }
    // A right-click sent through the window, so that the widget under the
    // pointer gets its context menu as from a mouse.
    void RightClickCell(int col, int row) {
        const QPoint at = grid->mapTo(window.get(), grid->CellRect(col, row).center());
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    }
    // Clicks the item shown as `caption` ("Paste", "Select All", ...) of the
    // open menu; false when no menu is open or it has no such item.
    bool ClickMenuItem(const QString& caption) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return false;
        for (QAction* action : menu->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) != caption) continue;
            const QPoint at = menu->actionGeometry(action).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
            return true;
        }
        return false;
    }

    // The editor stands on the current cell, open, with the keyboard and the cell's whole text selected.
    void CheckEditorOnCurrentCell() {
        QVERIFY(grid->EditorShown());
        QVERIFY(grid->Editor()->isVisible());
        QCOMPARE(grid->Editor()->geometry(), grid->CellRect(grid->Col(), grid->Row()));
        QCOMPARE(grid->Editor()->text(), grid->Cell(grid->Col(), grid->Row()));
        QCOMPARE(grid->Editor()->selectedText(), grid->Editor()->text());
        QCOMPARE(QApplication::focusWidget(), grid->Editor());
    }

private slots:
    void init() {
        calls.clear();
        refused.clear();
    }
    void cleanup() { window.reset(); }

    void geometryIsOnePixelLinesAroundEveryCell_data() {
        QTest::addColumn<std::vector<int>>("widths");
        QTest::addColumn<int>("rows");
        QTest::newRow("general data 2 x 10") << std::vector<int>{180, 200} << 10;
        QTest::newRow("layers 6 x 5") << std::vector<int>{50, 65, 65, 65, 65, 65} << 5;
        QTest::newRow("one row") << std::vector<int>{50, 65} << 2;
    }
    void geometryIsOnePixelLinesAroundEveryCell() {
        QFETCH(std::vector<int>, widths);
        QFETCH(int, rows);
        Make(static_cast<int>(widths.size()), rows, 1, rows, widths);
        QCOMPARE(grid->VisibleRowCount(), rows);
        QVERIFY(!grid->VerticalScrollBarShown());
        int left = 1;
        for (int c = 0; c < grid->ColCount(); ++c) {
            for (int r = 0; r < rows; ++r) {
                QCOMPARE(grid->CellRect(c, r), QRect(left, 1 + r * 19, widths[static_cast<std::size_t>(c)], 18));
            }
            left += widths[static_cast<std::size_t>(c)] + 1;
        }
        // The last cell and its line end at the grid's edge.
        QCOMPARE(left, grid->width());
        const QRect last = grid->CellRect(grid->ColCount() - 1, rows - 1);
        QCOMPARE(last.right() + 2, grid->width());
        QCOMPARE(last.bottom() + 2, grid->height());

        // As painted: a black border top and left, grey lines, yellow titles, white cells.
        const QImage shot = grid->grab().toImage();
        QCOMPARE(shot.size(), grid->size());
        QCOMPARE(QColor(shot.pixel(0, 10)), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(10, 0)), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(grid->width() - 1, 10)), QColor(128, 128, 128));
        QCOMPARE(QColor(shot.pixel(10, grid->height() - 1)), QColor(128, 128, 128));
        QCOMPARE(QColor(shot.pixel(1 + widths[0], 10)), QColor(128, 128, 128));
        QCOMPARE(QColor(shot.pixel(1, 1)), QColor(255, 255, 0));                  // fixed column
        QCOMPARE(QColor(shot.pixel(1 + widths[0] + 1, 1)), QColor(255, 255, 0));  // title row
        // Before the grid has the keyboard its current cell is drawn selected, the others white.
        QCOMPARE(Current(), QPoint(1, 1));
        QCOMPARE(QColor(shot.pixel(1 + widths[0] + 2, 1 + 19 + 2)), QColor(0, 0, 128));
        if (rows > 2) QCOMPARE(QColor(shot.pixel(grid->width() - 2, grid->height() - 2)), QColor(255, 255, 255));
    }

    void theSelectCellHandlerSeesTheMoveBeforeItHappens() {
        Make(3, 6, 1, 6, {50, 65, 65});
        ClickCell(1, 1);
        calls.clear();
        grid->Editor()->selectAll();
        QTest::keyClicks(grid->Editor(), Text("typed"));
        QCOMPARE(grid->Cell(1, 1), Text("typed"));  // written into the cell as typed
        Key(Qt::Key_Down);
        // Asked while the selection still stood on the cell left.
        QCOMPARE(calls, QStringList{Text("select 1 2 (at 1 1)")});
        QCOMPARE(Current(), QPoint(1, 2));
        CheckEditorOnCurrentCell();
    }

    void aRefusedMoveLeavesEverythingAsItWas_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QPoint>("target");
        QTest::newRow("down") << int(Qt::Key_Down) << QPoint(1, 3);
        QTest::newRow("right") << int(Qt::Key_Right) << QPoint(2, 2);
        QTest::newRow("tab") << int(Qt::Key_Tab) << QPoint(2, 2);
        QTest::newRow("click") << 0 << QPoint(2, 4);
    }
    void aRefusedMoveLeavesEverythingAsItWas() {
        QFETCH(int, key);
        QFETCH(QPoint, target);
        Make(3, 6, 1, 6, {50, 65, 65});
        ClickCell(1, 2);
        QTest::keyClicks(grid->Editor(), Text("x"));
        refused = {target};
        calls.clear();
        if (key == 0) {
            ClickCell(target.x(), target.y());
        } else {
            Key(static_cast<Qt::Key>(key));
        }
        QCOMPARE(calls, QStringList{QStringLiteral("select %1 %2 (at 1 2)").arg(target.x()).arg(target.y())});
        QCOMPARE(Current(), QPoint(1, 2));
        QCOMPARE(grid->Cell(1, 2), Text("x"));
        QCOMPARE(grid->Editor()->text(), Text("x"));
        QCOMPARE(grid->Editor()->geometry(), grid->CellRect(1, 2));
        QCOMPARE(grid->MoveTo(target.x(), target.y()), false);
        QCOMPARE(Current(), QPoint(1, 2));
    }

    void aClickIntoTheGridEntersItBeforeSelecting() {
        Make(3, 6, 1, 6, {50, 65, 65});
        other->setFocus();
        QCOMPARE(QApplication::focusWidget(), other);
        ClickCell(2, 4);
        QCOMPARE(calls, QStringList({Text("enter"), Text("select 2 4 (at 1 1)")}));
        QCOMPARE(Current(), QPoint(2, 4));
        CheckEditorOnCurrentCell();
        // Fixed cells cannot be selected.
        calls.clear();
        ClickCell(0, 3);
        ClickCell(2, 0);
        QVERIFY(calls.isEmpty());
        QCOMPARE(Current(), QPoint(2, 4));
    }

    void keysMoveTheSelection_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("to");
        // 3 columns, rows 0 and 1 titles, rows 2 to 9 data.
        QTest::newRow("down") << QPoint(1, 2) << int(Qt::Key_Down) << 0 << QPoint(1, 3);
        QTest::newRow("up into the titles") << QPoint(1, 2) << int(Qt::Key_Up) << 0 << QPoint(1, 2);
        QTest::newRow("down past the last") << QPoint(2, 9) << int(Qt::Key_Down) << 0 << QPoint(2, 9);
        QTest::newRow("right, whole text selected") << QPoint(1, 4) << int(Qt::Key_Right) << 0 << QPoint(2, 4);
        QTest::newRow("left into the fixed column") << QPoint(1, 4) << int(Qt::Key_Left) << 0 << QPoint(1, 4);
        QTest::newRow("tab along the row") << QPoint(1, 5) << int(Qt::Key_Tab) << 0 << QPoint(2, 5);
        QTest::newRow("tab to the next row") << QPoint(2, 5) << int(Qt::Key_Tab) << 0 << QPoint(1, 6);
        QTest::newRow("tab round") << QPoint(2, 9) << int(Qt::Key_Tab) << 0 << QPoint(1, 2);
        QTest::newRow("backtab round") << QPoint(1, 2) << int(Qt::Key_Backtab) << 0 << QPoint(2, 9);
        QTest::newRow("shift tab") << QPoint(2, 5) << int(Qt::Key_Tab) << int(Qt::ShiftModifier) << QPoint(1, 5);
        QTest::newRow("page down") << QPoint(1, 2) << int(Qt::Key_PageDown) << 0 << QPoint(1, 6);
        QTest::newRow("page up") << QPoint(1, 9) << int(Qt::Key_PageUp) << 0 << QPoint(1, 5);
        QTest::newRow("enter is the handler's") << QPoint(1, 3) << int(Qt::Key_Return) << 0 << QPoint(1, 3);
        QTest::newRow("keypad enter too") << QPoint(1, 3) << int(Qt::Key_Enter) << 0 << QPoint(1, 3);
    }
    void keysMoveTheSelection() {
        QFETCH(QPoint, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QPoint, to);
        Make(3, 10, 2, 6, {50, 65, 65});  // 4 data rows in view
        ClickCell(1, 2);
        QVERIFY(grid->MoveTo(from.x(), from.y()));
        calls.clear();
        Key(static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(Current(), to);
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        QCOMPARE(calls.contains(Text("key 13")), enter);
        // Tab never leaves the grid, and every move keeps the editor on the cell, in view.
        QVERIFY(!grid->CellRect(to.x(), to.y()).isEmpty());
        CheckEditorOnCurrentCell();
    }

    void arrowsInsideTheTextMoveTheCaret() {
        Make(3, 4, 1, 4, {50, 65, 65});
        ClickCell(1, 2);
        Key(Qt::Key_End);
        Key(Qt::Key_Left);
        QCOMPARE(Current(), QPoint(1, 2));
        QCOMPARE(grid->Editor()->cursorPosition(), grid->Editor()->text().size() - 1);
        Key(Qt::Key_End);
        Key(Qt::Key_Right);  // at the end: on to the next cell
        QCOMPARE(Current(), QPoint(2, 2));
        Key(Qt::Key_Home);
        Key(Qt::Key_Right);
        QCOMPARE(Current(), QPoint(2, 2));
        Key(Qt::Key_Home);
        Key(Qt::Key_Left);  // at the start: back to the cell before
        QCOMPARE(Current(), QPoint(1, 2));
    }

    void tabAndArrowsInTheShapesOfTheWindowsGrids() {
        // The general data: one column of values below one title row.
        Make(2, 10, 1, 10, {180, 200});
        ClickCell(1, 1);
        while (grid->Row() < 9) Key(Qt::Key_Down);
        Key(Qt::Key_Tab);
        QCOMPARE(grid->Row(), 1);
        Key(Qt::Key_Backtab);
        QCOMPARE(grid->Row(), 9);
        // The layers: three layers of five values below two title rows.
        Make(6, 5, 2, 5, {50, 65, 65, 65, 65, 65});
        ClickCell(5, 4);
        Key(Qt::Key_Tab);
        QCOMPARE(Current(), QPoint(1, 2));
        // With the whole text selected, Left and Right go to the next cell;
        // with the caret inside the text they move the caret.
        Key(Qt::Key_Right);
        QCOMPARE(grid->Col(), 2);
        Key(Qt::Key_End);
        Key(Qt::Key_Left);
        QCOMPARE(grid->Col(), 2);
        Key(Qt::Key_Home);
        Key(Qt::Key_Left);
        QCOMPARE(grid->Col(), 1);
        Key(Qt::Key_Left);  // column 0 is fixed
        QCOMPARE(grid->Col(), 1);
        Key(Qt::Key_Up);  // rows 0 and 1 are fixed
        QCOMPARE(grid->Row(), 2);
    }

    void typingWithoutAnOpenEditorOpensItAndReplacesTheText() {
        Make(3, 4, 1, 4, {50, 65, 65});
        ClickCell(1, 2);
        grid->HideEditor();
        QVERIFY(!grid->EditorShown());
        QCOMPARE(QApplication::focusWidget(), grid);
        for (char c : {'4', '2'}) QTest::keyClick(QApplication::focusWidget(), c);
        QVERIFY(grid->EditorShown());
        QCOMPARE(grid->Cell(1, 2), Text("42"));
        QCOMPARE(QApplication::focusWidget(), grid->Editor());
    }

    void titleRowsStayWhileTheDataRowsScroll() {
        // 2 title rows, 21 data rows, 13 rows in view: as the step grid.
        Make(2, 23, 2, 13, {50, 65});
        QVERIFY(grid->VerticalScrollBarShown());
        QCOMPARE(grid->VisibleRowCount(), 13);
        const QRect title0 = grid->CellRect(1, 0);
        const QRect title1 = grid->CellRect(1, 1);
        ClickCell(1, 2);
        for (int i = 0; i < 20; ++i) Key(Qt::Key_Down);
        QCOMPARE(Current(), QPoint(1, 22));
        QCOMPARE(grid->TopRow(), 12);
        QCOMPARE(grid->CellRect(1, 0), title0);
        QCOMPARE(grid->CellRect(1, 1), title1);
        QCOMPARE(grid->CellRect(1, 12).top(), title1.bottom() + 2);  // the top data row right below the titles
        QVERIFY(grid->CellRect(1, 11).isEmpty());
        CheckEditorOnCurrentCell();
        // As painted: the titles' text is still drawn at the top, and the last row below them.
        const QImage shot = grid->grab().toImage();
        QCOMPARE(QColor(shot.pixel(title1.left() + 1, title1.top() + 1)), QColor(255, 255, 0));

        // The wheel scrolls without selecting; the current cell keeps its editor out of sight.
        const QPointF at = grid->rect().center();
        QWheelEvent up(at, grid->mapToGlobal(at), QPoint(), QPoint(0, 120 * 4), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid, &up);
        QCOMPARE(grid->TopRow(), 2);
        QCOMPARE(Current(), QPoint(1, 22));
        QVERIFY(grid->CellRect(1, 22).isEmpty());
        QCOMPARE(grid->CellRect(1, 0), title0);
        QCOMPARE(QApplication::focusWidget(), grid->Editor());
        // Typing brings the cell back into view.
        QTest::keyClicks(grid->Editor(), Text("7"));
        QCOMPARE(grid->Cell(1, 22), Text("7"));
        QVERIFY(!grid->CellRect(1, 22).isEmpty());
        QCOMPARE(grid->Editor()->geometry(), grid->CellRect(1, 22));
    }

    void editorContextMenuWorksAtTheCaret_data() {
        // A step cell being typed as "12", the caret between 1 and 2 and, for
        // some rows, the 2 selected; the command from the cell's own menu.
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("selectTwo");
        QTest::addColumn<QString>("text");       // in the editor and the cell afterwards
        QTest::addColumn<QString>("selected");   // the editor's selection afterwards
        QTest::addColumn<QString>("clipboard");  // afterwards; "5" before
        QTest::newRow("paste") << Text("Paste") << false << Text("152") << QString() << Text("5");
        QTest::newRow("paste over the selection") << Text("Paste") << true << Text("15") << QString() << Text("5");
        QTest::newRow("cut") << Text("Cut") << true << Text("1") << QString() << Text("2");
        QTest::newRow("copy") << Text("Copy") << true << Text("12") << Text("2") << Text("2");
        QTest::newRow("delete") << Text("Delete") << true << Text("1") << QString() << Text("5");
        QTest::newRow("select all") << Text("Select All") << false << Text("12") << Text("12") << Text("5");
    }
    void editorContextMenuWorksAtTheCaret() {
        QFETCH(QString, command);
        QFETCH(bool, selectTwo);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(QString, clipboard);
        QApplication::clipboard()->setText(Text("5"));
        Make(2, 23, 2, 13, {50, 65});  // as the step grid
        ClickCell(1, 5);
        QTest::keyClicks(grid->Editor(), Text("12"));
        Key(Qt::Key_Left);
        if (selectTwo) Key(Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(grid->Editor()->selectedText(), selectTwo ? Text("2") : QString());
        RightClickCell(1, 5);
        QVERIFY(QApplication::activePopupWidget() != nullptr);
        QVERIFY2(ClickMenuItem(command), qPrintable(command));
        QApplication::processEvents();
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        QCOMPARE(QApplication::focusWidget(), grid->Editor());
        QCOMPARE(grid->Editor()->text(), text);
        QCOMPARE(grid->Cell(1, 5), text);
        QCOMPARE(grid->Editor()->selectedText(), selected);
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
        // Leaving the cell, the select-cell handler reads that text from it.
        QString left;
        grid->selectCell = [this, &left](int, int) {
            left = grid->Cell(grid->Col(), grid->Row());
            return true;
        };
        Key(Qt::Key_Down);
        QCOMPARE(left, text);
    }

    // What the window itself does to the grid moves the selection without asking.
    void windowChangesAskNothing_data() {
        QTest::addColumn<bool>("home");
        QTest::newRow("fewer rows: the current cell moves onto the last") << false;
        QTest::newRow("home: the first cell and the first rows") << true;
    }
    void windowChangesAskNothing() {
        QFETCH(bool, home);
        Make(2, 23, 2, 13, {50, 65});
        ClickCell(1, 2);
        for (int i = 0; i < 20; ++i) Key(Qt::Key_Down);
        calls.clear();
        if (home) {
            grid->GoHome();
        } else {
            grid->SetRowCount(5);
        }
        QVERIFY(calls.isEmpty());
        QCOMPARE(Current(), QPoint(1, home ? 2 : 4));
        QCOMPARE(grid->TopRow(), 2);
        QCOMPARE(grid->VerticalScrollBarShown(), home);
        QCOMPARE(grid->Editor()->text(), grid->Cell(1, grid->Row()));
        QCOMPARE(grid->EditorShown(), !home);
        if (!home) QCOMPARE(grid->Editor()->geometry(), grid->CellRect(1, 4));
        // The focus stays inside the grid.
        QVERIFY(grid->HasFocusInside());
    }
};

}  // namespace kst

QTEST_MAIN(kst::TestStringGrid)
#include "test_string_grid.moc"
