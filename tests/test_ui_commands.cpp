// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Calculate with its plots on the window, and Open, Save and New, driven
// offscreen through the toolbar and the menu with every dialog scripted.
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMarginsF>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "FakeDialogs.h"
#include "RecordingCanvas.h"
#include "TestProblems.h"
#include "WindowDriver.h"
#include "analysis/RunAnalysis.h"
#include "datafile/DataFile.h"
#include "model/NumberText.h"
#include "report/ReportSections.h"
#include "ui/ProblemFiles.h"
#include "ui/ResultPlots.h"
#include "ui/StringGrid.h"
#include "ui/UnitKST.h"

using namespace kst;

namespace {

// A file that cannot be opened gives an empty array, so a missing file fails a check such as
// startsWith("%PDF") in the same way as an empty one. The tests need no separate check that the
// file exists.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The step records of a data file: the lines that start with a blank-padded
// step number, split at their commas.
std::vector<QStringList> StepRecords(const QByteArray& text) {
    std::vector<QStringList> records;
    // Exactly three comma-ended fields tell a step record from the other lines: the counts line
    // has four fields and a layer record six. A record such as "   5,     500.000,    0.000000,"
    // splits into four parts: the step, the force, the displacement at index 2 and an empty part
    // after the last comma.
    static const QRegularExpression step(Latin("^ *\\d+,[^,]*,[^,]*,$"));
    for (const QByteArray& line : text.split('\n')) {
        const QString s = QString::fromLatin1(line);
        if (step.match(s).hasMatch()) records.push_back(s.split(QLatin1Char(',')));
    }
    return records;
}

// Compares the input, not the results.
bool SameInput(const Problem& a, const Problem& b) { return FirstDifferentField(a, b, true, false, false).empty(); }

// Limits the size of files this process may write, for one scope.
class FileSizeLimit {
public:
    // Makes a write fail in the middle, as on a full disk, without filling one. The limit holds
    // for the whole process, so the scope should enclose just the save under test: other files
    // written meanwhile are bound by it too.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // The signal is ignored before the limit drops. Its default action ends the process, while
        // with the signal ignored the write returns an error that the code under test can report.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Lowers the soft limit alone. The hard limit stays as it was, since a process without
        // privileges could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // Undone in the reverse order: the limit goes up first, so the signal has its old action
        // back only when the small limit no longer applies.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// A data file of `layers` layer and `steps` step records (numbered from 1 and
// 0), as an editor may leave it; `ea` and `force` are written as given.
QByteArray DataFileText(int layers, int steps, const char* ea = "2000000.0", const char* force = "100.0") {
    QByteArray text = "# pile\nKST99 Community Edition,\nwide.kst,\nWide problem,\n";
    text += QByteArray::number(layers) + ", " + QByteArray::number(steps) + ", 100, 1999,\n";
    text += QByteArray(ea) + ", 3.0, 100.0, 0.02,\n# steps\n";
    // Runs from 0 to `steps` inclusive, so a file of 20 steps has 21 records; the layers below
    // count from 1 and give exactly `layers` records.
    for (int i = 0; i <= steps; ++i) text += QByteArray::number(i) + ", " + force + ", 0.0,\n";
    text += "# layers\n";
    for (int i = 1; i <= layers; ++i) text += QByteArray::number(i) + ", 10.0, 10.0, 10.0, 0.1, 0.02,\n";
    return text;
}

}  // namespace

// Qt Test runs init() before and cleanup() after each test function and each row of its data, so a
// case starts with a new window, a new problem and an empty folder. A test first queues the
// answers of the dialogs, then gives the command, because the command returns only after its
// dialogs are answered. Grid rows 0 and 1 are headings: step s is in row s + 2 of StepsGrid, layer
// n in row n + 1 of SoilGrid.
class TestCommands : public QObject, protected WindowDriver {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;

    QString Path(const char* name) const { return folder->filePath(Latin(name)); }
    // Edits a cell as a user would: Ctrl+A makes the typed text replace the old value, and Return
    // leaves the cell, which commits it. Tests that need a value typed but not yet committed spell
    // out the same keys without the Return.
    void SetCell(const char* grid, int col, int row, const char* text) {
        ClickCell(Grid(grid), col, row);
        Press(Qt::Key_A, Qt::ControlModifier);
        Type(text);
        Press(Qt::Key_Return);
    }
    // Null when the keyboard is in none of the three grids, so a caller that goes on to use the
    // result has to know that one has it.
    StringGrid* FocusedGrid() const {
        for (const char* name : {"MainGrid", "SoilGrid", "StepsGrid"})
            if (Grid(name)->HasFocusInside()) return Grid(name);
        return nullptr;
    }
    // True when none of the four blocks is hidden. The opposite says that at least one is hidden,
    // not that they all are. isHidden() asks about the widget's own state, whatever its parents
    // are.
    bool BlocksShown() const {
        for (const char* b : {"PanelSteps", "SoilGrid", "PanelLayers", "StepsGrid"})
            if (Find(b)->isHidden()) return false;
        return true;
    }
    // Sends the event straight to the central widget, in that widget's coordinates and with no
    // button down. sendEvent() returns after the handlers have run, so the effect can be checked
    // on the next line without turning the event loop.
    void MoveMouse(QPoint at) {
        QWidget* client = form->centralWidget();
        QMouseEvent event(QEvent::MouseMove, at, client->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(client, &event);
    }
    // What the window's surface shows in the plot square.
    QImage WindowSquare() const {
        // The square is grabbed with the child widgets in it, so a block still lying over the plot
        // would show up as a difference. The format is made the same as that of the expected
        // images, because images of different formats do not compare equal.
        const PlotPlacement& p = form->Placement();
        return form->centralWidget()
            ->grab(QRect(p.plotLeft, p.plotTop, kPlotSize, kPlotSize))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The report that Print writes, as text: the window's record as the
    // dialog's printer gets it, read back with pdftotext.
    QString PrintedText(const QString& pdf) {
        // The two answers stay set after the call. A null string comes back if pdftotext cannot
        // run, fails or takes longer than a minute, so callers check for empty text before they
        // look into it.
        dialogs->printToFile = pdf;
        dialogs->printAnswer = true;
        Click("SpeedButtonPrint");
        QProcess process;
        // The layout option keeps the columns of a table row on one text line, which the row
        // pattern in printedReportSaysWhichStepsAreResults depends on; the last "-" sends the text
        // to standard output.
        process.start(Latin("pdftotext"), {Latin("-layout"), pdf, Latin("-")});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // Brings in a problem through a real data file and the Open command instead of writing into
    // the window's problem, so the grids and the results follow as they do for a user. `change` is
    // a plain function pointer: a lambda passed here cannot capture anything.
    void OpenProblem(const char* name, void (*change)(Problem&)) {
        Problem p;
        InitNewProblem(p);
        change(p);
        // Set after `change` has run, so the name recorded in the file is the name on disk,
        // whatever `change` put there.
        SetText(p.fileName, name);
        std::ofstream file(QFile::encodeName(Path(name)).toStdString(), std::ios::binary);
        WriteDataFile(p, file);
        // Closing flushes the stream. Without it the window could read a file whose last records
        // are still in the buffer.
        file.close();
        OpenFrom(Path(name));
    }

private slots:
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        // A failed check here makes Qt Test skip the test function, so the tests can use the
        // folder and the window without checking them again.
        QVERIFY(folder->isValid());
        QVERIFY(OpenWindow());
    }
    void cleanup() {
        // The window goes before the folder, so no file is removed while the window is still there
        // to use it.
        CloseWindow();
        folder.reset();
    }

    // ---- Calculate

    void tenStepsDrawTenProfilesThenTheResponse() {
        SetCell("MainGrid", 1, 4, "10");  // steps 0..10: 0, 200, ..., 2000 kN
        struct Shown {
            QImage plot;
            QImage expected;
            QImage onWindow;
            bool blocksHidden;
        };
        std::vector<Shown> shown;
        int step = 0;
        // The signal comes once for each plot, in order: signals 1 to 10 are the profiles of steps
        // 1 to 10 and signal 11 is the response. The expected image is drawn inside the handler,
        // from the same problem and work data the window has at that moment, and the window's
        // surface is grabbed before the next plot replaces it.
        connect(form.get(), &TFormKST::PlotShown, this, [&] {
            QImage expected(kPlotSize, kPlotSize, QImage::Format_RGB32);
            if (++step <= problem->stepCount) {
                DrawDisplacementProfile(expected, *problem, *work, step);
            } else {
                DrawPileTopResponse(expected, *problem);
            }
            shown.push_back({form->ShownPlot(), expected, WindowSquare(), !BlocksShown()});
        });
        // Cleared by hand so that the check after the run proves that Calculate set it.
        problem->resultsValid = false;
        Click("SpeedButtonCalc");
        // Ten profiles and one response. Step 0 has no profile of its own.
        QCOMPARE(shown.size(), std::size_t(11));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            QVERIFY2(shown[i].plot == shown[i].expected, qPrintable(QString::number(i)));
            QVERIFY2(shown[i].onWindow == shown[i].expected, qPrintable(QString::number(i)));
            QVERIFY(shown[i].blocksHidden);
        }
        // Guards the comparisons above: if the drawing left each image blank, plot and expected
        // would still be equal, but two steps would not differ.
        QVERIFY(shown[0].plot != shown[1].plot);
        QVERIFY(problem->resultsValid);
        QVERIFY(dialogs->messages.empty());
        QCOMPARE(form->Placement().plotLeft, 418);
        QCOMPARE(form->Placement().plotTop, 113);
        // The response stays until the mouse brings the blocks back, over it.
        QVERIFY(form->ShownPlot() == shown.back().expected);
        // The place of the mouse matters: a move over the centre of the hidden MainGrid leaves the
        // blocks away, and the move to (550, 480) brings them back. Other tests use that same
        // point whenever they need the grids after a Calculate.
        MoveMouse(Grid("MainGrid")->geometry().center());
        QVERIFY(!BlocksShown());
        MoveMouse(QPoint(550, 480));
        QVERIFY(BlocksShown());
        // Selecting a cell wipes the plot and clears the results.
        ClickCell(Grid("StepsGrid"), 1, 3);
        QVERIFY(form->ShownPlot().isNull());
        QVERIFY(!problem->resultsValid);
    }

    // Two cells are left in different ways. The step count is committed when the other grid is
    // clicked, the force by Calculate itself, while its cell is still being edited.
    void calculateCommitsTheCellBeingTyped() {
        // The general data cell left by a click, then the step cell typed and not left.
        ClickCell(Grid("MainGrid"), 1, 4);
        Press(Qt::Key_A, Qt::ControlModifier);
        Type("3");
        ClickCell(Grid("StepsGrid"), 1, 3);  // step 1
        Press(Qt::Key_A, Qt::ControlModifier);
        Type("999");
        int plots = 0;
        // With 3 steps the count must reach 4, the three profiles and the response. Any other
        // number would mean that Calculate ran with a step count other than the one typed.
        connect(form.get(), &TFormKST::PlotShown, this, [&] { ++plots; });
        Click("SpeedButtonCalc");
        QCOMPARE(problem->stepCount, 3);
        QCOMPARE(plots, 4);
        QCOMPARE(problem->stepForce[1], 999.0);
        QCOMPARE(Grid("StepsGrid")->Cell(1, 3), Latin("     999.000"));
        QVERIFY(problem->resultsValid);
    }

    void commandsUseTheValueBeingTyped_data() {
        // A value typed into a layer or step cell and not left, then a
        // command from the toolbar or the menu: the command works with it.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        // Five commands with two cells each give ten rows. The names ending in 1 are menu actions,
        // the others toolbar buttons; the test finds out which is which when it looks for an
        // action of that name.
        for (const char* command : {"SpeedButtonCalc", "SpeedButtonSave", "Save1", "SpeedButtonPrint", "Print1"}) {
            const QString c = Latin(command);
            // Typed with a decimal comma on purpose: "55,5" must be read as 55.5 and then shown
            // with a point, in nine characters with three decimals. The step force below is shown
            // in twelve.
            QTest::newRow(qPrintable(c + Latin(", layer c")))
                << c << Latin("SoilGrid") << 2 << 3 << Latin("55,5") << 55.5 << Latin("   55.500");
            QTest::newRow(qPrintable(c + Latin(", step force")))
                << c << Latin("StepsGrid") << 1 << 12 << Latin("1300") << 1300.0 << Latin("    1300.000");
        }
    }
    void commandsUseTheValueBeingTyped() {
        QFETCH(QString, command);
        QFETCH(QString, grid);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        // The same index, row - 2, serves both tables. Layers are stored from index 0, so row 3 is
        // layer 2 at index 1; steps are stored by their number from 0, so row 12 is step 10 at
        // index 10.
        const bool layer = grid == Latin("SoilGrid");
        StringGrid* table = form->findChild<StringGrid*>(grid);
        ClickCell(table, col, row);
        Press(Qt::Key_A, Qt::ControlModifier);
        Type(typed);
        // What the command should see: the new problem with the typed value.
        Problem expected = *problem;
        (layer ? expected.layerShearStrength[row - 2] : expected.stepForce[row - 2]) = value;

        std::vector<std::string> printed;
        // Runs while the print dialog is open and records the report from the problem as it is
        // then. The typed value must therefore be committed before the dialog appears, not merely
        // before the pages are printed.
        dialogs->whilePrintDialog = [&] {
            RecordingCanvas canvas;
            PrintReport(canvas, *problem);
            for (const RecordedText& t : canvas.Texts()) printed.push_back(t.text);
        };
        dialogs->printAnswer = true;
        dialogs->printToFile = Path("report.pdf");
        // The answers for printing and for saving are both set whatever the command is; a command
        // takes the ones its own dialog asks for, and Calculate leaves them unused.
        dialogs->paths.push_back(Path("typed.kst"));
        dialogs->takeFocus = true;
        // No action has a toolbar button's name, so the search gives null for those and the button
        // is clicked instead.
        if (auto* action = Find<QAction>(command.toLatin1().constData())) {
            action->trigger();
        } else {
            Click(command.toLatin1().constData());
        }
        dialogs->takeFocus = false;
        // Save records the chosen name in the problem, so the expected problem has to take it over
        // before the two are compared.
        if (command.contains(Latin("Save"))) std::strcpy(expected.fileName, "typed.kst");
        QVERIFY(SameInput(*problem, expected));
        QCOMPARE(layer ? problem->layerShearStrength[row - 2] : problem->stepForce[row - 2], value);
        QCOMPARE(table->Cell(col, row), shown);
        QVERIFY(dialogs->messages.empty());
        if (command == Latin("SpeedButtonCalc")) {
            QVERIFY(problem->resultsValid);
            SilentObserver silent;
            // A second run on the expected problem gives the reference. It needs no tolerance: the
            // same input must give the same displacements bit for bit, so a value typed but not
            // used by the button would show. The run reuses the window's work data, which no later
            // check here reads.
            QCOMPARE(RunAnalysis(expected, *work, silent), AnalysisOutcome::Completed);
            QVERIFY(std::memcmp(problem->stepDisplacement, expected.stepDisplacement,
                                sizeof expected.stepDisplacement) == 0);
        } else if (command.contains(Latin("Save"))) {
            Problem saved{};
            QVERIFY(LoadProblemFile(Path("typed.kst"), saved));
            QCOMPARE(layer ? saved.layerShearStrength[row - 2] : saved.stepForce[row - 2], value);
        } else {
            QCOMPARE(dialogs->printDialogs, 1);
            QVERIFY(std::find(printed.begin(), printed.end(), shown.toStdString()) != printed.end());
            QVERIFY(FileBytes(Path("report.pdf")).startsWith("%PDF"));
        }
        // The keyboard is back in the cell, its whole text selected.
        if (command != Latin("SpeedButtonCalc")) {
            // Calculate is left out because the blocks are hidden while its plot stands, so the
            // cell cannot have the keyboard yet. calculateWhileALayerCellIsEdited covers its
            // return.
            QCOMPARE(QApplication::focusWidget(), table->Editor());
            QCOMPARE(table->Editor()->selectedText(), shown);
        }
    }

    void saveAndPrintAfterCalculateKeepTheResults() {
        // Committing a cell that nobody has changed leaves the results as they are.
        ClickCell(Grid("StepsGrid"), 1, 5);
        Click("SpeedButtonCalc");
        QVERIFY(problem->resultsValid);
        MoveMouse(QPoint(550, 480));
        SaveAs(Path("results.kst"));
        QVERIFY(problem->resultsValid);
        // Record 20 is the last step of the new problem. Its displacement is written as zero when
        // the results are not valid, so a value other than zero shows that saving found them
        // valid.
        QVERIFY(StepRecords(FileBytes(Path("results.kst")))[20][2] != Latin("    0.000000"));
        bool validWhilePrinting = false;
        // Read while the dialog is open, since that is the state the report is printed from.
        dialogs->whilePrintDialog = [&] { validWhilePrinting = problem->resultsValid; };
        Click("SpeedButtonPrint");
        QVERIFY(validWhilePrinting);
        // A changed value does not.
        Press(Qt::Key_A, Qt::ControlModifier);
        // No click comes before this: the keyboard went back to the step 3 cell with the blocks
        // and again after the dialogs, so the text lands there. A new value, unlike the untouched
        // cell before, makes the save clear the results and write zeros.
        Type("401");
        SaveAs(Path("edited.kst"));
        QVERIFY(!problem->resultsValid);
        QCOMPARE(StepRecords(FileBytes(Path("edited.kst")))[20][2], Latin("    0.000000"));
    }

    void noEquilibriumShowsItsMessageAtThePlotAndAbandons() {
        SetCell("StepsGrid", 1, 12, "2351");  // step 10
        bool plotGoneDuringBox = false;
        // The state has to be caught while the box is open. By the time Click returns the plot has
        // been wiped, and a check there could not tell when that happened.
        dialogs->whileShown = [&](const FakeDialogs::Message&) { plotGoneDuringBox = form->ShownPlot().isNull(); };
        Click("SpeedButtonCalc");
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
        QCOMPARE(dialogs->messages[0].text, Latin(kNoEquilibriumMessage));
        QVERIFY(dialogs->messages[0].at.has_value());
        // The box is placed at the plot, 40 pixels left of its edge: 418 - 378 here, and 550 - 510
        // in the larger window of placementFollowsTheWindowSize.
        QCOMPARE(*dialogs->messages[0].at, QPoint(378, 241));
        QVERIFY(!plotGoneDuringBox);  // the profiles so far stay while the box is open
        QVERIFY(!problem->resultsValid);
        QVERIFY(form->ShownPlot().isNull());
        // Wiping the plot does not bring the blocks back; they wait for the mouse as they do after
        // a completed run.
        QVERIFY(!BlocksShown());
        MoveMouse(QPoint(550, 480));
        QVERIFY(BlocksShown());
    }

    void placementFollowsTheWindowSize() {
        // resize() sets the size without the frame, so the frame is taken off first. The window
        // then measures 1000 by 700 on the outside, whatever frame the platform draws.
        const QSize frame = form->frameGeometry().size() - form->size();
        form->resize(QSize(1000, 700) - frame);
        QApplication::processEvents();
        // One step is enough here and keeps the run short: the placement depends on the window,
        // not on the number of plots.
        SetCell("MainGrid", 1, 4, "1");
        Click("SpeedButtonCalc");
        QCOMPARE(form->Placement().plotLeft, 550);
        QCOMPARE(form->Placement().plotTop, 140);
        QCOMPARE(form->Placement().messageLeft, 510);
        QCOMPARE(form->Placement().messageTop, 241);
        QVERIFY(!form->ShownPlot().isNull());
        form->resize(QSize(900, 700) - frame);  // a resize wipes the plot
        QApplication::processEvents();
        QVERIFY(form->ShownPlot().isNull());
    }

    void calculateWhileALayerCellIsEdited() {
        ClickCell(Grid("SoilGrid"), 2, 3);
        // Typed without Ctrl+A. The check for exactly 55.0 below holds because the click had the
        // whole text selected, so the typing replaced it.
        Type("55");
        Click("SpeedButtonCalc");
        QVERIFY(problem->resultsValid);
        QCOMPARE(problem->layerShearStrength[1], 55.0);
        // The hidden grid was not left: it gets the focus back with the blocks,
        // on the same cell with its whole text selected, and commits when
        // another grid is clicked.
        MoveMouse(QPoint(550, 480));
        StringGrid* soil = Grid("SoilGrid");
        QCOMPARE(QApplication::focusWidget(), soil->Editor());
        QCOMPARE(QPoint(soil->Col(), soil->Row()), QPoint(2, 3));
        QCOMPARE(soil->Editor()->selectedText(), Latin("   55.000"));
        // End drops the selection, so the next key is added to the text instead of replacing it: "
        // 55.000" becomes "   55.0006", and 55.0006 is the value stored once MainGrid is clicked.
        Press(Qt::Key_End);
        Type("6");
        ClickCell(Grid("MainGrid"), 1, 2);
        QCOMPARE(problem->layerShearStrength[1], 55.0006);
        QVERIFY(!problem->resultsValid);
    }

    // ---- Open, Save, New

    void dialogsAreSetUpAsTheCommandsNeed() {
        const QString start = QDir::currentPath();
        // An empty path stands for a dialog that was cancelled. Paths are queued before the
        // command that opens the dialog.
        dialogs->paths.push_back(QString());
        Click("SpeedButtonOpen");
        dialogs->paths.push_back(QString());
        Click("SpeedButtonSave");
        QCOMPARE(Messages(), QStringList({Latin("Unable to load datafile"), Latin("Datafile not saved.")}));
        QCOMPARE(dialogs->fileDialogs.size(), std::size_t(2));
        const FileDialogRequest& open = dialogs->fileDialogs[0].request;
        const FileDialogRequest& save = dialogs->fileDialogs[1].request;
        QVERIFY(!dialogs->fileDialogs[0].save);
        QVERIFY(dialogs->fileDialogs[1].save);
        QCOMPARE(open.filter, Latin("KST(*.kst)"));
        QCOMPARE(save.filter, Latin("KST (*.kst)"));
        QCOMPARE(open.defaultSuffix, Latin("kst"));
        QCOMPARE(save.defaultSuffix, Latin("kst"));
        QCOMPARE(open.proposedName, Latin("New.kst"));
        QCOMPARE(save.proposedName, Latin("New.kst"));
        QCOMPARE(open.initialFolder, start);
        QCOMPARE(save.initialFolder, start);

        // Folders: the open dialog follows the last choice in either dialog,
        // the save dialog the last file written, which New keeps.
        QVERIFY(QDir(folder->path()).mkdir(Latin("sub")));
        SaveAs(Path("sub/first.kst"));
        SaveAs(Path("second.kst"));
        QVERIFY(QFile::exists(Path("second.kst")));
        // New puts the proposed name back to New.kst, but the folder stays that of second.kst, the
        // last file written.
        Click("SpeedButtonNew");
        dialogs->paths.push_back(QString());
        Click("SpeedButtonSave");
        QCOMPARE(dialogs->fileDialogs.back().request.initialFolder, folder->path());
        QCOMPARE(dialogs->fileDialogs.back().request.proposedName, Latin("New.kst"));
        // Now the two folders differ: the last choice is in sub, the last file written in its
        // parent. The open dialog must start in sub.
        OpenFrom(Path("sub/first.kst"));
        dialogs->paths.push_back(QString());
        Trigger("Open1");
        QCOMPARE(dialogs->fileDialogs.back().request.initialFolder, Path("sub"));
        QCOMPARE(dialogs->fileDialogs.back().request.proposedName, Latin("first.kst"));
    }

    void cancelledDialogsChangeNothing() {
        SetCell("MainGrid", 1, 2, "Kept");
        // Copied after the edit, so the comparison also shows that the edited title survived both
        // cancelled dialogs.
        const Problem before = *problem;
        dialogs->paths.push_back(QString());
        Trigger("Open1");
        dialogs->paths.push_back(QString());
        Trigger("Save1");
        QCOMPARE(Messages(), QStringList({Latin("Unable to load datafile"), Latin("Datafile not saved.")}));
        QVERIFY(SameInput(*problem, before));
        QCOMPARE(Grid("MainGrid")->Cell(1, 1), Latin("New.kst"));
        QVERIFY(QDir(folder->path()).isEmpty());
    }

    void openEditSaveOpenRoundTrip() {
        SetCell("MainGrid", 1, 2, "Quay wall pile");
        // The layer count comes first, because the new problem has three layers and the row for
        // layer 4 exists only after this.
        SetCell("MainGrid", 1, 3, "4");
        SetCell("SoilGrid", 5, 5, "0.015");  // layer 4, q
        SetCell("StepsGrid", 1, 7, "-750");  // step 5
        SaveAs(Path("pile.kst"));
        QVERIFY(dialogs->messages.empty());
        QCOMPARE(std::string(problem->fileName), std::string("pile.kst"));
        // Taken after the save, which has put the file name into the problem; a copy from before
        // would still hold the old name.
        const Problem saved = *problem;

        // New throws the edited values away, so what is seen after the Open can come from the file
        // alone.
        Click("SpeedButtonNew");
        OpenFrom(Path("pile.kst"));
        QVERIFY(dialogs->messages.empty());
        QVERIFY(SameInput(*problem, saved));
        QCOMPARE(Grid("MainGrid")->Cell(1, 2), Latin("Quay wall pile"));
        QCOMPARE(Grid("SoilGrid")->RowCount(), 6);
        QCOMPARE(Grid("SoilGrid")->Cell(5, 5), Latin("    0.015"));
        QCOMPARE(Grid("StepsGrid")->Cell(1, 7), Latin("    -750.000"));

        SetCell("StepsGrid", 1, 8, "12.5");
        SaveAs(Path("pile.kst"));  // replaced without a question
        Click("SpeedButtonNew");
        OpenFrom(Path("pile.kst"));
        QCOMPARE(problem->stepForce[6], 12.5);
        QCOMPARE(problem->stepForce[5], -750.0);
    }

    void savedDisplacementsOnlyWithValidResults() {
        SetCell("MainGrid", 1, 4, "10");
        Click("SpeedButtonCalc");
        QVERIFY(problem->resultsValid);
        SaveAs(Path("results.kst"));
        const std::vector<QStringList> withResults = StepRecords(FileBytes(Path("results.kst")));
        QCOMPARE(withResults.size(), std::size_t(11));
        for (int i = 0; i <= 10; ++i) {
            // Record i is step i, because the records start at step 0. The file holds the same
            // number the problem does, in twelve characters with six decimals.
            QCOMPARE(withResults[i][2], QString::fromStdString(FormatFixed(problem->stepDisplacement[i], 12, 6)));
        }
        QVERIFY(problem->stepDisplacement[10] > 0.0);
        QVERIFY(problem->resultsValid);  // saving keeps the results

        ClickCell(Grid("MainGrid"), 1, 7);  // any selection clears them
        SaveAs(Path("edited.kst"));
        for (const QStringList& record : StepRecords(FileBytes(Path("edited.kst"))))
            QCOMPARE(record[2], Latin("    0.000000"));
    }

    void reservedNameGetsASpareName() {
        SaveAs(Path("New.kst"));
        QCOMPARE(Messages(), QStringList({Latin("Filename 'New.kst' reserved for initialization of new problems.\n\n"
                                                "Please use a different name.\n\n")}));
        QVERIFY(!QFile::exists(Path("New.kst")));
        const QString spare = QString::fromLatin1(problem->fileName);
        // The spare name is "File" and a number from 1000 to 9999, without an extension. The
        // number differs between runs, so the test matches a pattern and then uses the name it
        // found.
        QVERIFY2(QRegularExpression(Latin("^File[1-9]\\d{3}$")).match(spare).hasMatch(), qPrintable(spare));
        QCOMPARE(Grid("MainGrid")->Cell(1, 1), spare);
        dialogs->paths.push_back(QString());
        Click("SpeedButtonSave");
        QCOMPARE(dialogs->fileDialogs.back().request.proposedName, spare);
        QCOMPARE(dialogs->fileDialogs.back().request.initialFolder, folder->path());  // no save yet: the last choice
        // Other letter cases are ordinary names.
        dialogs->messages.clear();
        SaveAs(Path("new.kst"));
        SaveAs(Path("NEW.KST"));
        QVERIFY(dialogs->messages.empty());
        QVERIFY(FileBytes(Path("NEW.KST")).contains("\nNEW.KST,\n"));
    }

    void recordedNameWinsOverTheNameOnDisk() {
        SaveAs(Path("x.kst"));
        // Renaming changes the name on disk only; the name line inside the file still says x.kst,
        // and that is the one the window must show and propose.
        QVERIFY(QFile::rename(Path("x.kst"), Path("y.kst")));
        Click("SpeedButtonNew");
        OpenFrom(Path("y.kst"));
        QCOMPARE(Grid("MainGrid")->Cell(1, 1), Latin("x.kst"));
        dialogs->paths.push_back(QString());
        Click("SpeedButtonSave");
        QCOMPARE(dialogs->fileDialogs.back().request.proposedName, Latin("x.kst"));
    }

    void unreadableFilesChangeNothing() {
        SaveAs(Path("whole.kst"));
        QByteArray text = FileBytes(Path("whole.kst"));
        // Cuts the file at the last line end that lies at least 200 bytes before its end. The
        // lines that remain are whole, so what is wrong with the file is that its last records are
        // missing, not that one is garbled.
        text.truncate(text.lastIndexOf("\n", text.size() - 200));
        QFile cut(Path("cut.kst"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(text);
        cut.close();
        // Edited after the save, so the window differs from whole.kst: a partly read cut.kst would
        // bring back the old title or the third layer and be noticed.
        SetCell("MainGrid", 1, 2, "Before");
        SetCell("MainGrid", 1, 3, "2");
        const Problem before = *problem;
        // The empty name gives the path of the folder itself, which exists but cannot be read as a
        // file. This differs from a cancelled dialog, though the message is the same.
        for (const char* name : {"missing.kst", "cut.kst", ""}) {
            dialogs->messages.clear();
            OpenFrom(Path(name));
            QCOMPARE(Messages(), QStringList({Latin("Unable to load datafile")}));
            QVERIFY2(SameInput(*problem, before), name);
            QCOMPARE(Grid("MainGrid")->Cell(1, 2), Latin("Before"));
            QCOMPARE(Grid("MainGrid")->Cell(1, 1), Latin("whole.kst"));
            QCOMPARE(Grid("SoilGrid")->RowCount(), 4);
        }
    }

    void failedSavesKeepNameAndOldFile() {
        SaveAs(Path("old.kst"));
        const QByteArray old = FileBytes(Path("old.kst"));
        SetCell("MainGrid", 1, 2, "Changed since");
        const QString longName = Latin("a-name-part-of-exactly-forty-characters");  // 39 + "k" below
        const struct {
            const char* name;
            QString path;
            const char* reason;  // the second line of the message
        } cases[] = {
            {"missing folder", Path("no/such/folder/file.kst"), "The folder does not exist."},
            {"name part of 40 characters", Path(qPrintable(longName + Latin("k"))),
             "The name is longer than 39 characters."},
            {"name outside the code page", folder->filePath(QString::fromUtf8("\u4E2D.kst")),
             "The name holds characters that a data file cannot store."},
        };
        for (const auto& c : cases) {
            dialogs->messages.clear();
            SaveAs(c.path);
            QCOMPARE(Messages(), QStringList({Latin("Datafile not saved.\n") + Latin(c.reason)}));
            QCOMPARE(std::string(problem->fileName), std::string("old.kst"));
            QCOMPARE(Grid("MainGrid")->Cell(1, 1), Latin("old.kst"));
            QVERIFY2(!QFile::exists(c.path), c.name);
        }
        // A 39-character name part is held in full.
        SaveAs(Path(qPrintable(longName)));
        QCOMPARE(QString::fromLatin1(problem->fileName), longName);
        // The list was last cleared for the final case of the loop, so the one message is that
        // case's, and the long name was saved without a box.
        QCOMPARE(dialogs->messages.size(), std::size_t(1));

        // A disk that fills up while writing: the old file stays, byte for byte.
        SaveAs(Path("old.kst"));
        // The contents just before the failing save. They differ from `old`, as the check below
        // confirms, because the title has changed since; comparing with `old` would test the wrong
        // state.
        const QByteArray current = FileBytes(Path("old.kst"));
        SetCell("MainGrid", 1, 2, "Never written");
        dialogs->messages.clear();
        {
            // 200 bytes is less than a data file needs, so the write breaks off partway. The limit
            // ends with this block, before the files are read back and before later tests write
            // theirs.
            const FileSizeLimit limit(200);
            SaveAs(Path("old.kst"));
        }
        // The system's own reason: the file-size limit gives "File too large".
        QCOMPARE(Messages(), QStringList({Latin("Datafile not saved.\nFile too large.")}));
        QCOMPARE(FileBytes(Path("old.kst")), current);
        QVERIFY(current != old);
        // The two files are old.kst and the one with the 39-character name. Hidden files are
        // counted too, so a leftover temporary would show even if its name began with a dot.
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left
    }

    void openTellsWhatItCorrected_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");  // null: no box at all
        QTest::addColumn<int>("layers");
        QTest::addColumn<int>("steps");
        const QString head = Latin("The data file was read with changes:\n\n");
        const QString tail = Latin("\nSaving will write the changed problem.");
        // More steps than the problem can hold: the first 100 are kept and the rest reported as a
        // range. The layers in the next row do the same with a limit of 10.
        QTest::newRow("150 steps") << DataFileText(3, 150)
                                   << head + Latin("- the file holds 150 steps; steps 101 to 150 are ignored\n") + tail
                                   << 3 << 100;
        QTest::newRow("12 layers") << DataFileText(12, 20)
                                   << head + Latin("- the file holds 12 layers; layers 11 to 12 are ignored\n") + tail
                                   << 10 << 20;
        QTest::newRow("a value out of range")
            << DataFileText(3, 20, "0.05")
            << head + Latin("- line 6: the axial stiffness is 0.05, below its least value; 0.1 is used\n") + tail << 3
            << 20;
        QString many = head;
        for (int line = 8; line < 18; ++line) many += Latin("- line %1: the value '1.5D3' is read as 1.5\n").arg(line);
        QTest::newRow("fifteen corrections, ten shown")
            << DataFileText(3, 14, "2000000.0", "1.5D3") << many + Latin("- and 5 more\n") + tail << 3 << 14;
        // A value quoted from the file makes a line longer than the box shows.
        const QByteArray longValue(120, 'x');
        const QString cut =
            Latin("- line %1: the value '") + QString(120, QLatin1Char('x')) + Latin("' is not a number;...\n");
        QTest::newRow("a line too long for the box") << DataFileText(3, 1, "2000000.0", longValue.constData())
                                                     << head + cut.arg(8) + cut.arg(9) + tail << 3 << 1;
        QTest::newRow("no correction") << DataFileText(3, 20) << QString() << 3 << 20;
    }
    void openTellsWhatItCorrected() {
        // One box at the default position after the grids show the problem
        // as read; a Save then writes the changed problem.
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        QFETCH(int, layers);
        QFETCH(int, steps);
        QFile out(Path("wide.kst"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        int shownRows = -1;
        // Notes how many rows the grid has at the moment the box opens. This proves the order: the
        // grids already show the new problem while the user reads what was changed.
        dialogs->whileShown = [&](const FakeDialogs::Message&) { shownRows = Grid("StepsGrid")->RowCount(); };
        OpenFrom(Path("wide.kst"));
        // A null text means that no box may appear at all, which is why the rows use QString() and
        // not an empty literal.
        if (message.isNull()) {
            QVERIFY(dialogs->messages.empty());
        } else {
            QCOMPARE(Messages(), QStringList({message}));
            QVERIFY(!dialogs->messages[0].at.has_value());
            // Two heading rows and the steps from 0 to `steps` make steps + 3 rows, so 100 steps
            // give 103. Layers have no row 0 and give layers + 2.
            QCOMPARE(shownRows, steps + 3);
        }
        QCOMPARE(problem->layerCount, layers);
        QCOMPARE(problem->stepCount, steps);
        QCOMPARE(Grid("SoilGrid")->RowCount(), layers + 2);
        QCOMPARE(Grid("StepsGrid")->RowCount(), steps + 3);
        SaveAs(Path("saved.kst"));
        // Shows that the corrected problem is what gets saved: after a file of 150 steps the new
        // one has 101 records, steps 0 to 100.
        QCOMPARE(StepRecords(FileBytes(Path("saved.kst"))).size(), std::size_t(steps + 1));
    }

    void openShowsTheFirstRows_data() {
        QTest::addColumn<QString>("focused");  // the grid that holds the keyboard during Open
        QTest::newRow("general data") << Latin("MainGrid");
        QTest::newRow("layers") << Latin("SoilGrid");
        QTest::newRow("steps") << Latin("StepsGrid");
    }
    void openShowsTheFirstRows() {
        // As after New: step 0 and layer 1 at the top, the first data cell current.
        QFETCH(QString, focused);
        // Ten layers and sixty steps make both tables long enough to stand far from their first
        // rows; the loops below then walk to layer 10 in row 11 and to step 48 in row 50.
        SetCell("MainGrid", 1, 3, "10");
        SetCell("MainGrid", 1, 4, "60");
        SaveAs(Path("long.kst"));
        StringGrid* soil = Grid("SoilGrid");
        StringGrid* steps = Grid("StepsGrid");
        ClickCell(soil, 4, 2);
        while (soil->Row() < 11) Press(Qt::Key_Down);
        ClickCell(steps, 1, 2);
        while (steps->Row() < 50) Press(Qt::Key_Down);
        // A precondition of the test: had the grid not scrolled, finding row 2 at the top after
        // Open would prove nothing.
        QVERIFY(steps->TopRow() > 2);
        ClickCell(form->findChild<StringGrid*>(focused), 1, 2);
        OpenFrom(Path("long.kst"));
        for (StringGrid* grid : {soil, steps}) {
            QCOMPARE(grid->TopRow(), 2);
            QCOMPARE(QPoint(grid->Col(), grid->Row()), QPoint(1, 2));
        }
        // Opening moves the current cell but not the keyboard, which stays in the grid that had
        // it.
        QCOMPARE(FocusedGrid(), form->findChild<StringGrid*>(focused));
        QCOMPARE(QApplication::focusWidget(), FocusedGrid()->Editor());
    }

    void openShowsTheBlocksAndWipesThePlot() {
        // Saved before the calculation so there is a file to open; saving after it would need the
        // mouse move that brings the blocks back.
        SaveAs(Path("plain.kst"));
        Click("SpeedButtonCalc");
        QVERIFY(!BlocksShown());
        QVERIFY(!form->ShownPlot().isNull());
        OpenFrom(Path("plain.kst"));
        QVERIFY(BlocksShown());
        QVERIFY(form->ShownPlot().isNull());
        QVERIFY(!problem->resultsValid);
    }

    void openWithFewerRowsUnderTheFocusedGrid_data() {
        QTest::addColumn<QString>("grid");
        // The row of MainGrid that holds the number of rows for the table under test: 3 for the
        // layers, 4 for the steps.
        QTest::addColumn<int>("countRow");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("moreRows");
        QTest::newRow("layers") << Latin("SoilGrid") << 3 << 2 << Latin("10");
        QTest::newRow("steps") << Latin("StepsGrid") << 4 << 1 << Latin("30");
    }
    void openWithFewerRowsUnderTheFocusedGrid() {
        // The user edits the last row of a long table and opens a shorter
        // problem from the toolbar, so the grid keeps the focus: it then shows
        // its first rows, as after New, and stands on its first data cell as
        // when entered, so the value then typed is stored there.
        QFETCH(QString, grid);
        QFETCH(int, countRow);
        QFETCH(int, col);
        QFETCH(QString, moreRows);
        // Saved before the count is raised, so this file has fewer rows than the table the user
        // then edits.
        SaveAs(Path("short.kst"));  // 3 layers, 20 steps
        const QByteArray name = grid.toLatin1();
        SetCell("MainGrid", 1, countRow, moreRows.toLatin1().constData());
        StringGrid* table = Grid(name.constData());
        // Walks down to the last row, 11 for ten layers or 32 for thirty steps. Neither exists
        // once the short problem is open, as its last rows are 4 and 22, so the grid has to move
        // its current cell.
        ClickCell(table, col, 2);
        while (table->Row() < table->RowCount() - 1) Press(Qt::Key_Down);
        OpenFrom(Path("short.kst"));
        QVERIFY(table->HasFocusInside());
        QCOMPARE(QPoint(table->Col(), table->Row()), QPoint(1, 2));
        QCOMPARE(table->TopRow(), 2);
        QCOMPARE(QApplication::focusWidget(), table->Editor());
        // Selected whole, so the typing below replaces the value instead of adding to it.
        QCOMPARE(table->Editor()->selectedText(), table->Editor()->text());
        Type("7.5");
        Press(Qt::Key_Return);  // moves on, committing the cell left
        QCOMPARE(table->Row(), 3);
        if (grid == Latin("SoilGrid")) {
            QCOMPARE(problem->layerThickness[0], 7.5);
            QCOMPARE(table->Cell(1, 2), Latin("    7.500"));
        } else {
            QCOMPARE(problem->stepForce[0], 7.5);
            QCOMPARE(table->Cell(1, 2), Latin("       7.500"));
        }
    }

    void printRunsOnlyWhenTheDialogSaysSo() {
        dialogs->printToFile = Path("report.pdf");
        // The path is set even though the dialog is refused, so a print that went ahead regardless
        // would leave a file to be found.
        dialogs->printAnswer = false;
        Click("SpeedButtonPrint");
        QCOMPARE(dialogs->printDialogs, 1);
        QVERIFY(!QFile::exists(Path("report.pdf")));
        dialogs->printAnswer = true;
        Trigger("Print1");
        QCOMPARE(dialogs->printDialogs, 2);
        QVERIFY(FileBytes(Path("report.pdf")).startsWith("%PDF"));
        QVERIFY(dialogs->messages.empty());
    }

    void printedReportSaysWhichStepsAreResults_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("outcome");
        // Counts from step 0: a completed run of 20 steps gives 21 rows, and one abandoned at step
        // 10 gives 10, for steps 0 to 9. Zero means that the rows show forces alone.
        QTest::addColumn<int>("resultRows");    // rows from step 0 with a displacement
        QTest::addColumn<int>("notConverged");  // the step marked, or -1
        QTest::newRow("completed") << 0 << Latin("Analysis completed.") << 21 << -1;
        QTest::newRow("abandoned") << 1 << Latin("Analysis abandoned at step 10: Total resistance practically zero.")
                                   << 10 << -1;
        // The first run filled all 20 steps. The report of the second must not show what is left
        // of them from step 10 on.
        QTest::newRow("abandoned after a completed run")
            << 2 << Latin("Analysis abandoned at step 10: Total resistance practically zero.") << 10 << -1;
        QTest::newRow("edited after a completed run") << 3 << Latin("No analysis of the current input.") << 0 << -1;
        QTest::newRow("step at 1001 passes")
            << 4 << Latin("Analysis completed; 1 step did not converge (marked).") << 3 << 1;
        // The file does hold displacements, as it is saved after a calculation, yet they do not
        // count as results of the problem once it is opened.
        QTest::newRow("freshly opened file") << 5 << Latin("No analysis of the current input.") << 0 << -1;
    }

    void printedReportSaysWhichStepsAreResults() {
        if (QStandardPaths::findExecutable(Latin("pdftotext")).isEmpty()) QSKIP("poppler-utils not installed");
        QFETCH(int, kind);
        QFETCH(QString, outcome);
        QFETCH(int, resultRows);
        QFETCH(int, notConverged);
        switch (kind) {
            case 0:
                Click("SpeedButtonCalc");
                break;
            case 1:
                OpenProblem("beyond.kst", [](Problem& p) { p.stepForce[10] = 2600.0; });
                Click("SpeedButtonCalc");
                break;
            case 2:
                Click("SpeedButtonCalc");
                QVERIFY(problem->resultsValid);
                MoveMouse(QPoint(550, 480));          // the grids come back
                SetCell("StepsGrid", 1, 12, "2600");  // step 10
                Click("SpeedButtonCalc");
                break;
            case 3:
                Click("SpeedButtonCalc");
                MoveMouse(QPoint(550, 480));
                SetCell("StepsGrid", 1, 5, "650");  // step 3
                break;
            case 4:
                OpenProblem("cycling.kst", [](Problem& p) { MakeCyclingPile(p); });
                Click("SpeedButtonCalc");
                break;
            case 5:
                Click("SpeedButtonCalc");
                SaveAs(Path("analysed.kst"));
                Click("SpeedButtonNew");
                OpenFrom(Path("analysed.kst"));
                break;
        }
        // The abandoned runs have already shown their own box, so the list is emptied to let the
        // check below speak of printing alone.
        dialogs->messages.clear();
        const QString text = PrintedText(Path("report.pdf"));
        QVERIFY(!text.isEmpty());
        QVERIFY(dialogs->messages.empty());
        const QStringList lines = text.split(QLatin1Char('\n'));
        // The step rows: a step number, a force with three decimals, and
        // perhaps a displacement with six and the mark.
        static const QRegularExpression row(
            Latin(R"(^\s*(\d+)\s+(-?\d+\.\d{3})(\s+(-?\d+\.\d{6}))?(\s+not converged)?\s*$)"));
        // Both the number of rows seen so far and the step expected next, since the steps start at
        // 0. Headings and other lines do not match the pattern and are passed over, so the table
        // may run over several pages.
        int rows = 0;
        int lastRow = -1;
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch m = row.match(lines[i]);
            if (!m.hasMatch()) continue;
            const int step = m.captured(1).toInt();
            QCOMPARE(step, rows);
            // Group 4 is the displacement and group 5 the mark. Comparing both ways catches a
            // missing displacement as well as one printed for a step that has no result.
            QVERIFY2(m.hasCaptured(4) == (step < resultRows), qPrintable(lines[i]));
            QVERIFY2(m.hasCaptured(5) == (step == notConverged), qPrintable(lines[i]));
            ++rows;
            lastRow = i;
        }
        QCOMPARE(rows, problem->stepCount + 1);
        // The outcome directly below the last row.
        int next = lastRow + 1;
        while (next < lines.size() && lines[next].trimmed().isEmpty()) ++next;
        QVERIFY(next < lines.size());
        QCOMPARE(lines[next].trimmed(), outcome);
        // The response page belongs to a run that reached the last step, including one with a step
        // that did not converge; an abandoned run does without it.
        QCOMPARE(text.contains(Latin("Response of Pile Top")), outcome.startsWith(Latin("Analysis completed")));
        // The window prints the load-transfer page of its own Calculate.
        QCOMPARE(text.contains(Latin("Load Transfer")), resultRows >= 2);
    }

    void printFailureSaysWhy() {
        dialogs->printToFile = Path("no-such-folder/report.pdf");
        dialogs->printAnswer = true;
        Click("SpeedButtonPrint");
        QCOMPARE(dialogs->messages.size(), std::size_t(1));
        const QStringList lines = dialogs->messages[0].text.split(QLatin1Char('\n'));
        // The first line says what failed and the second why. The reason is searched for the
        // folder's name rather than compared whole.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], Latin("Report not printed."));
        QVERIFY2(lines[1].contains(Latin("no-such-folder")), qPrintable(lines[1]));
    }

    void printUsesThePageTheDialogChose() {
        if (QStandardPaths::findExecutable(Latin("pdfinfo")).isEmpty()) QSKIP("poppler-utils not installed");
        Click("SpeedButtonCalc");
        // Changes the printer as a user would in the dialog. Paper, orientation and page range all
        // differ from a plain full report, so that a report which set its own would be noticed.
        dialogs->setUpPrinter = [](QPrinter& printer) {
            printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                              QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(2, 2);
        };
        const QString text = PrintedText(Path("letter.pdf"));
        QVERIFY2(dialogs->messages.empty(),
                 qPrintable(dialogs->messages.empty() ? QString() : dialogs->messages[0].text));
        // Page 2 alone, whatever it holds on this paper.
        QVERIFY2(text.contains(Latin("Page 2")), qPrintable(text));
        // With the range 2 to 2 the file must hold that page with its own number, so neither the
        // first page's number nor its general data may appear.
        QVERIFY2(!text.contains(Latin("Page 1")), qPrintable(text));
        QVERIFY2(!text.contains(Latin("General Data")), qPrintable(text));
        QProcess info;
        info.start(Latin("pdfinfo"), {Path("letter.pdf")});
        QVERIFY(info.waitForFinished(60000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        // Letter paper is 8.5 by 11 inches; at 72 points to the inch and turned to landscape that
        // is 792 by 612.
        QVERIFY2(out.contains(Latin("792 x 612 pts (letter)")), qPrintable(out));
        QVERIFY2(out.contains(QRegularExpression(Latin("Pages:\\s+1\\n"))), qPrintable(out));
    }

    void saveWhileEditingWritesTheTypedValues() {
        for (const char* command : {"SpeedButtonSave", "Save1"}) {
            // Starts the second round from the new problem again, so the values checked there were
            // typed in that round.
            Click("SpeedButtonNew");
            ClickCell(Grid("StepsGrid"), 1, 3);
            Press(Qt::Key_A, Qt::ControlModifier);
            Type("4321");
            // Clicking the other grid commits the step force, while the value typed next is still
            // open when the command comes. The file must hold both.
            ClickCell(Grid("MainGrid"), 1, 9);
            Press(Qt::Key_A, Qt::ControlModifier);
            Type("0.5");  // typed, not committed
            dialogs->takeFocus = true;
            dialogs->paths.push_back(Path("editing.kst"));
            if (auto* action = Find<QAction>(command)) {
                action->trigger();
            } else {
                Click(command);
            }
            dialogs->takeFocus = false;
            QCOMPARE(problem->pointQuake, 0.5);
            QCOMPARE(Grid("MainGrid")->Cell(1, 9), Latin("       0.500"));
            QVERIFY(Grid("MainGrid")->HasFocusInside());
            QCOMPARE(Grid("MainGrid")->Editor()->selectedText(), Latin("       0.500"));
            const QByteArray text = FileBytes(Path("editing.kst"));
            QVERIFY(text.contains("       0.500,\n"));
            QVERIFY(text.contains("    4321.000,"));
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The generated file included after
// it holds the meta-object code of the class; it has to come after the class, which is declared in
// this source file and not in a header.
QTEST_MAIN(TestCommands)
#include "test_ui_commands.moc"
