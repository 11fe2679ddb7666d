// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "UnitKST.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ButtonPictures.h"
#include "ClientArea.h"
#include "Dialogs.h"
#include "GridNavigation.h"
#include "GridRules.h"
#include "HelpTexts.h"
#include "ProblemFiles.h"
#include "ResultPlots.h"
#include "StringGrid.h"
#include "model/CodePage.h"
#include "model/Fonts.h"
#include "report/PrinterReport.h"

namespace kst {

namespace {

constexpr int kPanelHeight = 30;
constexpr int kToolbarHeight = 24;
constexpr int kButtonSize = 25;
// Where the blocks stand, in client-area pixels. Each grid hangs below its
// caption panel, the two sharing one line: the panel's bottom line is the
// grid's top line. The general data grid stands at a fixed place, the layer
// block below it and the step block against the right edge.
constexpr QPoint kGeneralGridAt(5, 60);  // top-left corner of the general data grid
constexpr int kCaptionOverlap = 1;       // rows of pixels that a caption panel and its grid share
constexpr int kLayersGap = 6;            // between the general data grid and the layer caption below it
constexpr int kHelpFromRight = 30;       // a help button's left from the right edge of its caption panel
constexpr int kHelpTop = 2;              // a help button's top inside its caption panel
constexpr QPoint kCaptionTextAt(8, 7);   // the caption's text inside its panel
// The toolbar's help button, from the window's outer right edge: where a new
// window puts it, and where it goes at every resize.
constexpr int kToolbarHelpFromRightAtStart = 32;
constexpr int kToolbarHelpFromRight = 30;
constexpr int kRowHeight = 18;
constexpr int kMainColWidths[2] = {180, 200};
constexpr int kSoilColWidths[kLayerColumnCount] = {50, 65, 65, 65, 65, 65};
constexpr int kStepsColWidths[kStepColumnCount] = {50, 65};
constexpr int kStepsScrollRows = 13;      // rows in view once the steps scroll
constexpr int kStepsScrollBarWidth = 18;  // width added for the scroll bar
constexpr int kStepsRightMargin = 16;
const QColor kLime(0, 255, 0);

const char* const kOpenMessage = "Unable to load datafile";
const char* const kNotPrintedMessage = "Report not printed.";
const char* const kSaveMessage = "Datafile not saved.";
const char* const kReservedMessage =
    "Filename 'New.kst' reserved for initialization of new problems.\n\n"
    "Please use a different name.\n\n";

QFont SansFont(int pixels, bool bold = false) {
    QFont font(QString::fromLatin1(kSansFamily));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString FromRecordText(std::string_view bytes) { return QString::fromStdU16String(FromCodePage(bytes)); }

std::string ToRecordText(const QString& text) { return ToCodePage(text.toStdU16String()); }

QString FieldString(const char (&field)[kTextCapacity]) { return FromRecordText(FieldText(field)); }

void SetUpGrid(StringGrid* grid, int cols, int rows, int fixedCols, int fixedRows, const int* widths) {
    grid->SetColCount(cols);
    grid->SetRowCount(rows);
    grid->SetFixed(fixedCols, fixedRows);
    grid->SetRowHeight(kRowHeight);
    for (int c = 0; c < cols; ++c) grid->SetColWidth(c, widths[c]);
}

// Raises a flag for as long as it lives; the flag has its old value again after.
class RaisedWhileInScope {
public:
    explicit RaisedWhileInScope(bool& flag) : flag_(flag), previous_(std::exchange(flag, true)) {}
    ~RaisedWhileInScope() { flag_ = previous_; }
    RaisedWhileInScope(const RaisedWhileInScope&) = delete;
    RaisedWhileInScope& operator=(const RaisedWhileInScope&) = delete;

private:
    bool& flag_;
    bool previous_;
};

}  // namespace

FileDialogSettings::FileDialogSettings(QObject* parent, const char* name, const char* filterText)
    : QObject(parent), filter(QString::fromLatin1(filterText)), defaultSuffix(QStringLiteral("kst")) {
    setObjectName(QString::fromLatin1(name));
}

TFormKST::TFormKST(Problem& problem, AnalysisWork& work, Dialogs& dialogs)
    : problem_(problem), work_(work), dialogs_(dialogs), plotImage_(kPlotSize, kPlotSize, QImage::Format_RGB32) {
    setObjectName(QStringLiteral("FormKST"));
    setWindowTitle(QStringLiteral("KST99 - Axially Loaded Pile"));
    setWindowIcon(WindowPicture());
    setFont(SansFont(11));
    lastChosenFolder_ = QDir::currentPath();
    createClientArea();
    createActions();
    createToolbar();
    createCaptionPanels();
    createGrids();
    createDialogSettings();
    createMenus();
    focusConnection_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
    FormCreate();
}

// The controls are destroyed after this body, and their going moves the
// focus: the window must not hear of it any more.
TFormKST::~TFormKST() {
    disconnect(focusConnection_);
    disconnect(menuConnection_);
}

// ---------------------------------------------------------------- building the window

void TFormKST::createClientArea() {
    client_ = new ClientArea(this);
    setCentralWidget(client_);
    client_->mouseMoved = [this] { FormMouseMove(); };
}

QAction* TFormKST::MakeCommand(const char* name, const char* text, const char* hint, void (TFormKST::*handler)()) {
    auto* action = new QAction(QString::fromLatin1(text), this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(QString::fromLatin1(hint));
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
}

// Every command of toolbar and menu; the menu's handlers call the toolbar's.
void TFormKST::createActions() {
    Open1 = MakeCommand("Open1", "&Open", "Open", &TFormKST::Open1Click);
    New1 = MakeCommand("New1", "&New", "New", &TFormKST::New1Click);
    Save1 = MakeCommand("Save1", "&Save", "Save", &TFormKST::Save1Click);
    Print1 = MakeCommand("Print1", "&Print", "Print", &TFormKST::Print1Click);
    ActionCalc = MakeCommand("ActionCalc", "Calculate", "Calculate", &TFormKST::SpeedButtonCalcClick);
    Quit1 = MakeCommand("Quit1", "&Quit", "Quit", &TFormKST::Quit1Click);
    Help1 = MakeCommand("Help1", "&Help", "Help", &TFormKST::Help1Click);
}

QToolButton* TFormKST::MakeSpeedButton(QWidget* parent, const char* name, const QIcon& picture, QAction* command) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    if (command != nullptr) button->setDefaultAction(command);
    // The picture is the button's, not the command's: the menu bar would show
    // a command's picture in place of its text. The button takes over the
    // command's state again at each change of it, and the picture after it.
    button->setIcon(picture);
    if (command != nullptr)
        connect(command, &QAction::changed, button, [button, picture] { button->setIcon(picture); });
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->resize(kButtonSize, kButtonSize);
    return button;
}

void TFormKST::createToolbar() {
    PanelMain = new QFrame(client_);
    PanelMain->setObjectName(QStringLiteral("PanelMain"));
    PanelMain->setAutoFillBackground(true);
    QPalette lime = PanelMain->palette();
    lime.setColor(QPalette::Window, kLime);
    PanelMain->setPalette(lime);
    PanelMain->setGeometry(0, 0, kFormWidth, kToolbarHeight);
    client_->toolbar = PanelMain;
    const struct {
        QToolButton*& button;
        const char* name;
        QIcon picture;
        QAction* command;
    } buttons[] = {{SpeedButtonOpen, "SpeedButtonOpen", OpenPicture(), Open1},
                   {SpeedButtonNew, "SpeedButtonNew", NewPicture(), New1},
                   {SpeedButtonSave, "SpeedButtonSave", SavePicture(), Save1},
                   {SpeedButtonPrint, "SpeedButtonPrint", PrintPicture(), Print1},
                   {SpeedButtonCalc, "SpeedButtonCalc", CalcPicture(), ActionCalc},
                   {SpeedButtonHelp, "SpeedButtonHelp", HelpPicture(), Help1}};
    int left = 0;
    for (const auto& b : buttons) {
        b.button = MakeSpeedButton(PanelMain, b.name, b.picture, b.command);
        // Help stands at the right edge, placed with the window's size.
        if (b.button != SpeedButtonHelp) b.button->move(left, 0);
        left += kButtonSize;
    }
}

QFrame* TFormKST::MakeCaptionPanel(const char* panelName, const char* labelName, const char* labelText,
                                   const char* helpName, QToolButton*& help) {
    auto* panel = new QFrame(client_);
    panel->setObjectName(QString::fromLatin1(panelName));
    panel->setFrameShape(QFrame::Box);
    panel->setFrameShadow(QFrame::Plain);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, kLime);
    palette.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(palette);
    auto* label = new QLabel(QString::fromLatin1(labelText), panel);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setFont(SansFont(12, true));
    QPalette white = label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(white);
    label->move(kCaptionTextAt);
    label->adjustSize();
    help = MakeSpeedButton(panel, helpName, HelpPicture(), nullptr);
    help->setToolTip(QStringLiteral("Help"));
    help->move(0, kHelpTop);
    return panel;
}

// The captions above the grids, each with the help button of its grid.
void TFormKST::createCaptionPanels() {
    PanelGeneral = MakeCaptionPanel("PanelGeneral", "LabelGeneral", "Axially loaded pile : General data", "GeneralHelp",
                                    GeneralHelp);
    PanelLayers = MakeCaptionPanel("PanelLayers", "Label1", "Properties of Layers", "LayersHelp", LayersHelp);
    PanelSteps = MakeCaptionPanel("PanelSteps", "LabelSteps", "Steps", "StepsHelp", StepsHelp);
    connect(GeneralHelp, &QToolButton::clicked, this, [this] { GeneralHelpClick(); });
    connect(LayersHelp, &QToolButton::clicked, this, [this] { LayersHelpClick(); });
    connect(StepsHelp, &QToolButton::clicked, this, [this] { StepsHelpClick(); });
}

// The three input grids and the bindings behind their handlers.
void TFormKST::createGrids() {
    const QFont gridFont = SansFont(12);
    MainGrid = new StringGrid(client_);
    MainGrid->setObjectName(QStringLiteral("MainGrid"));
    SoilGrid = new StringGrid(client_);
    SoilGrid->setObjectName(QStringLiteral("SoilGrid"));
    StepsGrid = new StringGrid(client_);
    StepsGrid->setObjectName(QStringLiteral("StepsGrid"));
    for (StringGrid* grid : {MainGrid, SoilGrid, StepsGrid}) grid->setFont(gridFont);
    StepsGrid->SetVerticalScrollBarAllowed(true);

    const auto bind = [this](GridBinding& binding, StringGrid* grid, void (TFormKST::*commit)(),
                             std::function<int()> lastRow, bool opensEditorOnEnter) {
        binding.grid = grid;
        binding.problem = &problem_;
        binding.commit = [this, commit] { (this->*commit)(); };
        binding.lastRow = std::move(lastRow);
        binding.hidePlot = [this] { HidePlot(); };
        binding.opensEditorOnEnter = opensEditorOnEnter;
    };
    // Enter goes round after the last general value, the last layer and step n;
    // the step grid's editor is always shown, so entering it opens none itself.
    const auto lastGeneralRow = [] { return kGeneralRowCount - 1; };
    const auto lastLayerRow = [this] { return problem_.layerCount + kTitleRowCount - 1; };
    const auto lastStepRow = [this] { return problem_.stepCount + kTitleRowCount; };
    bind(main_, MainGrid, &TFormKST::CommitGeneralCell, lastGeneralRow, true);
    bind(soil_, SoilGrid, &TFormKST::CommitLayerCell, lastLayerRow, true);
    bind(steps_, StepsGrid, &TFormKST::CommitStepCell, lastStepRow, false);
    main_.col = main_.row = 1;

    MainGrid->selectCell = [this](int col, int row) { return MainGridSelectCell(col, row); };
    SoilGrid->selectCell = [this](int col, int row) { return SoilGridSelectCell(col, row); };
    StepsGrid->selectCell = [this](int col, int row) { return StepsGridSelectCell(col, row); };
    MainGrid->keyPress = [this](int key) { MainGridKeyPress(key); };
    SoilGrid->keyPress = [this](int key) { SoilGridKeyPress(key); };
    StepsGrid->keyPress = [this](int key) { StepsGridKeyPress(key); };
    for (StringGrid* grid : {MainGrid, SoilGrid, StepsGrid}) {
        grid->entered = [this, grid] { GridEntered(grid); };
        grid->switchGrid = [this, grid](bool back) { SwitchGrid(grid, back); };
    }
}

// What the dialogs hold between commands, and the objects that carry only a name.
void TFormKST::createDialogSettings() {
    standIns_ = MakeNamedStandIns(client_, this);
    OpenDialog1 = new FileDialogSettings(this, "OpenDialog1", "KST(*.kst)");
    SaveDialog1 = new FileDialogSettings(this, "SaveDialog1", "KST (*.kst)");
}

void TFormKST::createMenus() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setFocusPolicy(Qt::NoFocus);
    setMenuBar(MainMenu1);
    QMenu* file = MainMenu1->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    file->menuAction()->setObjectName(QStringLiteral("File1"));
    // A menu closed by Esc leaves the menu bar holding the keyboard.
    menuConnection_ = connect(file, &QMenu::aboutToHide, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { LeaveMenuBarKeyboardMode(); }, Qt::QueuedConnection);
    });
    file->addActions({Open1, New1, Save1, Print1});
    file->addSeparator()->setObjectName(QStringLiteral("N1"));
    file->addAction(Quit1);
    MainMenu1->addAction(Help1);
}

// ---------------------------------------------------------------- window

// The outer size as the window sees it: its size with the frame last known.
// Derived anew while the window system still works on a resize, the frame
// would come out as the difference between the old and the new size.
QSize TFormKST::OuterSize() const { return size() + assumedFrame_; }

void TFormKST::SetOuterGeometry(int left, int top, int width, int height) {
    move(left, top);
    resize(width - assumedFrame_.width(), height - assumedFrame_.height());
}

// The frame is known only once the window is on the screen (and, under a
// window manager, once it has been framed). When it differs from the frame
// that FormCreate allowed for, and the user has not resized the window
// since, the start placement is made again for the true frame.
void TFormKST::FitFrame() {
    const QSize frame = frameGeometry().size() - size();
    // A frame of negative size is the trace of a resize in progress, no frame.
    if (frame == assumedFrame_ || frame.width() < 0 || frame.height() < 0) return;
    const bool untouched = size() == placedClientSize_;
    assumedFrame_ = frame;
    KeepMinimumSize();
    if (!untouched) {
        // The same client area is now another outer size.
        if (OuterSize() != handledSize_) FormResize();
        return;
    }
    SetOuterGeometry(kFormLeft, kFormTop, kFormWidth, kFormHeight);
    placedClientSize_ = size();
    if (OuterSize() != handledSize_) FormResize();
    SpeedButtonHelp->move(OuterSize().width() - kToolbarHelpFromRightAtStart, 0);
}

void TFormKST::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FitFrame();
}

void TFormKST::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    FitFrame();
}

void TFormKST::KeepMinimumSize() {
    const QSize least(kFormMinWidth - assumedFrame_.width(), kFormMinHeight - assumedFrame_.height());
    if (minimumSize() != least) setMinimumSize(least);
}

void TFormKST::FormCreate() {
    InitNewProblem(problem_);
    SetOuterGeometry(kFormLeft, kFormTop, kFormWidth, kFormHeight);
    placedClientSize_ = size();
    if (OuterSize() != handledSize_) FormResize();
    SpeedButtonHelp->move(OuterSize().width() - kToolbarHelpFromRightAtStart, 0);
    SetDialogFileNames();
    SetUpGeneralGrid();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) standIns_.Image->resize(screen->size());
    standIns_.Image->hide();
    MainGrid->show();
    for (QWidget* block : InputBlocks()) block->show();
    // A new problem starts as the program does: the keyboard in the file
    // name cell of the general data, whichever grid had it. What was typed
    // elsewhere belongs to the old problem and is not committed.
    {
        const RaisedWhileInScope ownMove(ignoreFocus_);
        focusedGrid_ = MainGrid;
        MainGrid->setFocus(Qt::OtherFocusReason);
    }
    ShowGeneralData();
    MainGrid->MoveTo(1, 1);
    main_.col = main_.row = 1;
    MainGrid->ShowEditor();
    // The layer and step grids show their first rows, with no cell remembered.
    soil_.Forget();
    steps_.Forget();
    ShowLayers();
    SoilGrid->GoHome();
    ShowSteps();
    StepsGrid->GoHome();
    // A new problem shows no plot of the old one.
    HidePlot();
}

void TFormKST::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (OuterSize() != handledSize_) FormResize();
}

void TFormKST::FormResize() {
    handledSize_ = OuterSize();
    KeepMinimumSize();
    const QSize outer = OuterSize();
    if (outer.width() < kFormMinWidth || outer.height() < kFormMinHeight) {
        resize(std::max(outer.width(), kFormMinWidth) - assumedFrame_.width(),
               std::max(outer.height(), kFormMinHeight) - assumedFrame_.height());
        handledSize_ = OuterSize();
    }
    PlaceStepsGrid();
    SpeedButtonHelp->move(OuterSize().width() - kToolbarHelpFromRight, 0);
    HidePlot();
}

void TFormKST::FormMouseMove() { ShowInputBlocks(); }

std::array<QWidget*, 4> TFormKST::InputBlocks() const { return {PanelSteps, SoilGrid, PanelLayers, StepsGrid}; }

void TFormKST::ShowInputBlocks() {
    for (QWidget* block : InputBlocks()) block->show();
    // The grid that was hidden with the focus gets it back, with its editor as it was.
    if (focusedGrid_ != nullptr && focusedGrid_ != MainGrid && client_->hasFocus()) {
        const RaisedWhileInScope ownMove(ignoreFocus_);
        focusedGrid_->setFocus(Qt::OtherFocusReason);
    }
}

void TFormKST::HidePlot() {
    standIns_.Image->hide();
    client_->plot = QImage();
    if (client_->isVisible()) client_->repaint();
}

QImage TFormKST::ShownPlot() const { return client_->plot; }

void TFormKST::SpeedButtonNewClick() { FormCreate(); }

void TFormKST::Quit1Click() { QCoreApplication::exit(0); }

void TFormKST::SetDialogFileNames() {
    OpenDialog1->fileName = FieldString(problem_.fileName);
    SaveDialog1->fileName = OpenDialog1->fileName;
}

QString TFormKST::SaveFolder() const { return savedFolder_ ? *savedFolder_ : lastChosenFolder_; }

// ---------------------------------------------------------------- focus

StringGrid* TFormKST::GridHolding(const QWidget* widget) const {
    for (StringGrid* grid : {MainGrid, SoilGrid, StepsGrid}) {
        if (widget == grid || grid->isAncestorOf(widget)) return grid;
    }
    return nullptr;
}

// A grid is entered and left when the keyboard focus moves into or out of it
// or its editor inside this window. The focus going to a box, a dialog, a
// menu or another program, and coming back, is neither.
void TFormKST::OnFocusChanged(QWidget* now) {
    if (ignoreFocus_ || now == nullptr || now->window() != this) return;
    if (now == MainMenu1 || MainMenu1->isAncestorOf(now)) {
        // Once the event that gave it the keyboard is over, see whether a menu is open.
        QMetaObject::invokeMethod(
            this, [this] { LeaveMenuBarKeyboardMode(); }, Qt::QueuedConnection);
        return;
    }
    GridEntered(GridHolding(now));
}

// The menu bar holds the keyboard without an open menu after a lone Alt or
// after Esc in an open menu, and shows no sign of it: the keys typed next
// would vanish. It gives the keyboard straight back to where it came from,
// so that the cell being edited gets it again, with its whole text selected.
void TFormKST::LeaveMenuBarKeyboardMode() {
    if (!MainMenu1->hasFocus() || QApplication::activePopupWidget() != nullptr) return;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(MainMenu1, &escape);
    if (MainMenu1->hasFocus()) {
        StringGrid* grid = focusedGrid_ != nullptr ? focusedGrid_ : MainGrid;
        if (grid->isVisible()) {
            grid->setFocus(Qt::MenuBarFocusReason);
        } else {
            client_->setFocus(Qt::MenuBarFocusReason);
        }
    }
}

// A click on a grid enters it at once, before the clicked cell is selected,
// also while the window is not active yet (as after a box has closed), when
// the focus itself arrives only later.
void TFormKST::GridEntered(StringGrid* grid) {
    if (grid == focusedGrid_ || grid == nullptr) return;
    StringGrid* left = focusedGrid_;
    focusedGrid_ = grid;
    if (left == MainGrid) MainGridExit();
    if (left == SoilGrid) SoilGridExit();
    if (left == StepsGrid) StepsGridExit();
    // The grid left shows its current cell as a grid without the keyboard does.
    if (left != nullptr) left->HideEditor();
    GridBinding& entered = BindingOf(grid);
    if (switchingGrid_ && entered.row >= 0) {
        // By Ctrl+Tab onto the cell the grid remembers, its text selected.
        entered.FollowCurrentCell();
        grid->ShowCurrentCell();
        grid->ShowEditor();
        return;
    }
    if (grid == SoilGrid) SoilGridEnter();
    if (grid == StepsGrid) StepsGridEnter();
}

GridBinding& TFormKST::BindingOf(StringGrid* grid) {
    if (grid == SoilGrid) return soil_;
    if (grid == StepsGrid) return steps_;
    return main_;
}

void TFormKST::SwitchGrid(StringGrid* from, bool back) {
    StringGrid* const order[] = {MainGrid, SoilGrid, StepsGrid};
    const int count = static_cast<int>(std::size(order));
    const int at = static_cast<int>(std::find(std::begin(order), std::end(order), from) - std::begin(order));
    StringGrid* to = order[(at % count + (back ? count - 1 : 1)) % count];
    // Grids that Calculate hid come back, as when the mouse moves over the window.
    ShowInputBlocks();
    const RaisedWhileInScope switching(switchingGrid_);
    to->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

// With the layer or step grid hidden by Calculate, the keyboard waits on the
// window's surface: Ctrl+Tab goes on from the grid it came from.
void TFormKST::keyPressEvent(QKeyEvent* event) {
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        SwitchGrid(focusedGrid_ != nullptr ? focusedGrid_ : MainGrid,
                   event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// ---------------------------------------------------------------- help and print

void TFormKST::SpeedButtonHelpClick() { dialogs_.ShowMessage(this, FromRecordText(MainHelpText())); }
void TFormKST::GeneralHelpClick() { dialogs_.ShowMessage(this, FromRecordText(GeneralHelpText())); }
void TFormKST::LayersHelpClick() { dialogs_.ShowMessage(this, FromRecordText(LayersHelpText())); }
void TFormKST::StepsHelpClick() { dialogs_.ShowMessage(this, FromRecordText(StepsHelpText())); }

void TFormKST::CommitEditedCell() {
    if (focusedGrid_ != nullptr) BindingOf(focusedGrid_).CommitForCommand();
}

void TFormKST::SpeedButtonPrintClick() {
    CommitEditedCell();
    QPrinter printer(QPrinter::HighResolution);
    // Offered in the dialog; the report follows whatever page it chooses.
    ConfigureReportPrinter(printer);
    if (!dialogs_.ChoosePrinter(this, printer)) return;
    const PrintResult result =
        PrintReportTo(printer, problem_, ReportExtras{&summary_, TodayIsoDate(), &loadTransfer_->Kept()});
    if (!result.printed) dialogs_.ShowMessage(this, QString::fromLatin1(kNotPrintedMessage) + u'\n' + result.reason);
}

// ---------------------------------------------------------------- general data grid

void TFormKST::SetUpGeneralGrid() {
    SetUpGrid(MainGrid, 2, kGeneralRowCount, 1, 1, kMainColWidths);
    const int width = GridWidthFor(kMainColWidths);
    MainGrid->setGeometry(kGeneralGridAt.x(), kGeneralGridAt.y(), width, GridHeightFor(kGeneralRowCount, kRowHeight));
    PanelGeneral->setGeometry(MainGrid->x(), MainGrid->y() - kPanelHeight + kCaptionOverlap, width, kPanelHeight);
    GeneralHelp->move(width - kHelpFromRight, kHelpTop);
    for (int row = 0; row < kGeneralRowCount; ++row) MainGrid->SetCell(0, row, FromRecordText(GeneralRowLabel(row)));
}

void TFormKST::ShowGeneralData() {
    for (int row = 0; row < kGeneralRowCount; ++row)
        MainGrid->SetCell(1, row, FromRecordText(GeneralCellText(problem_, row)));
}

void TFormKST::CommitGeneralCell() {
    const int row = main_.row;
    if (row < 1 || row >= kGeneralRowCount) return;
    const GeneralCommit commit = CommitGeneralText(problem_, row, ToRecordText(MainGrid->Cell(1, row)));
    MainGrid->SetCell(1, row, FromRecordText(commit.cellText));
    if (row == kGeneralFileNameRow) SetDialogFileNames();
    if (commit.layerCountChanged) ShowLayers();
    if (commit.stepCountChanged) ShowSteps();
}

// ---------------------------------------------------------------- layer and step grids

void TFormKST::ShowLayers() {
    const int rows = problem_.layerCount + kTitleRowCount;
    SetUpGrid(SoilGrid, kLayerColumnCount, rows, 1, kTitleRowCount, kSoilColWidths);
    soil_.FollowCurrentCell();
    const int width = GridWidthFor(kSoilColWidths);
    PanelLayers->setGeometry(MainGrid->x(), MainGrid->y() + MainGrid->height() + kLayersGap, width, kPanelHeight);
    SoilGrid->setGeometry(PanelLayers->x(), PanelLayers->y() + kPanelHeight - kCaptionOverlap, width,
                          GridHeightFor(rows, kRowHeight));
    LayersHelp->move(width - kHelpFromRight, kHelpTop);
    for (int col = 0; col < kLayerColumnCount; ++col) {
        for (int title = 0; title < kTitleRowCount; ++title)
            SoilGrid->SetCell(col, title, FromRecordText(LayerTitle(col, title)));
        for (int layer = 0; layer < problem_.layerCount; ++layer)
            SoilGrid->SetCell(col, layer + kTitleRowCount, FromRecordText(LayerCellText(problem_, col, layer)));
    }
}

void TFormKST::PlaceStepsGrid() {
    const int rows = problem_.stepCount + 3;
    const bool scrolls = problem_.stepCount > 10;
    const int visibleRows = scrolls ? kStepsScrollRows : rows;
    const int width = GridWidthFor(kStepsColWidths) + (scrolls ? kStepsScrollBarWidth : 0);
    SetUpGrid(StepsGrid, kStepColumnCount, rows, 1, kTitleRowCount, kStepsColWidths);
    steps_.FollowCurrentCell();
    const int left = OuterSize().width() - width - kStepsRightMargin;
    PanelSteps->setGeometry(left, PanelGeneral->y(), width, kPanelHeight);
    StepsGrid->setGeometry(left, PanelSteps->y() + kPanelHeight - kCaptionOverlap, width,
                           GridHeightFor(visibleRows, kRowHeight));
    StepsHelp->move(width - kHelpFromRight, kHelpTop);
}

void TFormKST::ShowSteps() {
    PlaceStepsGrid();
    for (int col = 0; col < kStepColumnCount; ++col) {
        for (int title = 0; title < kTitleRowCount; ++title)
            StepsGrid->SetCell(col, title, FromRecordText(StepTitle(col, title)));
        for (int step = 0; step <= problem_.stepCount; ++step)
            StepsGrid->SetCell(col, step + kTitleRowCount, FromRecordText(StepCellText(problem_, col, step)));
    }
}

void TFormKST::CommitLayerCell() {
    // None, a title or a layer number, or a cell of a layer no longer shown: nothing to commit.
    const int col = soil_.col;
    const int row = soil_.row;
    if (col < 1 || col >= kLayerColumnCount || row < kTitleRowCount || row >= SoilGrid->RowCount()) return;
    const std::string shown =
        CommitLayerText(problem_, col, row - kTitleRowCount, ToRecordText(SoilGrid->Cell(col, row)));
    SoilGrid->SetCell(col, row, FromRecordText(shown));
}

void TFormKST::CommitStepCell() {
    const int col = steps_.col;
    const int row = steps_.row;
    if (col != 1 || row < kTitleRowCount || row >= StepsGrid->RowCount()) return;
    const std::string shown = CommitStepText(problem_, row - kTitleRowCount, ToRecordText(StepsGrid->Cell(col, row)));
    StepsGrid->SetCell(col, row, FromRecordText(shown));
}

// ---------------------------------------------------------------- Calculate

void TFormKST::SpeedButtonCalcClick() {
    if (focusedGrid_ == SoilGrid) SoilGridExit();
    if (focusedGrid_ == StepsGrid) StepsGridExit();
    MainGridExit();
    PlacePlot();
    loadTransfer_->Start();
    RunAnalysis(problem_, work_, *this, &summary_);
}

void TFormKST::PlacePlot() {
    const QSize outer = OuterSize();
    placement_ = kst::PlacePlot(outer.width(), outer.height(), PanelGeneral->y());
}

void TFormKST::ShowAnalysisMessage(const char* text) {
    dialogs_.ShowMessageAt(this, FromRecordText(text), QPoint(placement_.messageLeft, placement_.messageTop));
}

void TFormKST::StepSolved(int step) {
    loadTransfer_->StepSolved(problem_, work_, step);
    DrawDisplacementProfile(plotImage_, problem_, work_, step);
    ShowPlot(true);
}

void TFormKST::AnalysisAbandoned() { HidePlot(); }

void TFormKST::AnalysisCompleted() {
    DrawPileTopResponse(plotImage_, problem_);
    ShowPlot(false);
}

void TFormKST::HideInputBlocks() {
    // A grid that is hidden with the focus in it is not left: the focus waits
    // on the window's surface, and the grid's typed text stays uncommitted
    // until the grid is really left, as with any other command.
    if (focusedGrid_ != nullptr && focusedGrid_ != MainGrid && focusedGrid_->HasFocusInside()) {
        const RaisedWhileInScope ownMove(ignoreFocus_);
        client_->setFocus(Qt::OtherFocusReason);
    }
    for (QWidget* block : InputBlocks()) block->hide();
}

void TFormKST::ShowPlot(bool hideControls) {
    const bool wasCovered = !StepsGrid->isHidden() || !PanelSteps->isHidden();
    if (hideControls) HideInputBlocks();
    client_->plot = plotImage_;
    client_->plotAt = QPoint(placement_.plotLeft, placement_.plotTop);
    // Painted at once: the command is still running and the event loop waits.
    if (hideControls && wasCovered) {
        client_->repaint();
    } else {
        client_->repaint(QRect(client_->plotAt, QSize(kPlotSize, kPlotSize)));
    }
    emit PlotShown();
}

// ---------------------------------------------------------------- Open, Save

void TFormKST::ShowFileName() { MainGrid->SetCell(1, kGeneralFileNameRow, FieldString(problem_.fileName)); }

void TFormKST::SpeedButtonOpenClick() {
    SetDialogFileNames();
    const FileDialogRequest request{OpenDialog1->filter, OpenDialog1->defaultSuffix, OpenDialog1->fileName,
                                    lastChosenFolder_};
    const std::optional<QString> path = dialogs_.ChooseOpenPath(this, request);
    if (!path) {
        dialogs_.ShowMessage(this, QString::fromLatin1(kOpenMessage));
        return;
    }
    const ChosenPath chosen = SplitChosenPath(*path);
    if (!chosen.folder.isEmpty()) lastChosenFolder_ = chosen.folder;
    // A file that cannot be read, or ends early, changes nothing.
    std::vector<std::string> corrections;
    if (!LoadProblemFile(*path, problem_, &corrections)) {
        dialogs_.ShowMessage(this, QString::fromLatin1(kOpenMessage));
        return;
    }
    ShowInputBlocks();
    ShowGeneralData();
    ShowLayers();
    ShowSteps();
    ShowFirstRows();
    SetDialogFileNames();
    HidePlot();
    // What the reading changed is told, since a Save writes the changed problem.
    if (!corrections.empty()) dialogs_.ShowMessage(this, OpenCorrectionsMessage(corrections));
}

void TFormKST::ShowFirstRows() {
    for (StringGrid* grid : {SoilGrid, StepsGrid}) {
        GridBinding& binding = BindingOf(grid);
        const bool focused = grid == focusedGrid_ && grid->HasFocusInside();
        {
            const RaisedWhileInScope ownMove(ignoreFocus_);
            grid->GoHome();
        }
        if (!focused) {
            binding.Forget();
            continue;
        }
        // The grid holding the keyboard stands on its first data cell, as entered.
        binding.col = grid->Col();
        binding.row = grid->Row();
        grid->ShowEditor();
    }
}

void TFormKST::SpeedButtonSaveClick() {
    CommitEditedCell();
    SetDialogFileNames();
    const FileDialogRequest request{SaveDialog1->filter, SaveDialog1->defaultSuffix,
                                    SaveProposalFor(SaveDialog1->fileName), SaveFolder()};
    const std::optional<QString> path = dialogs_.ChooseSavePath(this, request);
    if (!path) {
        dialogs_.ShowMessage(this, QString::fromLatin1(kSaveMessage));
        return;
    }
    const ChosenPath chosen = SplitChosenPath(*path);
    if (!chosen.folder.isEmpty()) lastChosenFolder_ = chosen.folder;
    if (chosen.name == QString::fromLatin1(kNewFileName)) {
        dialogs_.ShowMessage(this, QString::fromLatin1(kReservedMessage));
        SetText(problem_.fileName, ToRecordText(MakeSpareFileName()));
        ShowFileName();
        SetDialogFileNames();
        return;
    }
    // The record must hold the name exactly, so that the file reads back as
    // written: the reason for a refusal is the message's second line.
    const QString refusal = FileNameRefusal(chosen.name);
    if (!refusal.isEmpty()) {
        dialogs_.ShowMessage(this, QString::fromLatin1(kSaveMessage) + QLatin1Char('\n') + refusal);
        return;
    }
    const std::string name = ToRecordText(chosen.name);
    char previous[kTextCapacity];
    std::copy(std::begin(problem_.fileName), std::end(problem_.fileName), std::begin(previous));
    SetText(problem_.fileName, name);
    QString reason;
    if (!SaveProblemFile(*path, problem_, reason)) {
        std::copy(std::begin(previous), std::end(previous), std::begin(problem_.fileName));
        dialogs_.ShowMessage(this, QString::fromLatin1(kSaveMessage) + QLatin1Char('\n') + reason);
        return;
    }
    savedFolder_ = chosen.folder;
    ShowFileName();
    SetDialogFileNames();
}

}  // namespace kst
