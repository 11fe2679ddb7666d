// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The main window driven like a user: real key and mouse events into the
// grids and their cell editors, offscreen, with every box scripted.
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <memory>

#include "FakeDialogs.h"
#include "ProblemFields.h"
#include "WindowDriver.h"
#include "model/CodePage.h"
#include "model/Fonts.h"
#include "report/PrinterCanvas.h"
#include "ui/HelpTexts.h"
#include "ui/StringGrid.h"
#include "ui/UnitKST.h"

using namespace kst;

namespace {

// The help texts are code-page bytes. Built from the string directly, a QString would take them as
// UTF-8 and characters above 0x7F would come out wrong, so they go through UTF-16 first.
QString Shown(const std::string& bytes) { return QString::fromStdU16String(FromCodePage(bytes)); }

}  // namespace

// QtTest calls init, a test slot and cleanup in turn, once for each row where the slot has a _data
// partner, so a test starts with a newly opened window and owes nothing to the others. The columns
// that a _data slot adds must match the QFETCH lines of its partner in name and type. In the layer
// and step grids rows 0 and 1 are titles, so the array position behind a cell is its row minus 2.
class TestWindow : public QObject, protected WindowDriver {
    Q_OBJECT

    StringGrid* FocusedGrid() const {
        // The keyboard is held by a grid's cell editor rather than by the grid, so HasFocusInside
        // is asked. Null means that none of the three grids has it.
        for (const char* name : {"MainGrid", "SoilGrid", "StepsGrid"})
            if (Grid(name)->HasFocusInside()) return Grid(name);
        return nullptr;
    }

    // Goes to row `row` of the general data grid with the arrow keys.
    void GoToGeneralRow(int row) {
        // Keys go to whatever has the keyboard, so the general data grid must have it before this
        // is called. At most one of the two loops does something. Arriving by keyboard leaves the
        // new cell's whole text selected, so a following Type replaces it; text typed in a row is
        // committed when a key leaves that row.
        StringGrid* grid = Grid("MainGrid");
        while (grid->Row() < row) Press(Qt::Key_Down);
        while (grid->Row() > row) Press(Qt::Key_Up);
    }
    void SetGeneral(int row, const char* text) {
        // Return commits the text and moves on a row, so callers find the value already stored and
        // the other grids already rebuilt.
        ClickCell(Grid("MainGrid"), 1, row);
        Press(Qt::Key_A, Qt::ControlModifier);  // a click into the open editor places the caret
        Type(Latin(text));
        Press(Qt::Key_Return);
    }

private slots:
    // When init fails, QtTest skips the test slot, so the tests may use form and problem without
    // checking them first.
    void init() { QVERIFY(OpenWindow()); }
    // Runs after a failed test too. quitAndCloseEndTheProgram closes the window itself before
    // this, so CloseWindow has to stand a second call.
    void cleanup() { CloseWindow(); }

    void controlsCarryTheirNames() {
        // The list mixes widgets, actions and dialog objects, which is why the search below asks
        // for QObject. The other tests find controls by such names, so a renamed object breaks
        // them too.
        for (const char* name : {"FormKST",
                                 "PanelMain",
                                 "SpeedButtonOpen",
                                 "SpeedButtonNew",
                                 "SpeedButtonSave",
                                 "SpeedButtonPrint",
                                 "SpeedButtonCalc",
                                 "SpeedButtonHelp",
                                 "PanelGeneral",
                                 "LabelGeneral",
                                 "GeneralHelp",
                                 "PanelLayers",
                                 "Label1",
                                 "LayersHelp",
                                 "PanelSteps",
                                 "LabelSteps",
                                 "StepsHelp",
                                 "MainGrid",
                                 "SoilGrid",
                                 "StepsGrid",
                                 "Image",
                                 "MainMenu1",
                                 "File1",
                                 "Open1",
                                 "New1",
                                 "Save1",
                                 "Print1",
                                 "N1",
                                 "Quit1",
                                 "Help1",
                                 "OpenDialog1",
                                 "SaveDialog1",
                                 "PrintDialog1",
                                 "FontDialog1",
                                 "FontDialog2"}) {
            // findChild searches the form's descendants at every depth but not the form itself, so
            // FormKST has to be compared separately.
            QVERIFY2(form->objectName() == Latin(name) || form->findChild<QObject*>(Latin(name)) != nullptr, name);
        }
        // The font dialogs hold the report's own fonts.
        QCOMPARE(Find<QObject>("FontDialog1")->property("font").value<QFont>(), ReportTitleFont());
        QCOMPARE(Find<QObject>("FontDialog2")->property("font").value<QFont>(), ReportTextFont());
    }

    void toolbarAndCaptions() {
        QCOMPARE(form->windowTitle(), Latin("KST99 - Axially Loaded Pile"));
        QVERIFY(!form->windowIcon().isNull());
        const struct {
            const char* name;
            const char* hint;
            // Place in a window 760 pixels wide. The Help button alone is measured from the right
            // edge: 760 - 32 = 728.
            int left;
            const char* command;  // the action that the button shares with its menu item
        } buttons[] = {{"SpeedButtonOpen", "Open", 0, "Open1"},
                       {"SpeedButtonNew", "New", 25, "New1"},
                       {"SpeedButtonSave", "Save", 50, "Save1"},
                       {"SpeedButtonPrint", "Print", 75, "Print1"},
                       {"SpeedButtonCalc", "Calculate", 100, "ActionCalc"},
                       {"SpeedButtonHelp", "Help", 760 - 32, "Help1"}};
        for (const auto& b : buttons) {
            auto* button = Find<QToolButton>(b.name);
            QCOMPARE(button->toolTip(), Latin(b.hint));
            QCOMPARE(button->geometry(), QRect(b.left, 0, 25, 25));
            // NoFocus lets a click on the button leave the keyboard in the cell being typed. With
            // a policy that takes the focus on a click, the click would itself commit the cell,
            // and Help could not leave it uncommitted.
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QVERIFY(!button->icon().isNull());
            auto* command = Find<QAction>(b.command);
            QVERIFY2(command != nullptr, b.command);
            QCOMPARE(button->defaultAction(), command);
            // The picture is the button's alone, and stays when the command changes.
            QVERIFY(command->icon().isNull());
            // A QToolButton takes over the state of its default action when that action changes,
            // an empty icon included. Switching the command off and on therefore checks that the
            // button follows, and also that it keeps its own picture and hint.
            command->setEnabled(false);
            QVERIFY(!button->isEnabled());
            command->setEnabled(true);
            QVERIFY(button->isEnabled());
            QVERIFY(!button->icon().isNull());
            QCOMPARE(button->toolTip(), Latin(b.hint));
        }
        for (const char* help : {"GeneralHelp", "LayersHelp", "StepsHelp"}) {
            QCOMPARE(Find<QToolButton>(help)->toolTip(), Latin("Help"));
            QCOMPARE(Find<QToolButton>(help)->focusPolicy(), Qt::NoFocus);
            QCOMPARE(Find<QToolButton>(help)->y(), 2);
        }
        QCOMPARE(Find("PanelMain")->height(), 24);
        QCOMPARE(Find("PanelMain")->palette().color(QPalette::Window), QColor(0, 255, 0));
        const struct {
            const char* label;
            const char* text;
        } labels[] = {{"LabelGeneral", "Axially loaded pile : General data"},
                      {"Label1", "Properties of Layers"},
                      {"LabelSteps", "Steps"}};
        for (const auto& l : labels) {
            auto* label = Find<QLabel>(l.label);
            QCOMPARE(label->text(), Latin(l.text));
            QCOMPARE(label->pos(), QPoint(8, 7));
            QVERIFY(label->font().bold());
            QCOMPARE(label->font().pixelSize(), 12);
            QCOMPARE(label->font().family(), Latin(kSansFamily));
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
            QCOMPARE(label->parentWidget()->palette().color(QPalette::Window), QColor(0, 255, 0));
            QCOMPARE(label->parentWidget()->height(), 30);
        }
        QCOMPARE(Grid("MainGrid")->font().pixelSize(), 12);
        QCOMPARE(form->font().pixelSize(), 11);
    }

    void menuItems() {
        auto* bar = Find<QMenuBar>("MainMenu1");
        QCOMPARE(form->menuBar(), bar);
        QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
        const QList<QAction*> top = bar->actions();
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0]->text(), Latin("&File"));
        QCOMPARE(top[1]->text(), Latin("&Help"));
        QCOMPARE(top[1]->objectName(), Latin("Help1"));
        // Help has no menu below it: choosing it in the bar shows the box at once.
        QVERIFY(top[1]->menu() == nullptr);
        QStringList captions;
        for (QAction* a : top[0]->menu()->actions()) {
            // A separator has no caption of its own, so "-" stands for it and a single comparison
            // covers names, order and the place of the line.
            captions << (a->isSeparator() ? Latin("-") : a->text());
            // The commands are reached by their underlined letters, as Alt+F and then S, not by
            // shortcut keys.
            QVERIFY(a->shortcut().isEmpty());
        }
        QCOMPARE(captions, QStringList({Latin("&Open"), Latin("&New"), Latin("&Save"), Latin("&Print"), Latin("-"),
                                        Latin("&Quit")}));
    }

    void startUpGeometryAndValues() {
        QCOMPARE(form->frameGeometry(), QRect(20, 5, 760, 565));
        QCOMPARE(form->OuterSize(), QSize(760, 565));
        // A row is 19 pixels high and a grid is one pixel higher than its rows: 10 general rows
        // give 191, 5 layer rows 96, and 13 visible step rows 248. The step grid ends 16 pixels
        // before the outer right edge, so it starts at 760 - 136 - 16 = 608.
        QCOMPARE(Grid("MainGrid")->geometry(), QRect(5, 60, 383, 191));
        QCOMPARE(Find("PanelGeneral")->geometry(), QRect(5, 31, 383, 30));
        // The help buttons start 30 pixels before the right end of their panels: 383 - 30 = 353,
        // and likewise 352 and 106 below.
        QCOMPARE(Find("GeneralHelp")->x(), 353);
        QCOMPARE(Grid("SoilGrid")->geometry(), QRect(5, 286, 382, 96));
        QCOMPARE(Find("PanelLayers")->geometry(), QRect(5, 257, 382, 30));
        QCOMPARE(Find("LayersHelp")->x(), 352);
        QCOMPARE(Grid("StepsGrid")->geometry(), QRect(608, 60, 136, 248));
        QCOMPARE(Find("PanelSteps")->geometry(), QRect(608, 31, 136, 30));
        QCOMPARE(Find("StepsHelp")->x(), 106);
        // The grid has 23 rows and room for 13, the two title rows among them, so it needs the
        // bar.
        QVERIFY(Grid("StepsGrid")->VerticalScrollBarShown());
        QCOMPARE(Grid("StepsGrid")->VisibleRowCount(), 13);
        QVERIFY(!Find("Image")->isVisible());
        QCOMPARE(Find("Image")->size(), QGuiApplication::primaryScreen()->size());

        // The focus is in the general data grid, whose editor stands on the file name.
        StringGrid* main = Grid("MainGrid");
        QCOMPARE(FocusedGrid(), main);
        QCOMPARE(QApplication::focusWidget(), main->Editor());
        QCOMPARE(main->Col(), 1);
        QCOMPARE(main->Row(), 1);
        QCOMPARE(form->MainRow(), 1);
        // -1 means that no cell of that grid has been selected yet. New goes back to this state,
        // and the next entry then starts at the grid's first cell.
        QCOMPARE(form->SoilRow(), -1);
        QCOMPARE(form->StepsRow(), -1);
        QVERIFY(!Grid("SoilGrid")->EditorShown());

        QCOMPARE(main->Cell(0, 4), Latin("Number of loading steps (max. 100)"));
        QCOMPARE(main->Cell(1, 0), Latin(InstallationIdentification()));
        QCOMPARE(main->Cell(1, 1), Latin("New.kst"));
        QCOMPARE(main->Cell(1, 6), Latin("   2000000.0"));
        StringGrid* soil = Grid("SoilGrid");
        // Two title rows and three layers. Layers count from 1, so layer 3 stands in row 4.
        QCOMPARE(soil->RowCount(), 5);
        QCOMPARE(soil->Cell(2, 1), QString::fromUtf8("     kN/m\u00B2"));
        QCOMPARE(soil->Cell(3, 1), QString::fromUtf8("     kN/m\u00B3"));
        QCOMPARE(soil->Cell(0, 4), Latin("     3"));
        QCOMPARE(soil->Cell(1, 2), Latin("   10.000"));
        StringGrid* steps = Grid("StepsGrid");
        // Steps count from 0: two title rows and steps 0 to 20 make 23 rows, and step 10 stands in
        // row 12.
        QCOMPARE(steps->RowCount(), 23);
        QCOMPARE(steps->Cell(1, 0), Latin("        F"));
        QCOMPARE(steps->Cell(1, 1), Latin("       kN"));
        QCOMPARE(steps->Cell(0, 22), Latin("    20"));
        QCOMPARE(steps->Cell(1, 12), Latin("    2000.000"));
    }

    // The rules themselves are proven without widgets; these rows check the
    // wiring, one row for each kind of rule.
    void typeGeneralData_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("stored");
        QTest::newRow("layers 11") << 3 << Latin("11") << Latin("    10") << 10.0;
        QTest::newRow("EA 0.05") << 6 << Latin("0.05") << Latin("         0.1") << 0.1;
        QTest::newRow("circumference 1,5") << 7 << Latin("1,5") << Latin("       1.500") << 1.5;
        QTest::newRow("point resistance -3") << 8 << Latin("-3") << Latin("       0.000") << 0.0;
        // Row 9 is the last one, so this case also takes Enter round to row 1.
        QTest::newRow("point quake 0") << 9 << Latin("0") << Latin("       0.001") << 0.001;
    }
    void typeGeneralData() {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, stored);
        StringGrid* main = Grid("MainGrid");
        GoToGeneralRow(row);
        QCOMPARE(form->MainRow(), row);
        Type(typed);
        QCOMPARE(main->Cell(1, row), typed);  // the editor writes into the cell as it goes
        // Set by hand, as no calculation has run. The commit by Return must clear it, because
        // results do not belong to changed data.
        problem->resultsValid = true;
        Press(Qt::Key_Return);
        QCOMPARE(main->Cell(1, row), shown);
        QCOMPARE(GeneralField(*problem, row), stored);
        QVERIFY(!problem->resultsValid);
        // Row 0 holds the licensed user and is passed over, so Enter on row 9 goes to row 1, not
        // to row 0.
        QCOMPARE(main->Row(), row == 9 ? 1 : row + 1);
        QVERIFY(main->EditorShown());
        QCOMPARE(main->Editor()->text(), main->Cell(1, main->Row()));
    }

    void typedTextRowsAreCutAndConverted() {
        StringGrid* main = Grid("MainGrid");
        GoToGeneralRow(2);
        Type(QString(50, QLatin1Char('n')));
        Press(Qt::Key_Down);
        QCOMPARE(main->Cell(1, 2), QString(39, QLatin1Char('n')));
        QCOMPARE(std::string(problem->problemName), std::string(39, 'n'));
        // Down has moved on to row 3, so the test goes back before it types again.
        GoToGeneralRow(2);
        Type(QString::fromUtf8("Pfahl \u00D6 \u20AC \u4E2D \U0001F600"));
        Press(Qt::Key_Up);
        // The code page has the O with two dots at 0xD6 and the euro sign at 0x80. The Chinese
        // character and the emoji have no place in it and give one "?" each, although the emoji
        // takes two UTF-16 units. The cell then shows the stored text, not what was typed.
        QCOMPARE(std::string(problem->problemName), std::string("Pfahl \xD6 \x80 ? ?"));
        QCOMPARE(main->Cell(1, 2), QString::fromUtf8("Pfahl \u00D6 \u20AC ? ?"));
        // The file name row is also what both file dialogs propose.
        QCOMPARE(main->Row(), 1);
        // Up has committed row 2 and selected the whole text of row 1, so this replaces the old
        // name.
        Type(Latin("pile7.kst"));
        Press(Qt::Key_Down);
        QCOMPARE(std::string(problem->fileName), std::string("pile7.kst"));
        QCOMPARE(Find<FileDialogSettings>("OpenDialog1")->fileName, Latin("pile7.kst"));
        QCOMPARE(Find<FileDialogSettings>("SaveDialog1")->fileName, Latin("pile7.kst"));
    }

    void typeLayers_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("stored");
        QTest::newRow("h 0") << 1 << 2 << Latin("0") << Latin("    0.001") << 0.001;
        QTest::newRow("c -1") << 2 << 3 << Latin("-1") << Latin("    0.000") << 0.0;
        QTest::newRow("w 18.5") << 3 << 2 << Latin("18.5") << Latin("   18.500") << 18.5;
        QTest::newRow("f 0.33333") << 4 << 4 << Latin("0.33333") << Latin("    0.333") << 0.33333;
        QTest::newRow("q letters") << 5 << 3 << Latin("abc") << Latin("    0.001") << 0.001;
    }
    void typeLayers() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, stored);
        StringGrid* soil = Grid("SoilGrid");
        ClickCell(soil, col, row);
        QCOMPARE(FocusedGrid(), soil);
        QCOMPARE(soil->Col(), col);
        QCOMPARE(soil->Row(), row);
        QCOMPARE(form->SoilCol(), col);
        QCOMPARE(form->SoilRow(), row);
        Type(typed);
        // Tab commits like Return but moves along the row. Column 0 shows the layer's number, so
        // from column 5 it goes to column 1 of the next row: the case at column 5, row 3, ends at
        // column 1, row 4.
        Press(Qt::Key_Tab);
        QCOMPARE(soil->Cell(col, row), shown);
        QCOMPARE(LayerField(*problem, col, row - 2), stored);
        // Tab moved on along the row, or to the next row from the last column.
        QCOMPARE(soil->Col(), col == 5 ? 1 : col + 1);
        QCOMPARE(soil->Row(), col == 5 ? row + 1 : row);
    }

    void typeSteps_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("stored");
        // Nothing is typed here, so the cell stays as Delete left it, empty, and commits as 0.
        QTest::newRow("empty") << 5 << QString() << Latin("       0.000") << 0.0;
        QTest::newRow("beyond the limit") << 4 << Latin("-1e30") << Latin("-1000000000000.000") << -1e12;
    }
    void typeSteps() {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, stored);
        StringGrid* steps = Grid("StepsGrid");
        ClickCell(steps, 1, row);
        QCOMPARE(steps->Row(), row);
        Press(Qt::Key_Delete);  // the whole text is selected: clears it
        Type(typed);
        // Leaving the grid commits the cell being edited.
        ClickCell(Grid("MainGrid"), 1, 2);
        QCOMPARE(FocusedGrid(), Grid("MainGrid"));
        QCOMPARE(steps->Cell(1, row), shown);
        QCOMPARE(problem->stepForce[row - 2], stored);
    }

    void enteringAGridStartsAtItsFirstCell() {
        // A layer count typed and left by a click into the layer grid: the
        // general row commits first (rebuilding the layer grid), the layer grid
        // is entered at layer 1, h, and the selection then moves on to the click.
        StringGrid* soil = Grid("SoilGrid");
        GoToGeneralRow(3);
        Type(Latin("5"));
        problem->layerThickness[0] = 10.0004;  // as read from a file: more decimals than shown
        // Before the click the grid has rows 0 to 4, so row 5 cannot be asked for its place; it is
        // worked out from row 4, one row height of 19 pixels lower. The click can land on row 5
        // because the count is committed, and the grid rebuilt to 7 rows, before the cell under
        // the mouse is looked up.
        const QPoint at = soil->CellRect(3, 4).center() + QPoint(0, 19);  // where layer 4 will stand
        QTest::mouseClick(soil, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(problem->layerCount, 5);
        QCOMPARE(soil->RowCount(), 7);
        QCOMPARE(soil->height(), 19 * 7 + 1);
        QCOMPARE(soil->Col(), 3);
        QCOMPARE(soil->Row(), 5);
        QCOMPARE(form->SoilCol(), 3);
        QCOMPARE(form->SoilRow(), 5);
        // Passing through layer 1, h committed it as shown.
        QCOMPARE(problem->layerThickness[0], 10.0);
        QVERIFY(soil->EditorShown());
        QCOMPARE(QApplication::focusWidget(), soil->Editor());
    }

    void countChangesRebuildWithKeptSlots() {
        StringGrid* soil = Grid("SoilGrid");
        SetGeneral(3, "5");
        ClickCell(soil, 1, 5);  // layer 4
        Type(Latin("7"));
        Press(Qt::Key_Return);
        QCOMPARE(problem->layerThickness[3], 7.0);
        // Fewer layers hide the values of the others but do not clear them: the 7 at position 3 is
        // back when the count returns to 5.
        SetGeneral(3, "2");
        QCOMPARE(soil->RowCount(), 4);
        QCOMPARE(soil->height(), 19 * 4 + 1);
        SetGeneral(3, "5");
        QCOMPARE(soil->RowCount(), 7);
        QCOMPARE(soil->Cell(1, 5), Latin("    7.000"));
        SetGeneral(3, "10");
        QCOMPARE(soil->height(), 229);
        QCOMPARE(soil->Cell(4, 11), Latin("    0.100"));
        SetGeneral(3, "1");
        QCOMPARE(soil->height(), 58);

        StringGrid* steps = Grid("StepsGrid");
        SetGeneral(4, "25");
        QCOMPARE(steps->RowCount(), 28);
        QCOMPARE(steps->Cell(0, 27), Latin("    25"));
        // Row 26 is step 24, beyond the 20 steps of the new problem, and starts at 0, while step
        // 10 keeps its 2000.
        QCOMPARE(steps->Cell(1, 26), Latin("       0.000"));
        QCOMPARE(steps->Cell(1, 12), Latin("    2000.000"));
        // With 10 steps the 13 rows just fit and no bar is needed. One step more gives 14 rows,
        // and the grid gets 18 pixels wider to make room for the bar.
        const struct {
            const char* count;
            int rows;
            int width;
            bool scrolls;
        } sizes[] = {{"10", 13, 118, false}, {"11", 14, 136, true}, {"100", 103, 136, true}, {"1", 4, 118, false}};
        for (const auto& s : sizes) {
            SetGeneral(4, s.count);
            QCOMPARE(steps->RowCount(), s.rows);
            // More than 13 rows do not make the grid higher: 100 steps still give 19 * 13 + 1 =
            // 248, and one step gives 19 * 4 + 1 = 77. The right edge stays in place, so the
            // narrower grid starts further right, at 760 - 118 - 16 = 626.
            QCOMPARE(steps->size(), QSize(s.width, 19 * std::min(s.rows, 13) + 1));
            QCOMPARE(steps->x(), 760 - s.width - 16);
            QCOMPARE(Find("PanelSteps")->geometry(), QRect(760 - s.width - 16, 31, s.width, 30));
            QCOMPARE(steps->VerticalScrollBarShown(), s.scrolls);
        }
        // Typing the same count again, or the count followed by letters, rebuilds nothing.
        SetGeneral(3, "1abc");
        QCOMPARE(Grid("MainGrid")->Cell(1, 3), Latin("     1"));
        QCOMPARE(soil->RowCount(), 3);
    }

    void enterMovesDownAndWraps() {
        StringGrid* main = Grid("MainGrid");
        GoToGeneralRow(9);
        Type(Latin("0.05"));
        Press(Qt::Key_Return);
        QCOMPARE(main->Row(), 1);
        QCOMPARE(problem->pointQuake, 0.05);

        StringGrid* soil = Grid("SoilGrid");
        ClickCell(soil, 4, 4);  // the last layer of three
        Type(Latin("0.2"));
        Press(Qt::Key_Enter);  // the keypad's Enter too
        // Enter moves down within its column and from the last layer back to the first, in row 2;
        // unlike Tab it does not change the column.
        QCOMPARE(soil->Col(), 4);
        QCOMPARE(soil->Row(), 2);
        QCOMPARE(problem->layerStressRatio[2], 0.2);
        QVERIFY(soil->EditorShown());

        StringGrid* steps = Grid("StepsGrid");
        ClickCell(steps, 1, 2);
        // 20 moves from step 0 lead to step 20 in the last row, well below the 13 rows that fit at
        // first.
        for (int i = 0; i < 20; ++i) Press(Qt::Key_Return);
        QCOMPARE(steps->Row(), 22);  // step 20, scrolled into view
        QVERIFY(!steps->CellRect(1, 22).isEmpty());
        Type(Latin("-100"));
        Press(Qt::Key_Return);
        QCOMPARE(steps->Row(), 2);
        QCOMPARE(problem->stepForce[20], -100.0);
        QVERIFY(!steps->CellRect(1, 2).isEmpty());
        // The jump from the last row to the first has scrolled the grid back to its top, and the
        // editor must have come along.
        QCOMPARE(steps->Editor()->geometry(), steps->CellRect(1, 2));
    }

    void wheelScrollsTheStepsWithoutSelecting() {
        StringGrid* steps = Grid("StepsGrid");
        ClickCell(steps, 1, 2);
        problem->resultsValid = true;
        const QPointF at = steps->rect().center();
        // -120 is one notch of a common wheel, turned towards the user. The grid scrolls three
        // rows for it, so the top row goes from 2 to 5.
        QWheelEvent wheel(at, steps->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(steps, &wheel);
        QCOMPARE(steps->TopRow(), 5);
        QCOMPARE(steps->Row(), 2);
        QVERIFY(problem->resultsValid);
        QVERIFY(steps->CellRect(1, 2).isEmpty());  // out of view, with its editor
        // The editor keeps the keyboard even out of view, so the next key still reaches the grid
        // and can bring the cell back.
        QCOMPARE(QApplication::focusWidget(), steps->Editor());
        QCOMPARE(steps->Cell(1, 0), Latin("        F"));  // the titles stay
        Press(Qt::Key_Down);                              // a move brings the current cell back into view
        QCOMPARE(steps->Row(), 3);
        QVERIFY(!steps->CellRect(1, 3).isEmpty());
    }

    void everySelectionClearsResults() {
        for (const char* name : {"MainGrid", "SoilGrid", "StepsGrid"}) {
            ClickCell(Grid(name), 1, 2);
            // The flag is set after the click, since the click selects a cell and would clear it.
            // Nothing is typed: the move to another cell has to clear the results by itself.
            problem->resultsValid = true;
            Press(Qt::Key_Down);
            QVERIFY2(!problem->resultsValid, name);
        }
    }

    void leavingAGridClearsResults_data() {
        QTest::addColumn<QString>("grid");  // left by Ctrl+Tab for the next grid
        for (const char* name : {"MainGrid", "SoilGrid", "StepsGrid"}) QTest::newRow(name) << Latin(name);
    }
    void leavingAGridClearsResults() {
        // The next grid remembers a cell, so Ctrl+Tab selects none there:
        // leaving the grid alone clears the results, though no value changed.
        QFETCH(QString, grid);
        StringGrid* left = form->findChild<StringGrid*>(grid);
        for (const char* name : {"SoilGrid", "StepsGrid"}) ClickCell(Grid(name), 1, 2);
        // The grid to be left is clicked last, so that it has the keyboard. The flag is set after
        // the clicks because they would clear it.
        ClickCell(left, 1, 2);
        problem->resultsValid = true;
        Press(Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(FocusedGrid() != left);
        QVERIFY(!problem->resultsValid);
    }

    void resizeLimitsAndRightEdge() {
        const struct {
            QSize asked;
            QSize kept;
        } sizes[] = {
            {{600, 400}, {700, 500}}, {{650, 800}, {700, 800}}, {{900, 450}, {900, 500}}, {{1000, 700}, {1000, 700}}};
        // resize counts without the window's frame while the limits hold for the outer size, so
        // the difference is taken off each size asked for.
        const QSize frame = form->frameGeometry().size() - form->size();
        for (const auto& s : sizes) {
            form->resize(s.asked - frame);  // outer sizes, as a user drags them
            QApplication::processEvents();
            QCOMPARE(form->OuterSize(), s.kept);
            const int right = s.kept.width();
            QCOMPARE(Grid("StepsGrid")->x(), right - 136 - 16);
            QCOMPARE(Find("PanelSteps")->x(), right - 136 - 16);
            // After a resize the button stands 30 pixels from the outer edge, 2 pixels further
            // right than the 760 - 32 of start-up and New.
            QCOMPARE(Find("SpeedButtonHelp")->x(), right - 30);
            QCOMPARE(Find("PanelMain")->width(), form->centralWidget()->width());
            QCOMPARE(Grid("MainGrid")->pos(), QPoint(5, 60));
            QCOMPARE(Grid("SoilGrid")->pos(), QPoint(5, 286));
        }
    }

    void burstsOfResizesEndAtTheLastSize_data() {
        // Sizes asked one after the other, before the window has handled the
        // first (outer pixels), with a Calculate between two bursts or not,
        // and the size that the window then keeps.
        QTest::addColumn<QList<QSize>>("burst");
        QTest::addColumn<bool>("calculate");
        QTest::addColumn<QSize>("kept");
        QTest::newRow("two below the least") << QList<QSize>{{600, 400}, {650, 450}} << false << QSize(700, 500);
        QTest::newRow("below, then larger") << QList<QSize>{{300, 200}, {1009, 976}} << false << QSize(1009, 976);
        QTest::newRow("larger, then below") << QList<QSize>{{1009, 976}, {640, 480}} << false << QSize(700, 500);
        QTest::newRow("storm with calculate")
            << QList<QSize>{{900, 600}, {500, 300}, {1009, 976}, {650, 450}, {1009, 976}} << true << QSize(1009, 976);
        // Width and height are limited separately: the last size asked for is 450 by 950, so the
        // width is raised to 700 and the height stays.
        QTest::newRow("narrow and tall") << QList<QSize>{{400, 900}, {450, 950}} << true << QSize(700, 950);
    }
    void burstsOfResizesEndAtTheLastSize() {
        QFETCH(QList<QSize>, burst);
        QFETCH(bool, calculate);
        QFETCH(QSize, kept);
        const QSize frame = form->frameGeometry().size() - form->size();
        // The first round starts at the start-up size, the second at the size that the first left
        // behind, where the window is already as it should end.
        for (int round = 0; round < 2; ++round) {
            for (const QSize& asked : burst) form->resize(asked - frame);
            if (calculate) Click("SpeedButtonCalc");
            // Waits with the event loop running, up to QtTest's time limit. Reaching the size once
            // is not enough, because a late answer to an earlier resize could still undo it; hence
            // the pause and the second look.
            QTRY_COMPARE(form->size() + frame, kept);
            QTest::qWait(50);  // late news of the burst from the window system changes nothing
            QApplication::processEvents();
            QCOMPARE(form->size() + frame, kept);
            QCOMPARE(form->OuterSize(), kept);
            QCOMPARE(Grid("StepsGrid")->x(), kept.width() - 136 - 16);
            QCOMPARE(Find("SpeedButtonHelp")->x(), kept.width() - 30);
            // The minimum is kept without the frame, and the bursts must not have changed it.
            QCOMPARE(form->minimumSize(), QSize(700, 500) - frame);
        }
    }

    void mouseMoveOverTheFreeSurfaceShowsTheBlocks() {
        const char* blocks[] = {"PanelSteps", "SoilGrid", "PanelLayers", "StepsGrid"};
        for (const char* b : blocks) Find(b)->hide();
        QWidget* client = form->centralWidget();
        // The event is handed to the central widget itself, whatever control lies at the point, so
        // the window must judge by the position and not by who receives the event.
        const auto move = [client](QPoint at) {
            QMouseEvent event(QEvent::MouseMove, at, client->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(client, &event);
        };
        move(Grid("MainGrid")->geometry().center());  // over a control: nothing
        for (const char* b : blocks) QVERIFY(Find(b)->isHidden());
        // Free ground: left of the step grid, which starts at 608, and below the layer grid, which
        // ends at 382.
        move(QPoint(600, 450));
        for (const char* b : blocks) QVERIFY2(Find(b)->isVisible(), b);
        // Without mouse tracking Qt sends move events only while a button is held, and a plain
        // movement would show nothing.
        QVERIFY(form->centralWidget()->hasMouseTracking());
    }

    void newAfterEdits() {
        SetGeneral(3, "5");
        SetGeneral(4, "40");
        ClickCell(Grid("StepsGrid"), 1, 4);
        Type(Latin("999"));
        Press(Qt::Key_Down);
        ClickCell(Grid("MainGrid"), 1, 2);
        // This text is still in the editor when New is given, and New must drop it: the name ends
        // as "New Problem".
        Type(Latin("edited, not committed"));
        form->move(100, 80);
        form->resize(900, 700);
        QApplication::processEvents();
        Find("PanelLayers")->hide();

        Click("SpeedButtonNew");
        QCOMPARE(form->frameGeometry(), QRect(20, 5, 760, 565));
        QCOMPARE(Find("SpeedButtonHelp")->x(), 760 - 32);
        QVERIFY(Find("PanelLayers")->isVisible());
        // The comparison takes in the full array of forces, also the slots beyond step 20 that a
        // count of 40 had brought into use.
        Problem fresh{};
        InitNewProblem(fresh);
        QCOMPARE(problem->layerCount, 3);
        QCOMPARE(problem->stepCount, 20);
        QVERIFY(std::equal(std::begin(problem->stepForce), std::end(problem->stepForce), std::begin(fresh.stepForce)));
        QCOMPARE(std::string(problem->problemName), std::string("New Problem"));
        StringGrid* main = Grid("MainGrid");
        QCOMPARE(main->Cell(1, 1), Latin("New.kst"));
        QCOMPARE(main->Cell(1, 2), Latin("New Problem"));
        QCOMPARE(QPoint(main->Col(), main->Row()), QPoint(1, 1));
        QCOMPARE(form->MainRow(), 1);
        QCOMPARE(Grid("SoilGrid")->RowCount(), 5);
        QCOMPARE(Grid("StepsGrid")->RowCount(), 23);
        QCOMPARE(Grid("StepsGrid")->Cell(1, 4), Latin("     400.000"));
        QCOMPARE(form->SoilRow(), -1);
        QCOMPARE(form->StepsRow(), -1);
        QVERIFY(!Grid("SoilGrid")->EditorShown());
        QCOMPARE(Find<FileDialogSettings>("SaveDialog1")->fileName, Latin("New.kst"));
        QVERIFY(form->ShownPlot().isNull());

        // The menu item does the same.
        SetGeneral(4, "7");
        Trigger("New1");
        QCOMPARE(problem->stepCount, 20);
        QCOMPARE(Grid("StepsGrid")->RowCount(), 23);
    }

    void newWhileALayerOrStepGridHasTheFocus() {
        // New leaves the keyboard where start-up does, in the file name cell,
        // whichever grid had it; what was typed there is not committed.
        const char* const grids[] = {"StepsGrid", "SoilGrid"};
        for (const char* name : grids) {
            StringGrid* grid = Grid(name);
            // Comparing the pointers is enough to tell the grids apart, because name is taken from
            // the array itself. Row 4 is step 2, or layer 3 with its shear strength in column 2.
            ClickCell(grid, name == grids[0] ? 1 : 2, 4);
            Press(Qt::Key_A, Qt::ControlModifier);
            Type(Latin("777"));
            Click("SpeedButtonNew");
            StringGrid* main = Grid("MainGrid");
            QCOMPARE(FocusedGrid(), main);
            QCOMPARE(QApplication::focusWidget(), main->Editor());
            QCOMPARE(QPoint(main->Col(), main->Row()), QPoint(1, 1));
            QCOMPARE(main->Editor()->selectedText(), Latin("New.kst"));
            // The grid left behind is back on its first cell although it had been on row 4, so no
            // old selection survives New.
            QCOMPARE(QPoint(grid->Col(), grid->Row()), QPoint(1, 2));
            QVERIFY(!grid->EditorShown());
            QCOMPARE(form->SoilRow(), -1);
            QCOMPARE(form->StepsRow(), -1);
            // The typed 777 has gone nowhere: the force of step 2 and the shear strength of layer
            // 3 are those of a new problem.
            QCOMPARE(problem->stepForce[2], 400.0);
            QCOMPARE(problem->layerShearStrength[2], 10.0);
            Type(Latin("pile.kst"));
            Press(Qt::Key_Down);
            QVERIFY2(std::string(problem->fileName) == "pile.kst", name);
            // Entering the grid again starts at its first cell, as ever.
            ClickCell(grid, 1, 3);
            Type(Latin("33"));
            Press(Qt::Key_Return);
            QCOMPARE(name == grids[0] ? problem->stepForce[1] : problem->layerThickness[1], 33.0);
            Click("SpeedButtonNew");
        }
    }

    void newLooksLikeStartUp_data() {
        QTest::addColumn<QString>("grid");  // the grid that has the keyboard when New is given
        QTest::addColumn<bool>("calculate");
        QTest::newRow("from the steps") << Latin("StepsGrid") << false;
        QTest::newRow("from the steps, after calculate") << Latin("StepsGrid") << true;
        QTest::newRow("from the layers") << Latin("SoilGrid") << false;
        QTest::newRow("from the general data, after calculate") << Latin("MainGrid") << true;
    }
    void newLooksLikeStartUp() {
        // After edits, a scrolled step grid and its current cell far down,
        // New shows the window exactly as start-up did, pixel for pixel.
        QFETCH(QString, grid);
        QFETCH(bool, calculate);
        // The two pictures are taken at different moments, so a blinking caret could be in one and
        // missing in the other.
        QApplication::setCursorFlashTime(0);  // a caret that does not blink
        QApplication::processEvents();
        const QImage startUp = form->grab().toImage();
        StringGrid* steps = Grid("StepsGrid");
        ClickCell(steps, 1, 6);
        for (int i = 0; i < 14; ++i) Press(Qt::Key_Down);  // step 18, scrolled down
        Type(Latin("5"));
        Press(Qt::Key_Down);
        QVERIFY(steps->TopRow() > 2);
        ClickCell(Grid("SoilGrid"), 4, 4);
        Type(Latin("0.3"));
        Press(Qt::Key_Return);
        // The grid named by the test row is clicked last and left with an uncommitted 9, so the
        // typing is still open there when the commands come.
        StringGrid* last = form->findChild<StringGrid*>(grid);
        ClickCell(last, 1, last == steps ? 5 : 3);
        Type(Latin("9"));
        if (calculate) Click("SpeedButtonCalc");
        Click("SpeedButtonNew");
        QApplication::processEvents();
        QCOMPARE(steps->TopRow(), 2);
        QCOMPARE(QPoint(steps->Col(), steps->Row()), QPoint(1, 2));
        // The pictures also cover what is not asked for by a getter here, such as the place of the
        // scroll bar, the selection and the colours.
        QVERIFY(form->grab().toImage() == startUp);
    }

    void extremeValuesFitTheirCells() {
        // The largest magnitudes that a cell can hold, and the widest label,
        // are drawn in a font in which they fit their cells in full.
        SetGeneral(3, "10");
        ClickCell(Grid("StepsGrid"), 1, 2);
        // -1e20 is limited to -1e12 and then shown as -1000000000000.000, the longest text that a
        // force can give.
        Type(Latin("-1e20"));
        Press(Qt::Key_Return);
        ClickCell(Grid("SoilGrid"), 4, 3);
        Type(Latin("1e20"));
        Press(Qt::Key_Return);
        struct Shown {
            const char* grid;
            int col;
            int row;
        };
        for (const Shown& s : {Shown{"StepsGrid", 1, 2}, Shown{"SoilGrid", 4, 3}, Shown{"MainGrid", 0, 4}}) {
            StringGrid* grid = Grid(s.grid);
            const QString text = grid->Cell(s.col, s.row);
            QVERIFY(!text.trimmed().isEmpty());
            const int room = grid->CellRect(s.col, s.row).width() - 3;  // the text's inset on both sides
            const QFont fitted = StringGrid::FontToFit(grid->font(), text, room);
            QVERIFY2(QFontMetrics(fitted).horizontalAdvance(text) <= room, qPrintable(text));
            QVERIFY(fitted.pixelSize() >= 6);
        }
        QCOMPARE(Grid("StepsGrid")->Cell(1, 2), Latin("-1000000000000.000"));
        QCOMPARE(Grid("SoilGrid")->Cell(4, 3), Latin("1000000000000.000"));
        const QString fits = Grid("StepsGrid")->Cell(1, 3);
        // An ordinary force fits into 62 pixels, so FontToFit must give the font back unchanged;
        // shrinking is for the texts that need it.
        QCOMPARE(StringGrid::FontToFit(Grid("StepsGrid")->font(), fits, 62), Grid("StepsGrid")->font());
    }

    void clickIntoAScrolledStepGridSelectsTheClickedStep() {
        // The step grid was scrolled with the wheel while the general data
        // had the focus; a click on a step then edits that step, although
        // entering the grid passes through its first step.
        StringGrid* steps = Grid("StepsGrid");
        ClickCell(steps, 1, 5);  // the step grid was last left on step 3
        ClickCell(Grid("MainGrid"), 1, 2);
        QVERIFY(Grid("MainGrid")->HasFocusInside());
        const QPointF at = steps->rect().center();
        QWheelEvent wheel(at, steps->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(steps, &wheel);
        // Two notches scroll 6 rows, so the top goes from 2 to 8. The wheel alone does not move
        // the keyboard into this grid.
        QCOMPARE(steps->TopRow(), 8);
        const int row = steps->TopRow() + 6;  // step 12
        ClickCell(steps, 1, row);
        QVERIFY(steps->HasFocusInside());
        QCOMPARE(steps->Row(), row);
        QCOMPARE(form->StepsRow(), row);
        // Entering the grid selects its first step for a moment, and that step lies above the
        // visible rows. If this scrolled the grid, another row would come under the mouse, so the
        // top has to stay at 8.
        QCOMPARE(steps->TopRow(), 8);
        Press(Qt::Key_A, Qt::ControlModifier);
        Type(Latin("55"));
        Press(Qt::Key_Return);
        QCOMPARE(problem->stepForce[row - 2], 55.0);
        // With the grid scrolled back to its top, the same point would lie on row 2 + 6 = 8, which
        // is step 6. Its force has to be untouched.
        QCOMPARE(problem->stepForce[row - 8], 1200.0);
    }

    void theStepScrollBarOnlyScrolls() {
        // Scrolling the steps with their scroll bar neither enters the grid
        // nor commits or selects anything.
        StringGrid* steps = Grid("StepsGrid");
        GoToGeneralRow(9);
        Type(Latin("0.5"));  // being typed
        problem->resultsValid = true;
        auto* bar = steps->findChild<QScrollBar*>();
        QVERIFY(bar != nullptr && bar->isVisible());
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 30));
        QVERIFY(steps->TopRow() > 2);
        QVERIFY(Grid("MainGrid")->HasFocusInside());
        QCOMPARE(steps->Row(), 2);
        QVERIFY(problem->resultsValid);
        // The stored quake still has its start value and the cell still holds the typed text: the
        // edit stays open and uncommitted.
        QCOMPARE(problem->pointQuake, 0.02);
        QCOMPARE(Grid("MainGrid")->Cell(1, 9), Latin("0.5"));
    }

    void clickIntoAGridOfAWindowNotYetActive() {
        // After a box has closed the window may not be active again until it
        // is clicked: the click enters the grid and then selects the clicked
        // cell, which is where the typing goes.
        QLineEdit elsewhere;
        // A second window takes the activation away, so that the click reaches the form while it
        // is inactive. The form is activated by hand afterwards, and that late activation must not
        // move the selection back to the first cell.
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        StringGrid* soil = Grid("SoilGrid");
        ClickCell(soil, 3, 3);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QVERIFY(soil->HasFocusInside());
        QCOMPARE(QPoint(soil->Col(), soil->Row()), QPoint(3, 3));
        QCOMPARE(QPoint(form->SoilCol(), form->SoilRow()), QPoint(3, 3));
        Press(Qt::Key_A, Qt::ControlModifier);
        Type(Latin("9"));
        Press(Qt::Key_Return);
        QCOMPARE(problem->layerUnitWeight[1], 9.0);
        QCOMPARE(problem->layerThickness[0], 10.0);
        QCOMPARE(soil->Cell(1, 2), Latin("   10.000"));
    }

    void helpTexts() {
        const struct {
            const char* button;
            std::string text;
        } helps[] = {{"SpeedButtonHelp", MainHelpText()},
                     {"GeneralHelp", GeneralHelpText()},
                     {"LayersHelp", LayersHelpText()},
                     {"StepsHelp", StepsHelpText()}};
        for (const auto& h : helps) {
            dialogs->messages.clear();
            Click(h.button);
            QCOMPARE(dialogs->messages.size(), std::size_t(1));
            QCOMPARE(dialogs->messages[0].text, Shown(h.text));
            QVERIFY(!dialogs->messages[0].at.has_value());
        }
        dialogs->messages.clear();
        Trigger("Help1");
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
        QCOMPARE(dialogs->messages[0].text, Shown(MainHelpText()));
    }

    void commandsWhileEditing_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("committed");  // the cell's text after the command; null: nothing committed
        const struct {
            const char* name;
            bool commits;
        } commands[] = {{"SpeedButtonHelp", false},
                        {"GeneralHelp", false},
                        {"Help1", false},
                        {"SpeedButtonPrint", true},
                        {"Print1", true}};
        // Three grids and five commands give fifteen cases. The 7 typed in each is shown, once
        // committed, in the width of its grid: 6 characters for the layer count, 9 for a layer
        // value, 12 for a force.
        for (const auto& c : commands) {
            const QString command = Latin(c.name);
            QTest::newRow(qPrintable(Latin("general, ") + command))
                << Latin("MainGrid") << 1 << 3 << command << (c.commits ? Latin("     7") : QString());
            QTest::newRow(qPrintable(Latin("layers, ") + command))
                << Latin("SoilGrid") << 2 << 3 << command << (c.commits ? Latin("    7.000") : QString());
            QTest::newRow(qPrintable(Latin("steps, ") + command))
                << Latin("StepsGrid") << 1 << 5 << command << (c.commits ? Latin("       7.000") : QString());
        }
    }
    void commandsWhileEditing() {
        // Help only shows its box; Print first commits the cell being typed,
        // as leaving it would. Either way the keyboard comes back to the cell.
        QFETCH(QString, grid);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, command);
        QFETCH(QString, committed);
        StringGrid* g = form->findChild<StringGrid*>(grid);
        ClickCell(g, col, row);
        Type(Latin("7"));
        problem->resultsValid = true;
        // Taken before the command, so that the cases without a commit can show that the values
        // are still the old ones.
        const int layers = problem->layerCount;
        const double shear = problem->layerShearStrength[1];
        const double force = problem->stepForce[3];
        dialogs->takeFocus = true;  // the box takes the focus while it is shown, as a real one does
        // The print dialog is answered with no, so the test goes no further than the commit that
        // comes before the dialog.
        dialogs->printAnswer = false;
        // Menu items and toolbar buttons share the table: a name that belongs to no action is
        // taken as that of a button.
        if (auto* action = form->findChild<QAction*>(command)) {
            action->trigger();
        } else {
            QTest::mouseClick(form->findChild<QToolButton*>(command), Qt::LeftButton);
        }
        QVERIFY(dialogs->messages.size() + static_cast<std::size_t>(dialogs->printDialogs) == 1);
        const bool commits = !committed.isNull();
        // At most one of the three fields changes, the one behind the cell being typed; the other
        // two must keep their old values.
        QCOMPARE(problem->layerCount, grid == Latin("MainGrid") && commits ? 7 : layers);
        QCOMPARE(problem->layerShearStrength[1], grid == Latin("SoilGrid") && commits ? 7.0 : shear);
        QCOMPARE(problem->stepForce[3], grid == Latin("StepsGrid") && commits ? 7.0 : force);
        QCOMPARE(problem->resultsValid, !commits);
        QCOMPARE(FocusedGrid(), g);
        QCOMPARE(g->Cell(col, row), commits ? committed : Latin("7"));
        QCOMPARE(QApplication::focusWidget(), g->Editor());
        // The whole text is selected again, so the next character typed replaces it.
        QCOMPARE(g->Editor()->selectedText(), g->Editor()->text());
    }

    // Keys go where a user's keys go: into an open menu while one is open.
    void KeyTo(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup != nullptr ? popup : QApplication::focusWidget(), key, modifiers);
    }
    // Alt pressed and released alone, as the keyboard sends it.
    void AltTap() {
        // The target is remembered because the press may move the keyboard to the menu bar; the
        // release has to reach the same widget for the two to make one tap.
        QWidget* target = QApplication::focusWidget();
        QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(target, Qt::Key_Alt, Qt::AltModifier);
    }
    // The stored value behind a cell, in the plainest words.
    QString Stored(const QString& grid, int col, int row) const {
        if (grid == Latin("MainGrid")) {
            if (row == 1) return QString::fromLatin1(problem->fileName);
            // QString::number writes a whole value without decimals, so a stored 7.0 compares as
            // "7". Row 1 is text and has its own branch above; the tests ask for that row or for
            // number rows.
            return QString::number(GeneralField(*problem, row));
        }
        if (grid == Latin("SoilGrid")) return QString::number(LayerField(*problem, col, row - 2));
        return QString::number(problem->stepForce[row - 2]);
    }

    void detoursLeaveTheCellReadyForTyping_data() {
        // Where the user stands, what takes the keyboard away and back, and
        // the cell that then has it: typing 7 and Down there stores 7.
        QTest::addColumn<QString>("detour");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typedGrid");
        QTest::addColumn<int>("typedCol");
        QTest::addColumn<int>("typedRow");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        const QString main = Latin("MainGrid");
        const QString soil = Latin("SoilGrid");
        const QString steps = Latin("StepsGrid");
        // The arguments stand in the order of the columns above, which keeps the table at one line
        // for each case; a column added there needs an argument here.
        const auto row = [&](const char* name, const char* detour, const QString& grid, int col, int r,
                             const QString& typedGrid, int typedCol, int typedRow, const char* shown,
                             const char* stored) {
            QTest::newRow(name) << Latin(detour) << grid << col << r << typedGrid << typedCol << typedRow
                                << Latin(shown) << Latin(stored);
        };
        // Row 5 is the element count, which is at least 10, so the 7 typed there is stored as 10.
        row("alt tap", "alt", main, 1, 5, main, 1, 5, "    10", "10");
        row("alt tap in a layer cell", "alt", soil, 3, 3, soil, 3, 3, "    7.000", "7");
        row("alt+f esc", "alt-f-esc", main, 1, 5, main, 1, 5, "    10", "10");
        row("alt+f esc esc", "alt-f-esc-esc", main, 1, 5, main, 1, 5, "    10", "10");
        row("alt+f esc in a step cell", "alt-f-esc", steps, 1, 4, steps, 1, 4, "       7.000", "7");
        row("alt+f s, cancel", "alt-f-s", main, 1, 3, main, 1, 3, "     7", "7");
        row("alt+f s, cancel, in a layer cell", "alt-f-s", soil, 2, 3, soil, 2, 3, "    7.000", "7");
        row("toolbar save, cancel", "save", steps, 1, 5, steps, 1, 5, "       7.000", "7");
        row("toolbar save, cancel, general data", "save", main, 1, 7, main, 1, 7, "       7.000", "7");
        row("help box", "help", soil, 5, 2, soil, 5, 2, "    7.000", "7");
        row("help box over the general data", "help", main, 1, 8, main, 1, 8, "       7.000", "7");
        // After New the keyboard is in the file name cell, wherever it was before. That is a text
        // row, so "7" is stored and shown without padding.
        row("calculate, new, from the general data", "calc-new", main, 1, 7, main, 1, 1, "7", "7");
        row("calculate, new, from the layers", "calc-new", soil, 2, 3, main, 1, 1, "7", "7");
        row("calculate, new, from the steps", "calc-new", steps, 1, 6, main, 1, 1, "7", "7");
        row("scrolled-out step cell", "wheel", steps, 1, 3, steps, 1, 3, "       7.000", "7");
    }
    void detoursLeaveTheCellReadyForTyping() {
        QFETCH(QString, detour);
        QFETCH(QString, grid);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, typedGrid);
        QFETCH(int, typedCol);
        QFETCH(int, typedRow);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        StringGrid* start = form->findChild<StringGrid*>(grid);
        if (start == Grid("MainGrid")) {
            GoToGeneralRow(row);  // by keyboard, so the whole text is selected
        } else {
            ClickCell(start, col, row);
        }
        QCOMPARE(QPoint(start->Col(), start->Row()), QPoint(col, row));
        dialogs->takeFocus = true;  // boxes and dialogs take the keyboard while shown, as real ones do
        if (detour == Latin("alt")) {
            AltTap();
        } else if (detour.startsWith(Latin("alt-f"))) {
            // Alt+F goes to the focused editor and opens the File menu; from then on KeyTo finds
            // the open menu and sends S or Esc there.
            KeyTo(Qt::Key_F, Qt::AltModifier);
            QVERIFY(QApplication::activePopupWidget() != nullptr);
            if (detour == Latin("alt-f-s")) {
                KeyTo(Qt::Key_S);
                QCOMPARE(dialogs->fileDialogs.size(), std::size_t(1));
                QCOMPARE(dialogs->messages.size(), std::size_t(1));  // "Datafile not saved."
            } else {
                KeyTo(Qt::Key_Escape);
                // The first Esc closes the menu, and the second goes to whatever has the keyboard
                // by then. One Esc or two, the user has to end up in the same cell.
                if (detour == Latin("alt-f-esc-esc")) {
                    QApplication::processEvents();
                    KeyTo(Qt::Key_Escape);
                }
            }
            QVERIFY(QApplication::activePopupWidget() == nullptr);
        } else if (detour == Latin("save")) {
            Click("SpeedButtonSave");
            QCOMPARE(dialogs->messages.size(), std::size_t(1));
        } else if (detour == Latin("help")) {
            Click(grid == Latin("MainGrid") ? "GeneralHelp" : "LayersHelp");
            QCOMPARE(dialogs->messages.size(), std::size_t(1));
        } else if (detour == Latin("calc-new")) {
            // Calculate hides the layer and step grids, so New is given here from a window that
            // first has to bring them back.
            Click("SpeedButtonCalc");
            QVERIFY(problem->resultsValid);
            Click("SpeedButtonNew");
        } else if (detour == Latin("wheel")) {
            const QPointF at = start->rect().center();
            // Three notches take row 3 out of view. The 7 typed later must still go to it and
            // bring it back.
            QWheelEvent wheel(at, start->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(start, &wheel);
            QVERIFY(start->CellRect(col, row).isEmpty());
        }
        dialogs->takeFocus = false;
        QApplication::processEvents();  // as between a user's keys
        // The menu bar keeps the keyboard of the window no longer.
        QVERIFY(form->focusWidget() != Find("MainMenu1"));
        // The offscreen platform makes every window it shows active, menus
        // too, and leaves a closed menu active; a real one keeps the window.
        if (QWidget* active = QApplication::activeWindow(); active != form.get() && !active->isVisible()) {
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            QApplication::processEvents();
        }

        StringGrid* typed = form->findChild<StringGrid*>(typedGrid);
        QCOMPARE(QApplication::focusWidget(), typed->Editor());
        QCOMPARE(QPoint(typed->Col(), typed->Row()), QPoint(typedCol, typedRow));
        Type(Latin("7"));
        // If the old text were not selected, the 7 would be added to it instead of replacing it,
        // and this would fail.
        QCOMPARE(typed->Editor()->text(), Latin("7"));
        // The cell being typed is in view, with its editor over it.
        QVERIFY(!typed->CellRect(typedCol, typedRow).isEmpty());
        QCOMPARE(typed->Editor()->geometry(), typed->CellRect(typedCol, typedRow));
        // Down commits the 7 and moves the editor on; the last two checks then ask the same of the
        // new cell: in view, with the editor over it.
        Press(Qt::Key_Down);
        QCOMPARE(typed->Cell(typedCol, typedRow), shown);
        QCOMPARE(Stored(typedGrid, typedCol, typedRow), stored);
        QVERIFY(!typed->CellRect(typed->Col(), typed->Row()).isEmpty());
        QCOMPARE(typed->Editor()->geometry(), typed->CellRect(typed->Col(), typed->Row()));
    }

    void menusOtherThanTheCellsOwnStillSelectTheCell() {
        // Back from the File menu the cell's whole text is selected again,
        // also after its own context menu was closed before.
        StringGrid* steps = Grid("StepsGrid");
        ClickCell(steps, 1, 5);
        Type("12");
        // Left puts the caret between the 1 and the 2 with nothing selected, a state that can be
        // recognised again after the context menu.
        Press(Qt::Key_Left);
        RightClickCell(steps, 1, 5);
        QVERIFY(QApplication::activePopupWidget() != nullptr);
        KeyTo(Qt::Key_Escape);
        QApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), steps->Editor());
        QCOMPARE(steps->Editor()->cursorPosition(), 1);  // Esc keeps the caret
        QCOMPARE(steps->Editor()->selectedText(), QString());
        KeyTo(Qt::Key_F, Qt::AltModifier);
        QVERIFY(QApplication::activePopupWidget() != nullptr);
        // The first Esc closes the File menu, the second is for the menu bar, should it still hold
        // the keyboard.
        KeyTo(Qt::Key_Escape);
        KeyTo(Qt::Key_Escape);
        QApplication::processEvents();
        // The offscreen platform can leave a closed menu as the active window, so the form is
        // activated by hand before the focus is looked at.
        if (QWidget* active = QApplication::activeWindow(); active != form.get()) {
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            QApplication::processEvents();
        }
        QCOMPARE(QApplication::focusWidget(), steps->Editor());
        QCOMPARE(steps->Editor()->selectedText(), Latin("12"));
    }

    void ctrlTabMovesBetweenGrids_data() {
        // Where a value is being typed, the key, the grid and cell it lands
        // on, and what the cell left shows once committed.
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");  // "tab": Ctrl+Tab; "shift-tab": Ctrl+Shift+Tab; "backtab": as X11 sends it
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("toCol");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<QString>("committed");
        const QString main = Latin("MainGrid");
        const QString soil = Latin("SoilGrid");
        const QString steps = Latin("StepsGrid");
        const auto row = [](const char* name, const QString& g, int c, int r, const char* key, const QString& to,
                            int toCol, int toRow, const char* committed) {
            QTest::newRow(name) << g << c << r << Latin(key) << to << toCol << toRow << Latin(committed);
        };
        // The grids form a ring: general data, layers, steps and back to the general data. A layer
        // or step grid entered for the first time starts at column 1, row 2, while the general
        // data grid has been on row 1 since start-up.
        row("general to layers", main, 1, 8, "tab", soil, 1, 2, "       7.000");
        row("layers to steps", soil, 3, 4, "tab", steps, 1, 2, "    7.000");
        row("steps round to general", steps, 1, 5, "tab", main, 1, 1, "       7.000");
        row("general back round to steps", main, 1, 9, "shift-tab", steps, 1, 2, "       7.000");
        row("steps back to layers", steps, 1, 20, "backtab", soil, 1, 2, "       7.000");
        row("layers back to general", soil, 5, 3, "backtab", main, 1, 1, "    7.000");
    }
    void ctrlTabMovesBetweenGrids() {
        // Round trip: the key twice more brings the keyboard back onto the
        // cell that was being typed, now remembered, its text selected.
        QFETCH(QString, grid);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(QString, to);
        QFETCH(int, toCol);
        QFETCH(int, toRow);
        QFETCH(QString, committed);
        StringGrid* start = form->findChild<StringGrid*>(grid);
        StringGrid* target = form->findChild<StringGrid*>(to);
        if (start == Grid("MainGrid")) {
            GoToGeneralRow(row);
        } else {
            // A click needs a visible row, and row 20 lies below the 13 rows that fit, so the test
            // clicks the first row of values and goes down by keys.
            ClickCell(start, col, 2);
            while (start->Row() < row) Press(Qt::Key_Down);
        }
        QCOMPARE(QPoint(start->Col(), start->Row()), QPoint(col, row));
        Press(Qt::Key_A, Qt::ControlModifier);
        Type("7");
        problem->resultsValid = true;
        // Shift+Tab can arrive as a Tab key with Shift or as a key of its own, Backtab. Both have
        // to go one grid back.
        const auto switchGrid = [this, &key] {
            if (key == Latin("tab")) Press(Qt::Key_Tab, Qt::ControlModifier);
            if (key == Latin("shift-tab")) Press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
            if (key == Latin("backtab")) Press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        };
        switchGrid();
        // The cell left is committed as a click into another grid would,
        // and shows its current cell as a grid without the keyboard does.
        QCOMPARE(start->Cell(col, row), committed);
        QVERIFY(!problem->resultsValid);
        QVERIFY(!start->EditorShown());
        QCOMPARE(QPoint(start->Col(), start->Row()), QPoint(col, row));
        QCOMPARE(FocusedGrid(), target);
        QCOMPARE(QApplication::focusWidget(), target->Editor());
        QCOMPARE(QPoint(target->Col(), target->Row()), QPoint(toCol, toRow));
        QCOMPARE(target->Editor()->selectedText(), target->Editor()->text());
        // The comparison above would also hold for two empty texts, so the text must have
        // something in it.
        QVERIFY(!target->Editor()->text().isEmpty());
        // With the first switch these make three, once round the ring of three grids and back to
        // the start, in either direction.
        switchGrid();
        switchGrid();
        QCOMPARE(FocusedGrid(), start);
        QCOMPARE(QApplication::focusWidget(), start->Editor());
        QCOMPARE(QPoint(start->Col(), start->Row()), QPoint(col, row));
        QVERIFY(!start->CellRect(col, row).isEmpty());
        QCOMPARE(start->Editor()->geometry(), start->CellRect(col, row));
        // The editor now holds the committed text, such as "       7.000", and no longer the bare
        // "7" that was typed.
        QCOMPARE(start->Editor()->selectedText(), committed);
        Type("8");
        Press(Qt::Key_Return);  // on, or round from the last row
        QCOMPARE(Stored(grid, col, row), Latin("8"));
        // At the end no other grid may show an editor, otherwise two cells would look open for
        // typing.
        for (StringGrid* other : {Grid("MainGrid"), Grid("SoilGrid"), Grid("StepsGrid")})
            if (other != start) QVERIFY(!other->EditorShown());
    }

    void ctrlTabBringsBackTheGridsThatCalculateHid() {
        StringGrid* soil = Grid("SoilGrid");
        ClickCell(soil, 2, 3);
        // Calculate hides the grid that has the keyboard, so the keyboard falls to the window
        // itself. The window must remember that it came from the layers, or Ctrl+Tab could not go
        // on to the steps.
        Click("SpeedButtonCalc");
        QVERIFY(soil->isHidden());
        Press(Qt::Key_Tab, Qt::ControlModifier);  // from the window's surface, on from the layers
        for (const char* shown : {"PanelSteps", "SoilGrid", "PanelLayers", "StepsGrid"})
            QVERIFY(!Find(shown)->isHidden());
        QCOMPARE(QApplication::focusWidget(), Grid("StepsGrid")->Editor());
        QCOMPARE(QPoint(Grid("StepsGrid")->Col(), Grid("StepsGrid")->Row()), QPoint(1, 2));
    }

    void quitAndCloseEndTheProgram_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("grid");  // holds the keyboard at the end
        QTest::newRow("menu item, general data") << Latin("menu") << Latin("MainGrid");
        QTest::newRow("menu item, layers") << Latin("menu") << Latin("SoilGrid");
        QTest::newRow("menu by keyboard, steps") << Latin("keys") << Latin("StepsGrid");
        QTest::newRow("window closed") << Latin("close") << Latin("SoilGrid");
    }
    void quitAndCloseEndTheProgram() {
        // The event loop ends, and then the window goes as the program's
        // main lets it go, with a grid's editor still holding the keyboard.
        QFETCH(QString, how);
        QFETCH(QString, grid);
        ClickCell(form->findChild<StringGrid*>(grid), 1, 2);
        // The timer fires once exec runs the event loop; a quit given before that would be lost,
        // since there would be no loop to end. With form as its context the call is dropped if the
        // window goes first.
        QTimer::singleShot(0, form.get(), [this, how] {
            if (how == Latin("menu")) {
                Trigger("Quit1");
            } else if (how == Latin("keys")) {
                KeyTo(Qt::Key_F, Qt::AltModifier);
                KeyTo(Qt::Key_Q);
            } else {
                form->close();
            }
        });
        QCOMPARE(QApplication::exec(), 0);
        // The window goes while one of its editors still has the keyboard, so focus changes may
        // arrive during its destruction. cleanup calls CloseWindow once more after this.
        CloseWindow();
    }
};

// Makes a main that creates a QApplication and runs the slots. The .moc file is included below
// because the class with Q_OBJECT is declared in a .cpp file and not in a header.
QTEST_MAIN(TestWindow)
#include "test_ui_window.moc"
