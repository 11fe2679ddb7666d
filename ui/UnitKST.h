// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// TFormKST, the program's one window: toolbar, menu, the three caption panels
// with their help buttons, the three input grids, and the plots of the
// Calculate command drawn over its right half. It edits the one Problem and
// runs the one AnalysisWork that it is given; every modal box goes through
// the Dialogs it is given.
//
// Each command is one QAction, shared by its toolbar button and its menu
// item. The three grids are handled by one GridBinding each; the named
// handlers of a grid only call it. The surface below the menu bar is a
// ClientArea; the objects that carry only a name are NamedStandIns. The
// handlers are private: only the actions, the grids and the window's own
// events call them.
//
// Sizes called "outer" include the window frame; control positions are in
// the client area, which starts below the menu bar.

#include <QImage>
#include <QMainWindow>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "analysis/AnalysisWork.h"
#include "analysis/RunAnalysis.h"
#include "model/Problem.h"
#include "report/LoadTransfer.h"
#include "ui/GridBinding.h"
#include "ui/NamedStandIns.h"
#include "ui/ResultPlots.h"

class QAction;
class QIcon;
class QFrame;
class QMenu;
class QMenuBar;
class QToolButton;

namespace kst {

class Dialogs;
class StringGrid;
class ClientArea;

// Start position and size of the window, and the smallest size it keeps (outer pixels).
inline constexpr int kFormLeft = 20;
inline constexpr int kFormTop = 5;
inline constexpr int kFormWidth = 760;
inline constexpr int kFormHeight = 565;
inline constexpr int kFormMinWidth = 700;
inline constexpr int kFormMinHeight = 500;

// What a file dialog of the window holds between commands.
class FileDialogSettings final : public QObject {
public:
    FileDialogSettings(QObject* parent, const char* name, const char* filter);
    QString filter;         // one entry, shown as it is
    QString defaultSuffix;  // "kst"
    QString fileName;       // the proposed name
};

class TFormKST final : public QMainWindow, public AnalysisObserver {
    Q_OBJECT
public:
    // Builds the controls and runs FormCreate. `problem`, `work` and `dialogs` must outlive the window.
    TFormKST(Problem& problem, AnalysisWork& work, Dialogs& dialogs);
    ~TFormKST() override;

    // Show the record's values in the three grids, for whoever changed the
    // record from outside the window.
    void ShowGeneralData();
    void ShowLayers();
    void ShowSteps();

    // --- State, for whoever looks at the window from outside ---
    QSize OuterSize() const;
    // The remembered cells of the grids, whose text the next commit reads; -1 is none.
    int MainRow() const { return main_.row; }
    int SoilCol() const { return soil_.col; }
    int SoilRow() const { return soil_.row; }
    int StepsCol() const { return steps_.col; }
    int StepsRow() const { return steps_.row; }
    const PlotPlacement& Placement() const { return placement_; }
    // The plot square shown over the window, or a null image when none is.
    QImage ShownPlot() const;
    // Folders the two file dialogs start in.
    QString OpenFolder() const { return lastChosenFolder_; }
    QString SaveFolder() const;

signals:
    // A plot has just been put on the window (after each step and at the end).
    void PlotShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // --- Building the window ---
    void createClientArea();
    void createActions();
    void createToolbar();
    void createCaptionPanels();
    void createGrids();
    void createDialogSettings();
    void createMenus();
    QAction* MakeCommand(const char* name, const char* text, const char* hint, void (TFormKST::*handler)());
    QFrame* MakeCaptionPanel(const char* panelName, const char* labelName, const char* labelText, const char* helpName,
                             QToolButton*& help);
    // A toolbar picture button without focus; `command` may be null.
    QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QIcon& picture, QAction* command);

    // --- Window (start-up, New, Quit, resizing, mouse) ---
    void FormCreate();
    void FormResize();
    void FormMouseMove();
    void SpeedButtonNewClick();
    void New1Click() { SpeedButtonNewClick(); }
    void Quit1Click();

    // --- Commands of toolbar and menu ---
    void SpeedButtonOpenClick();
    void Open1Click() { SpeedButtonOpenClick(); }
    void SpeedButtonSaveClick();
    void Save1Click() { SpeedButtonSaveClick(); }
    void SpeedButtonPrintClick();
    void Print1Click() { SpeedButtonPrintClick(); }
    void SpeedButtonCalcClick();
    void SpeedButtonHelpClick();
    void Help1Click() { SpeedButtonHelpClick(); }
    void GeneralHelpClick();
    void LayersHelpClick();
    void StepsHelpClick();

    // --- General data grid ---
    void SetUpGeneralGrid();
    void CommitGeneralCell();
    bool MainGridSelectCell(int col, int row) { return main_.SelectCell(col, row); }
    void MainGridExit() { main_.Exit(); }
    void MainGridKeyPress(int key) { main_.KeyPress(key); }

    // --- Layer and step grids ---
    void PlaceStepsGrid();
    void CommitLayerCell();
    void CommitStepCell();
    bool SoilGridSelectCell(int col, int row) { return soil_.SelectCell(col, row); }
    bool StepsGridSelectCell(int col, int row) { return steps_.SelectCell(col, row); }
    void SoilGridEnter() { soil_.Enter(); }
    void StepsGridEnter() { steps_.Enter(); }
    void SoilGridExit() { soil_.Exit(); }
    void StepsGridExit() { steps_.Exit(); }
    void SoilGridKeyPress(int key) { soil_.KeyPress(key); }
    void StepsGridKeyPress(int key) { steps_.KeyPress(key); }

    // --- Calculate and its plots (the analysis observer) ---
    void PlacePlot();
    void ShowPlot(bool hideControls);
    void ShowAnalysisMessage(const char* text) override;
    void StepSolved(int step) override;
    void AnalysisAbandoned() override;
    void AnalysisCompleted() override;

    // --- Geometry, focus and the rest ---
    void SetOuterGeometry(int left, int top, int width, int height);
    void FitFrame();
    void KeepMinimumSize();
    void OnFocusChanged(QWidget* now);
    void LeaveMenuBarKeyboardMode();
    // Commits the cell being edited in the grid that holds the keyboard, as
    // leaving it would, for a command that reads the record (Save, Print);
    // GridBinding::CommitForCommand says when the results stay.
    void CommitEditedCell();
    void GridEntered(StringGrid* grid);
    // Ctrl+Tab and Ctrl+Shift+Tab: the keyboard goes from `from` to the next
    // or previous grid (general data, layers, steps, and round), onto the
    // cell that grid remembers.
    void SwitchGrid(StringGrid* from, bool back);
    GridBinding& BindingOf(StringGrid* grid);
    // After Open: the layer and step grids show their first rows, as after New.
    void ShowFirstRows();
    StringGrid* GridHolding(const QWidget* widget) const;
    // The blocks that Calculate hides to free the plot's place, and that a
    // mouse move over the window shows again: the layer and step grids with
    // their caption panels.
    std::array<QWidget*, 4> InputBlocks() const;
    void ShowInputBlocks();
    void HidePlot();  // hides Image and wipes the plot from the window at once
    void SetDialogFileNames();
    void ShowFileName();
    void HideInputBlocks();

    Problem& problem_;
    AnalysisWork& work_;
    // Of the last Calculate; the report reads it for the steps whose results
    // the record still holds.
    AnalysisSummary summary_{};
    // The axial forces of the last Calculate, for the report's load-transfer page.
    std::unique_ptr<LoadTransferKeeper> loadTransfer_ = std::make_unique<LoadTransferKeeper>();
    Dialogs& dialogs_;

    // One action per command: the toolbar button and the menu item trigger the same one.
    QAction* Open1 = nullptr;
    QAction* New1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* Print1 = nullptr;
    QAction* ActionCalc = nullptr;  // the toolbar's only
    QAction* Quit1 = nullptr;       // the menu's only
    QAction* Help1 = nullptr;

    ClientArea* client_ = nullptr;
    QFrame* PanelMain = nullptr;
    QToolButton* SpeedButtonOpen = nullptr;
    QToolButton* SpeedButtonNew = nullptr;
    QToolButton* SpeedButtonSave = nullptr;
    QToolButton* SpeedButtonPrint = nullptr;
    QToolButton* SpeedButtonCalc = nullptr;
    QToolButton* SpeedButtonHelp = nullptr;
    QFrame* PanelGeneral = nullptr;
    QToolButton* GeneralHelp = nullptr;
    QFrame* PanelLayers = nullptr;
    QToolButton* LayersHelp = nullptr;
    QFrame* PanelSteps = nullptr;
    QToolButton* StepsHelp = nullptr;
    StringGrid* MainGrid = nullptr;
    StringGrid* SoilGrid = nullptr;
    StringGrid* StepsGrid = nullptr;
    NamedStandIns standIns_;
    QMenuBar* MainMenu1 = nullptr;
    FileDialogSettings* OpenDialog1 = nullptr;
    FileDialogSettings* SaveDialog1 = nullptr;

    // The grids as their handlers see them, each with its remembered cell.
    GridBinding main_;
    GridBinding soil_;
    GridBinding steps_;

    StringGrid* focusedGrid_ = nullptr;        // the grid that holds the keyboard focus
    bool ignoreFocus_ = false;                 // focus moves made by the window itself (raised while they run)
    bool switchingGrid_ = false;               // the focus moves by Ctrl+Tab
    QMetaObject::Connection focusConnection_;  // the application's focus moves, heard until destruction
    QMetaObject::Connection menuConnection_;   // the File menu closing
    QSize handledSize_;                        // outer size that FormResize last saw
    QSize assumedFrame_;                       // frame size that the last placement allowed for
    QSize placedClientSize_;                   // client size that FormCreate gave the window

    PlotPlacement placement_{0, 0, 0, 0};
    QImage plotImage_;  // the off-screen drawing surface of the plots

    QString lastChosenFolder_;            // folder of the file last chosen in either dialog
    std::optional<QString> savedFolder_;  // folder of the last file that Save wrote
};

}  // namespace kst
