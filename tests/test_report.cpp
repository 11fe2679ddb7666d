// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The report's layout, checked on the recording canvas: page headers, the
// general data, the page breaks of the two tables and the response graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RecordingCanvas.h"
#include "TestProblems.h"
#include "analysis/RunAnalysis.h"
#include "datafile/DataFile.h"
#include "model/NumberText.h"
#include "model/Problem.h"
#include "model/ResponseScale.h"
#include "report/ReportSections.h"
#include "report/ReportTexts.h"

namespace kst {
namespace {

// Line heights chosen so that 2.25 Lt is not a whole number.
RecordingMetrics Metrics(int pageHeight = 2800) {
    RecordingMetrics m;
    m.pageWidth = 2000;
    m.pageHeight = pageHeight;
    m.titleCharWidth = 12;
    m.titleHeight = 26;
    m.textCharWidth = 10;
    m.textHeight = 20;
    // A coarse page, so that the grid's tenths of the default loading stay drawn.
    m.dotsPerInch = 96;
    return m;
}
constexpr int kLt = 26;
constexpr int kLx = 20;
constexpr int kLeftMargin = 2000 / 20;

// A new problem of an installation named for the tests, so that the report
// is the same whatever identification the program was built with.
Problem ReportProblem() {
    Problem p = NewProblem();
    SetText(p.userIdentification, "Test Installation");
    return p;
}

const RecordedText* FindText(const RecordingCanvas& canvas, const std::string& text, int page = 0) {
    for (const RecordedText& t : canvas.Texts())
        if (t.text == text && (page == 0 || t.page == page)) return &t;
    return nullptr;
}

int CountText(const RecordingCanvas& canvas, const std::string& text) {
    int n = 0;
    for (const RecordedText& t : canvas.Texts()) n += t.text == text ? 1 : 0;
    return n;
}

int LastPage(const RecordingCanvas& canvas) { return canvas.PageNumber(); }

// ---------------------------------------------------------------- page header

TEST(ReportHeader, EmptyProblemNameLeavesIdentificationAndComma) {
    RecordingCanvas canvas(Metrics());
    Problem p = ReportProblem();
    SetText(p.problemName, "");
    PrintPageHeader(ReportRun{canvas, p, kLeftMargin}, 0);
    ASSERT_NE(FindText(canvas, "Test Installation, "), nullptr);
    EXPECT_NE(FindText(canvas, ""), nullptr);
}

TEST(ReportHeader, PageNumberKeepsItsColumnWhateverItsDigits) {
    RecordingCanvas canvas(Metrics());
    const Problem p = ReportProblem();
    const ReportRun run{canvas, p, kLeftMargin};
    PrintPageHeader(run, 0);
    for (int i = 0; i < 10; ++i) PrintPageHeader(run, 500);
    const RecordedText* one = FindText(canvas, "Page 1");
    const RecordedText* eleven = FindText(canvas, "Page 11");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(eleven, nullptr);
    EXPECT_EQ(one->x, eleven->x);
    EXPECT_EQ(eleven->page, 11);
}

// ----------------------------------------------------------------- input data

struct TableRow {
    int number;
    int page;
    int y;
};

// Rows of a table: texts at column x in textFont that hold a whole number.
std::vector<TableRow> RowsAt(const RecordingCanvas& canvas, int x) {
    std::vector<TableRow> rows;
    for (const RecordedText& t : canvas.Texts()) {
        if (t.x != x || t.font != ReportFont::Text || t.text.size() != 4) continue;
        if (t.text.find_first_not_of(" 0123456789") != std::string::npos) continue;
        rows.push_back(TableRow{static_cast<int>(ReadInteger(t.text, " ")), t.page, t.y});
    }
    return rows;
}

TEST(ReportInputData, DisplacementsOfResultStepsPrintedAsStored) {
    RecordingCanvas canvas(Metrics());
    Problem p = ReportProblem();
    p.stepDisplacement[7] = -0.01234567;
    p.stepDisplacement[8] = 0.5;
    p.resultStepCount = 8;  // steps 0..7 hold results
    p.resultsValid = false;
    PrintReport(canvas, p);
    const RecordedText* w = FindText(canvas, "    -0.012346");  // " %12.6f"
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->x, kLeftMargin + 20 + 2 * 12 * 10);
    EXPECT_EQ(FindText(canvas, "     0.500000"), nullptr);
}

// The texts of the table row whose number ("%4d") stands at `column`, left to right.
std::vector<std::pair<int, std::string>> RowTexts(const RecordingCanvas& canvas, int column, int number) {
    std::vector<std::pair<int, std::string>> row;
    const std::string numberText = FormatInteger(number, 4);
    const RecordedText* first = nullptr;
    for (const RecordedText& t : canvas.Texts())
        if (t.x == column && t.text == numberText && t.font == ReportFont::Text) first = &t;
    if (first == nullptr) return row;
    for (const RecordedText& t : canvas.Texts())
        if (t.page == first->page && t.y == first->y) row.emplace_back(t.x, t.text);
    return row;
}

using Row = std::vector<std::pair<int, std::string>>;

// A value wider than its field must keep all its digits: the text to its right
// would otherwise cover them with its white background. Such a text moves, without
// its leading blanks, to where its digits stand or one blank (10 pixels here)
// beyond the wide value, whichever is further right; rows that fit keep their columns.
TEST(ReportInputData, WideValuesKeepTheirDigits) {
    // Layer table: c1 = 100 + 24 + 108 = 232, columns 108 apart; step table:
    // d1 = 100 + 20 + 120 = 240, d2 = 360.
    struct LayerCase {
        double value[5];
        Row row;
    };
    const LayerCase layers[] = {
        {{10, 10, 10, 0.1, 0.02},
         {{124, "   1"},
          {232, "   10.000"},
          {340, "   10.000"},
          {448, "   10.000"},
          {556, "    0.100"},
          {664, "    0.020"}}},
        // 12 characters end at 352: the next value's digits still stand where they would.
        {{1e7, 10, 10, 0.1, 0.02},
         {{124, "   2"},
          {232, "10000000.000"},
          {370, "10.000"},
          {448, "   10.000"},
          {556, "    0.100"},
          {664, "    0.020"}}},
        {{1e12, 10, 10, 0.1, 0.02},
         {{124, "   3"},
          {232, "1000000000000.000"},
          {412, "10.000"},
          {482, "10.000"},
          {556, "    0.100"},
          {664, "    0.020"}}},
        {{1e12, 1e12, 1e12, 1e12, 1e12},
         {{124, "   4"},
          {232, "1000000000000.000"},
          {412, "1000000000000.000"},
          {592, "1000000000000.000"},
          {772, "1000000000000.000"},
          {952, "1000000000000.000"}}},
    };
    struct StepCase {
        double force;
        Row row;
    };
    const StepCase steps[] = {
        {2000, {{120, "   0"}, {240, "    2000.000"}, {360, "     0.001234"}}},
        {12345678.123, {{120, "   1"}, {240, "12345678.123"}, {360, "     0.001234"}}},  // fills its field
        {-99999999.999, {{120, "   2"}, {240, "-99999999.999"}, {410, "0.001234"}}},
        {1e12, {{120, "   3"}, {240, "1000000000000.000"}, {420, "0.001234"}}},
        {-1e12, {{120, "   4"}, {240, "-1000000000000.000"}, {430, "0.001234"}}},
    };
    Problem p = ReportProblem();
    p.layerCount = static_cast<int>(std::size(layers));
    for (int i = 0; i < p.layerCount; ++i) {
        p.layerThickness[i] = layers[i].value[0];
        p.layerShearStrength[i] = layers[i].value[1];
        p.layerUnitWeight[i] = layers[i].value[2];
        p.layerStressRatio[i] = layers[i].value[3];
        p.layerQuake[i] = layers[i].value[4];
    }
    p.stepCount = static_cast<int>(std::size(steps)) - 1;
    for (int j = 0; j <= p.stepCount; ++j) {
        p.stepForce[j] = steps[j].force;
        p.stepDisplacement[j] = 0.001234;
    }
    p.resultsValid = true;
    RecordingCanvas canvas(Metrics());
    PrintReport(canvas, p);
    for (int i = 0; i < p.layerCount; ++i) {
        SCOPED_TRACE("layer " + std::to_string(i + 1));
        EXPECT_EQ(RowTexts(canvas, kLeftMargin + 2 * 12, i + 1), layers[i].row);
    }
    for (int j = 0; j <= p.stepCount; ++j) {
        SCOPED_TRACE("step " + std::to_string(j));
        EXPECT_EQ(RowTexts(canvas, kLeftMargin + 2 * 10, j), steps[j].row);
    }
}

// ---------------------------------------------------------------- which steps are results

AnalysisWork work;  // large; one for the whole test program

struct ReportCase {
    const char* name;
    // Brings the record (a new problem) and the summary to the state to report.
    void (*prepare)(Problem& p, AnalysisSummary& summary);
    int resultRows;        // rows from step 0 that print a displacement
    const char* outcome;   // the line below the step table
    int notConvergedStep;  // the row marked "not converged", or -1
    bool responsePage;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

// Keeps the axial forces of every analysis the tests make, as the window does.
LoadTransferKeeper keeper;

class KeepingObserver final : public AnalysisObserver {
public:
    explicit KeepingObserver(const Problem& p) : p_(p) {}
    void ShowAnalysisMessage(const char*) override {}
    void StepSolved(int step) override { keeper.StepSolved(p_, work, step); }
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}

private:
    const Problem& p_;
};

void Analyse(Problem& p, AnalysisSummary& summary) {
    KeepingObserver observer(p);
    keeper.Start();
    RunAnalysis(p, work, observer, &summary);
}

const ReportCase kReportCases[] = {
    {"completed", [](Problem& p, AnalysisSummary& s) { Analyse(p, s); }, 21, "Analysis completed.", -1, true},
    {"abandoned",
     [](Problem& p, AnalysisSummary& s) {
         p.stepForce[10] = 2600.0;  // beyond what the pile carries
         Analyse(p, s);
     },
     10, "Analysis abandoned at step 10: Total resistance practically zero.", -1, false},
    {"abandoned_at_step_1",
     [](Problem& p, AnalysisSummary& s) {
         p.stepForce[1] = 2600.0;
         Analyse(p, s);
     },
     1, "Analysis abandoned at step 1: Total resistance practically zero.", -1, false},
    {"abandoned_after_a_completed_run",
     [](Problem& p, AnalysisSummary& s) {
         Analyse(p, s);
         ClearResults(p);  // the edit of the force
         p.stepForce[10] = 2600.0;
         Analyse(p, s);
     },
     10, "Analysis abandoned at step 10: Total resistance practically zero.", -1, false},
    {"edited_after_a_completed_run",
     [](Problem& p, AnalysisSummary& s) {
         Analyse(p, s);
         ClearResults(p);
     },
     0, "No analysis of the current input.", -1, false},
    {"step_at_the_iteration_limit",
     [](Problem& p, AnalysisSummary& s) {
         MakeCyclingPile(p);
         Analyse(p, s);
     },
     3, "Analysis completed; 1 step did not converge (marked).", 1, true},
    {"freshly_opened_file",
     [](Problem& p, AnalysisSummary& s) {
         Analyse(p, s);
         Problem analysed = p;
         std::stringstream file;
         WriteDataFile(analysed, file);
         ASSERT_TRUE(ReadDataFile(file, p));
     },
     0, "No analysis of the current input.", -1, false},
    {"saved_after_an_abandoned_run",
     [](Problem& p, AnalysisSummary& s) {
         p.stepForce[10] = 2600.0;
         Analyse(p, s);
         std::ostringstream file;
         WriteDataFile(p, file);  // stores zeros in the record
     },
     0, "No analysis of the current input.", -1, false},
};

// A new problem, brought by `prepare` to the state to report, printed whole on
// a canvas of `metrics`; `p` is left as printed.
RecordingCanvas PrintPrepared(Problem& p, void (*prepare)(Problem& p, AnalysisSummary& summary),
                              const RecordingMetrics& metrics, std::string_view date = {}) {
    p = ReportProblem();
    AnalysisSummary summary{};
    prepare(p, summary);
    RecordingCanvas canvas(metrics);
    PrintReport(canvas, p, &summary, date, &keeper.Kept());
    return canvas;
}

class ReportSteps : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportSteps, DisplacementsOnlyWhereTheyAreResults) {
    const ReportCase& c = GetParam();
    Problem p;
    const RecordingCanvas canvas = PrintPrepared(p, c.prepare, Metrics());

    const int d0 = kLeftMargin + 2 * 10;
    const int d2 = d0 + 2 * 12 * 10;
    const std::vector<TableRow> rows = RowsAt(canvas, d0);
    ASSERT_EQ(static_cast<int>(rows.size()), p.stepCount + 1);
    int lastRowY = 0;
    for (int j = 0; j <= p.stepCount; ++j) {
        SCOPED_TRACE("step " + std::to_string(j));
        const Row row = RowTexts(canvas, d0, j);
        ASSERT_GE(row.size(), 2u);
        EXPECT_EQ(row[1].second, FormatFixed(p.stepForce[j], 12, 3));
        const bool result = j < c.resultRows;
        ASSERT_EQ(row.size(), result ? (j == c.notConvergedStep ? 4u : 3u) : 2u);
        if (result) {
            EXPECT_EQ(row[2].first, d2);
            EXPECT_EQ(row[2].second, " " + FormatFixed(p.stepDisplacement[j], 12, 6));
        }
        if (j == c.notConvergedStep) {
            EXPECT_EQ(row[3].second, kNotConvergedMark);
        }
        lastRowY = rows[j].y;
    }
    const RecordedText* outcome = FindText(canvas, c.outcome);
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->x, kLeftMargin);
    EXPECT_EQ(outcome->y, lastRowY + kLx);
    EXPECT_EQ(outcome->font, ReportFont::Text);
    EXPECT_EQ(FindText(canvas, "Response of Pile Top") != nullptr, c.responsePage);
    // The load-transfer page, last, wherever a step after step 0 holds a result
    // of the current input, and never from the axial forces of an older one.
    const RecordedText* transfer = FindText(canvas, "Load Transfer");
    ASSERT_EQ(transfer != nullptr, c.resultRows >= 2);
    if (transfer != nullptr) {
        EXPECT_EQ(transfer->page, LastPage(canvas));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportSteps, ::testing::ValuesIn(kReportCases),
                         [](const ::testing::TestParamInfo<ReportCase>& c) { return std::string(c.param.name); });

// The outcome line stays on the page of the last step row, whatever the page height.
TEST(ReportSteps, OutcomeLineOnThePageOfTheLastRow) {
    Problem p = ReportProblem();
    p.stepCount = 100;
    for (int height = 1200; height <= 1400; height += 7) {
        RecordingCanvas canvas(Metrics(height));
        PrintReport(canvas, p);
        const RecordedText* outcome = FindText(canvas, "No analysis of the current input.");
        const std::vector<TableRow> rows = RowsAt(canvas, kLeftMargin + 2 * 10);
        ASSERT_NE(outcome, nullptr);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(outcome->page, rows.back().page) << height;
        EXPECT_LE(outcome->y + kLx, height) << height;
    }
}

// Checks every page-break rule of the two tables on a report of 10 layers and
// 100 steps, for pages of several heights.
class ReportPageBreaks : public ::testing::TestWithParam<int> {};

TEST_P(ReportPageBreaks, NoRowLostOrRepeatedAndBreaksOnlyWhenNeeded) {
    const int pageHeight = GetParam();
    const int bottom = pageHeight - kLt;
    Problem p = ReportProblem();
    p.layerCount = 10;
    p.stepCount = 100;
    for (int j = 0; j <= 100; ++j) {
        p.stepForce[j] = 10.0 * j;
        p.stepDisplacement[j] = 0.001 * j;
    }
    p.resultsValid = false;

    RecordingCanvas general(Metrics(pageHeight));
    const int afterGeneral = PrintGeneralData(ReportRun{general, p, kLeftMargin}, 0);

    RecordingCanvas canvas(Metrics(pageHeight));
    PrintReport(canvas, p);

    // Input data start on page 1 unless the general data leave too little room.
    const RecordedText* input = FindText(canvas, "Input Data");
    ASSERT_NE(input, nullptr);
    if (afterGeneral > pageHeight - 11 * kLt) {
        EXPECT_EQ(input->page, 2);
        EXPECT_EQ(input->y, 5 * kLt);
    } else {
        EXPECT_EQ(input->page, 1);
        EXPECT_EQ(input->y, afterGeneral);
    }

    // Each table: rows numbered first..last once each, in order; a row stays on
    // the page while it fits and moves to the next page, below the header and
    // the table's repeated head and unit rows, only when it does not.
    struct Table {
        const char* name;
        int x;
        int first;
        int last;
        int spacing;
        int reserve;       // room a row needs below its y
        const char* head;  // the text that starts its head row
    };
    const Table tables[] = {
        {"layers", kLeftMargin + 2 * 12, 1, 10, kLt, kLt, "Layer"},
        {"steps", kLeftMargin + 2 * 10, 0, 100, kLx, 3 * kLx, "Step"},
    };
    for (const Table& table : tables) {
        SCOPED_TRACE(table.name);
        const std::vector<TableRow> rows = RowsAt(canvas, table.x);
        ASSERT_EQ(static_cast<int>(rows.size()), table.last - table.first + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].number);
            EXPECT_EQ(rows[i].number, table.first + static_cast<int>(i));
            EXPECT_LE(rows[i].y + table.reserve, bottom);
            if (i == 0) continue;
            const int next = rows[i - 1].y + table.spacing;
            if (rows[i].page == rows[i - 1].page) {
                EXPECT_EQ(rows[i].y, next);
            } else {
                EXPECT_EQ(rows[i].page, rows[i - 1].page + 1);
                EXPECT_GT(next + table.reserve, bottom);
                EXPECT_EQ(rows[i].y, 5 * kLt + 2 * table.spacing);
                EXPECT_NE(FindText(canvas, table.head, rows[i].page), nullptr);
            }
        }
    }
    // The step table's title moves to a new page when fewer than 5 title lines
    // remain below it; its head rows stand once on every page it reaches.
    const std::vector<TableRow> layers = RowsAt(canvas, kLeftMargin + 2 * 12);
    const RecordedText* steps = FindText(canvas, "Loading Steps");
    ASSERT_NE(steps, nullptr);
    const int titleY = layers.back().y + 2 * kLt;
    if (steps->page == layers.back().page) {
        EXPECT_EQ(steps->y, titleY);
        EXPECT_LE(titleY + 5 * kLt, bottom);
    } else {
        EXPECT_EQ(steps->page, layers.back().page + 1);
        EXPECT_GT(titleY + 5 * kLt, bottom);
        EXPECT_EQ(steps->y, 5 * kLt);
    }
    // (on the title's page, also where its first row has no room left there).
    const std::vector<TableRow> stepRows = RowsAt(canvas, kLeftMargin + 2 * 10);
    EXPECT_EQ(CountText(canvas, "Step"), stepRows.back().page - steps->page + 1);
    EXPECT_EQ(CountText(canvas, "Layer"), layers.back().page - FindText(canvas, "Properties of Layers")->page + 1);
    // Every page has its header, and only page 1 the maker line.
    for (int page = 1; page <= LastPage(canvas); ++page) {
        EXPECT_NE(FindText(canvas, "Page " + std::to_string(page), page), nullptr) << page;
    }
    EXPECT_EQ(CountText(canvas, kReportMakerLine), 1);
    EXPECT_EQ(CountText(canvas, "Response of Pile Top"), 0);
}

// 500 and 640: the input data and the layer table break; 733 and 734: either
// side of the input data's own limit (the general data end at 448 = 734 - 11 Lt);
// 2800: the 100 steps break once. At exactly their limits, and so still on
// page 1: 890, layer 10 (y 838 + Lt = 890 - 2 Lt); 1046, the title of the steps
// (y 890 + 5 Lt = 1046 - Lt); 2828, step 88 (y 2742 + 3 Lx = 2828 - Lt).
INSTANTIATE_TEST_SUITE_P(PageHeights, ReportPageBreaks,
                         ::testing::Values(500, 640, 733, 734, 890, 900, 1046, 1400, 2800, 2828));

// ------------------------------------------------------------ response graph

TEST(ReportResponse, OnlyWithValidResults) {
    Problem p = ReportProblem();
    p.stepDisplacement[10] = 0.02;
    for (const bool valid : {false, true}) {
        SCOPED_TRACE(valid);
        p.resultsValid = valid;
        RecordingCanvas canvas(Metrics());
        PrintReport(canvas, p);
        EXPECT_EQ(LastPage(canvas), valid ? 2 : 1);
        EXPECT_EQ(CountText(canvas, "Response of Pile Top"), valid ? 1 : 0);
        EXPECT_EQ(canvas.Lines().empty(), !valid);
        if (valid) {
            const RecordedText* title = FindText(canvas, "Response of Pile Top");
            EXPECT_EQ(title->page, 2);
            EXPECT_EQ(title->y, 5 * kLt);
            EXPECT_NE(FindText(canvas, "Page 2", 2), nullptr);
        }
    }
}

// The response page of a problem with the given extremes, drawn alone.
struct Graph {
    RecordingCanvas canvas{Metrics()};
    int mx = 0;
    int my = 0;
    int titleY = 0;
    std::vector<RecordedLine> curve, majorH, minorH, majorV, minorV;
};

void DrawGraph(Graph& g, const Problem& p) {
    const int y = PrintPileTopResponse(ReportRun{g.canvas, p, kLeftMargin}, 100);
    EXPECT_EQ(y, 5 * kLt + 2 * kLx);  // two text lines below the title of a later page
    g.titleY = y;
    ASSERT_FALSE(g.canvas.Lines().empty());
    // The first line is the force axis, drawn upward through the origin.
    const RecordedLine& axis = g.canvas.Lines().front();
    g.mx = axis.x0;
    // The displacement axis is the longest horizontal line; it crosses the
    // force axis at its middle.
    const RecordedLine* uAxis = nullptr;
    for (const RecordedLine& l : g.canvas.Lines()) {
        if (l.y0 == l.y1 && (uAxis == nullptr || std::abs(l.x1 - l.x0) > std::abs(uAxis->x1 - uAxis->x0))) uAxis = &l;
    }
    ASSERT_NE(uAxis, nullptr);
    g.my = uAxis->y0;
    EXPECT_NEAR(g.my, (axis.y0 + axis.y1) / 2.0, 1.0);
    EXPECT_LT(std::min(uAxis->x0, uAxis->x1), g.mx);
    EXPECT_GT(std::max(uAxis->x0, uAxis->x1), g.mx);
    for (const RecordedLine& l : g.canvas.Lines()) {
        if (l.width == 4) {
            g.curve.push_back(l);
        } else if (l.y0 == l.y1 && l.y0 != g.my) {
            (l.width == 2 ? g.majorH : g.minorH).push_back(l);
        } else if (l.x0 == l.x1 && l.x0 != g.mx) {
            (l.width == 2 ? g.majorV : g.minorV).push_back(l);
        }
    }
}

Problem ResponseProblem(double fmax, double umax) {
    Problem p = ReportProblem();
    p.stepCount = 4;
    const double forces[] = {0.0, 0.5 * fmax, fmax, -0.25 * fmax, 0.0};
    const double displacements[] = {0.0, 0.3 * umax, umax, -0.2 * umax, 0.1 * umax};
    for (int j = 0; j <= 4; ++j) {
        p.stepForce[j] = forces[j];
        p.stepDisplacement[j] = displacements[j];
    }
    p.resultsValid = true;
    return p;
}

struct GraphCase {
    double fmax;
    double umax;
    int kF;
    int kU;
    const char* forceLabel;
    const char* negativeForceLabel;
    const char* displacementLabel;
    const char* negativeDisplacementLabel;
    bool forceTenths;         // the minor lines of the forces stand 1 mm apart or more
    bool displacementTenths;  // and those of the displacements
};

void PrintTo(const GraphCase& c, std::ostream* os) { *os << "Fmax " << c.fmax << ", umax " << c.umax; }

class ReportGraph : public ::testing::TestWithParam<GraphCase> {};

TEST_P(ReportGraph, GridLinesAndLabels) {
    const GraphCase c = GetParam();
    Graph g;
    DrawGraph(g, ResponseProblem(c.fmax, c.umax));

    EXPECT_EQ(g.mx, 2000 / 2);
    // Two major lines per k and nine minor lines between each pair, on each
    // side; minor lines only where they stand 1 mm apart or more.
    EXPECT_EQ(static_cast<int>(g.majorH.size()), 2 * c.kF);
    EXPECT_EQ(static_cast<int>(g.minorH.size()), c.forceTenths ? 2 * 9 * c.kF : 0);
    EXPECT_EQ(static_cast<int>(g.majorV.size()), 2 * c.kU);
    EXPECT_EQ(static_cast<int>(g.minorV.size()), c.displacementTenths ? 2 * 9 * c.kU : 0);
    EXPECT_EQ(g.curve.size(), 5u);

    // The grid spans a quarter of the graph's height and width on each side.
    const int w = 2000 - kLeftMargin;
    const int h = 2800 - 2 * g.titleY;
    int lowest = g.my, highest = g.my, leftmost = g.mx, rightmost = g.mx;
    for (const RecordedLine& l : g.majorH) {
        lowest = std::max(lowest, l.y0);
        highest = std::min(highest, l.y0);
        EXPECT_NEAR(l.x0, g.mx - w / 4.0, 1.0);
        EXPECT_NEAR(l.x1, g.mx + w / 4.0, 1.0);
    }
    for (const RecordedLine& l : g.majorV) {
        leftmost = std::min(leftmost, l.x0);
        rightmost = std::max(rightmost, l.x0);
        EXPECT_NEAR(l.y0, g.my - h / 4.0, 1.0);
        EXPECT_NEAR(l.y1, g.my + h / 4.0, 1.0);
    }
    EXPECT_NEAR(highest, g.my - h / 4.0, 1.0);
    EXPECT_NEAR(lowest, g.my + h / 4.0, 1.0);
    EXPECT_NEAR(leftmost, g.mx - w / 4.0, 1.0);
    EXPECT_NEAR(rightmost, g.mx + w / 4.0, 1.0);

    // The curve starts at the origin; negative values lie below and left of it.
    EXPECT_EQ(g.curve[0].x0, g.mx);
    EXPECT_EQ(g.curve[0].y0, g.my);
    EXPECT_LT(g.curve[2].y1, g.my);  // step 2: fmax, umax
    EXPECT_GT(g.curve[2].x1, g.mx);
    EXPECT_GT(g.curve[3].y1, g.my);  // step 3: negative force and displacement
    EXPECT_LT(g.curve[3].x1, g.mx);

    const char* labels[] = {
        c.forceLabel, c.negativeForceLabel, c.displacementLabel, c.negativeDisplacementLabel, "F (kN)", "u (m)"};
    for (const char* label : labels) {
        const RecordedText* t = FindText(g.canvas, label);
        ASSERT_NE(t, nullptr) << label;
        EXPECT_EQ(t->font, ReportFont::Text) << label;
        EXPECT_EQ(t->background, kReportWhite) << label;
    }
    EXPECT_EQ(CountText(g.canvas, "0"), 2);
    // The force label stands half a line above its grid line.
    EXPECT_NEAR(FindText(g.canvas, c.forceLabel)->y, highest - kLx / 2, 1.0);
    EXPECT_NEAR(FindText(g.canvas, c.displacementLabel)->x, rightmost - 10, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportGraph,
                         ::testing::Values(GraphCase{2000, 0.0435, 2, 5, "2000", "-2000", "0.05", "-0.05", true, true},
                                           GraphCase{35, 0.0435, 35, 5, "35", "-35", "0.05", "-0.05", false, true},
                                           GraphCase{3000, 0.5, 3, 5, "3000", "-3000", "0.5", "-0.5", true, true},
                                           GraphCase{150, 12, 2, 12, "200", "-200", "12", "-12", true, false}));

TEST(ReportGraph, ExtremeOnOuterGridLineWhenMaximumIsAMultipleOfItsUnit) {
    Graph g;
    DrawGraph(g, ResponseProblem(3000, 0.05));
    int highest = g.my;
    int rightmost = g.mx;
    for (const RecordedLine& l : g.majorH) highest = std::min(highest, l.y0);
    for (const RecordedLine& l : g.majorV) rightmost = std::max(rightmost, l.x0);
    EXPECT_NEAR(g.curve[2].y1, highest, 1.0);
    EXPECT_NEAR(g.curve[2].x1, rightmost, 1.0);
}

// Results without a usable scale: the page keeps its title, axes and names.
struct DegenerateCase {
    const char* name;
    double force;
    double displacement;
};

void PrintTo(const DegenerateCase& c, std::ostream* os) { *os << c.name; }

class ReportDegenerateGraph : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(ReportDegenerateGraph, AxesAndNamesOnly) {
    const DegenerateCase c = GetParam();
    Problem p = ReportProblem();
    for (int j = 0; j <= p.stepCount; ++j) {
        p.stepForce[j] = c.force;
        p.stepDisplacement[j] = c.displacement;
    }
    p.resultsValid = true;
    RecordingCanvas canvas(Metrics());
    PrintReport(canvas, p);
    ASSERT_EQ(LastPage(canvas), 2);
    EXPECT_NE(FindText(canvas, "Response of Pile Top", 2), nullptr);
    EXPECT_NE(FindText(canvas, "F (kN)", 2), nullptr);
    EXPECT_NE(FindText(canvas, "u (m)", 2), nullptr);
    // Two axes with two arrow strokes each, and nothing more.
    ASSERT_EQ(canvas.Lines().size(), 6u);
    for (const RecordedLine& l : canvas.Lines()) {
        EXPECT_EQ(l.width, 2);
        EXPECT_EQ(l.page, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportDegenerateGraph,
    ::testing::Values(DegenerateCase{"all_zero", 0.0, 0.0}, DegenerateCase{"forces_zero", 0.0, 0.01},
                      DegenerateCase{"displacements_zero", 500.0, 0.0},
                      DegenerateCase{"subnormal_displacement", 500.0, 1e-310},
                      DegenerateCase{"infinite_displacement", 500.0, HUGE_VAL},
                      DegenerateCase{"nan_everywhere", 500.0, std::numeric_limits<double>::quiet_NaN()}),
    [](const ::testing::TestParamInfo<DegenerateCase>& c) { return std::string(c.param.name); });

TEST(ReportGraph, StepWithoutNumberLeavesTheCurveAndTheGrid) {
    Problem p = ResponseProblem(2000, 0.0435);
    p.stepDisplacement[1] = std::numeric_limits<double>::quiet_NaN();
    Graph g;
    DrawGraph(g, p);
    EXPECT_EQ(g.curve.size(), 4u);  // the step without a number is passed over
    EXPECT_EQ(g.majorH.size(), 4u);
    EXPECT_EQ(g.majorV.size(), 10u);
}

}  // namespace
}  // namespace kst

namespace kst {
namespace {

// ---------------------------------------------------------------- identification line and date

struct IdentificationCase {
    const char* name;
    const char* problemName;
    int pageWidth;
    double points;        // size the name is printed in
    const char* printed;  // the name as printed
};

void PrintTo(const IdentificationCase& c, std::ostream* os) { *os << c.name; }

class ReportIdentification : public ::testing::TestWithParam<IdentificationCase> {};

// "Test Installation, " is 17 characters of 12 pixels; the name starts at
// leftMargin + 204 + 24. The date, 10 characters of textFont, stands at
// PageWidth - 100 and the name must end 20 pixels before it.
TEST_P(ReportIdentification, NameShrinksThenIsCut) {
    const IdentificationCase& c = GetParam();
    RecordingMetrics metrics = Metrics();
    metrics.pageWidth = c.pageWidth;
    RecordingCanvas canvas(metrics);
    Problem p = ReportProblem();
    SetText(p.problemName, c.problemName);
    const int leftMargin = c.pageWidth / 20;
    const ReportRun run{canvas, p, leftMargin, nullptr, "2026-12-24"};
    PrintPageHeader(run, 0);
    PrintPageHeader(run, 500);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const RecordedText* identification = FindText(canvas, "Test Installation, ", page);
        ASSERT_NE(identification, nullptr);
        EXPECT_EQ(identification->points, kTitleFontPoints);
        const RecordedText* date = FindText(canvas, "2026-12-24", page);
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->x, c.pageWidth - 100);
        EXPECT_EQ(date->y, identification->y);
        EXPECT_EQ(date->font, ReportFont::Text);
        EXPECT_EQ(date->background, kReportWhite);
        if (*c.printed == '\0') continue;  // the identification and its comma only
        const RecordedText* name = FindText(canvas, c.printed, page);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->x, leftMargin + 17 * 12 + 24);
        EXPECT_EQ(name->y, identification->y);
        EXPECT_EQ(name->font, ReportFont::Title);
        EXPECT_DOUBLE_EQ(name->points, c.points);
        EXPECT_GE(name->points, kSmallestFontPoints);
        const int width =
            static_cast<int>(static_cast<double>(std::string(c.printed).size()) * 12 * c.points / kTitleFontPoints);
        EXPECT_LE(name->x + width, date->x - 20);
    }
}

// Room for the name: PageWidth - 120 - leftMargin - 228 pixels; a character
// of titleFont is 12 pixels wide at 10 pt, 7.2 at 6 pt.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportIdentification,
    ::testing::Values(IdentificationCase{"short", "Quay wall", 2000, 10.0, "Quay wall"},
                      // 860 wide: room 469, the 39 characters need 468.
                      IdentificationCase{"fits_exactly", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 860, 10.0,
                                         "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
                      // 693 wide: room 311; 30 characters need 324 at 9 pt, 306 at 8.5 pt.
                      IdentificationCase{"shrinks", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 693, 8.5,
                                         "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
                      // 672 wide: room 291; 39 characters need 304 at 6.5 pt, 280 at 6 pt.
                      IdentificationCase{"smallest_size", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 672, 6.0,
                                         "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
                      // 600 wide: room 222, 30 characters at 6 pt.
                      IdentificationCase{"cut", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 600, 6.0,
                                         "WWWWWWWWWWWWWWWWWWWWWWWWWWW..."},
                      IdentificationCase{"empty", "", 2000, 10.0, ""}),
    [](const ::testing::TestParamInfo<IdentificationCase>& c) { return std::string(c.param.name); });

// The date moves nothing the header already places.
TEST(ReportIdentification, DateMovesNoOtherText) {
    Problem p = ReportProblem();
    RecordingCanvas without(Metrics());
    PrintReport(without, p);
    RecordingCanvas with(Metrics());
    PrintReport(with, p, nullptr, "2026-12-24");
    std::vector<RecordedText> dated;
    for (const RecordedText& t : with.Texts())
        if (t.text != "2026-12-24") dated.push_back(t);
    ASSERT_EQ(dated.size(), without.Texts().size());
    for (std::size_t i = 0; i < dated.size(); ++i) {
        EXPECT_EQ(dated[i].text, without.Texts()[i].text);
        EXPECT_EQ(dated[i].x, without.Texts()[i].x) << dated[i].text;
        EXPECT_EQ(dated[i].y, without.Texts()[i].y) << dated[i].text;
    }
    EXPECT_EQ(CountText(with, "2026-12-24"), LastPage(with));
}

// ---------------------------------------------------------------- grid density on paper

// The printable area of A4 at 300 dpi with 10 mm margins, and the text metrics
// of the report's fonts there.
RecordingMetrics A4Metrics() {
    RecordingMetrics m;
    m.pageWidth = 2244;
    m.pageHeight = 3272;
    m.titleCharWidth = 30;
    m.titleHeight = 48;
    m.textCharWidth = 22;
    m.textHeight = 38;
    m.dotsPerInch = 300;
    return m;
}

struct DensityCase {
    bool forces;  // the maximum is a force (kN), else a displacement (m)
    double max;
};

void PrintTo(const DensityCase& c, std::ostream* os) { *os << (c.forces ? "Fmax " : "umax ") << c.max; }

class ReportGridDensity : public ::testing::TestWithParam<DensityCase> {};

// Smallest distance between any two of `positions`, or a large number.
int SmallestGap(std::vector<int> positions) {
    std::sort(positions.begin(), positions.end());
    int gap = 1 << 30;
    for (std::size_t i = 1; i < positions.size(); ++i) gap = std::min(gap, positions[i] - positions[i - 1]);
    return gap;
}

TEST_P(ReportGridDensity, DrawnLinesAtLeastOneMillimetreApart) {
    const DensityCase c = GetParam();
    const Problem p = c.forces ? ResponseProblem(c.max, 0.0435) : ResponseProblem(2000, c.max);
    RecordingCanvas canvas(A4Metrics());
    const int y = PrintPileTopResponse(ReportRun{canvas, p, 2244 / 20}, 100);
    const int mx = canvas.Lines().front().x0;
    const int h = 3272 - 2 * y;
    const int my = (y + h / 8 + h - h / 8) / 2;
    std::vector<int> vertical{mx}, horizontal{my};  // the axes count as lines too
    int curve = 0;
    for (const RecordedLine& l : canvas.Lines()) {
        if (l.width == 4) ++curve;
        if (l.width == 4 || (l.x0 == mx && l.x1 == mx) || (l.y0 == my && l.y1 == my)) continue;
        if (l.x0 == l.x1 && std::abs(l.y1 - l.y0) > 100) vertical.push_back(l.x0);
        if (l.y0 == l.y1 && std::abs(l.x1 - l.x0) > 100) horizontal.push_back(l.y0);
    }
    const double millimetre = 300 / 25.4;
    EXPECT_GE(SmallestGap(vertical), millimetre);
    EXPECT_GE(SmallestGap(horizontal), millimetre);
    EXPECT_EQ(curve, 5);
    // The scale stays as the maximum gives it: its labels.
    const ResponseScale scale = ComputeResponseScale(c.max);
    EXPECT_NE(FindText(canvas, FormatGeneral(scale.nice)), nullptr);
    EXPECT_NE(FindText(canvas, FormatGeneral(-scale.nice)), nullptr);
    // The curve is drawn before the grid, which may only be sparse over it:
    // no more than a quarter of the graph's width in either direction is line.
    int inkV = 0, inkH = 0;
    for (const RecordedLine& l : canvas.Lines()) {
        if (l.width == 4 || l.order < 6) continue;
        if (l.x0 == l.x1) inkV += l.width;
        if (l.y0 == l.y1) inkH += l.width;
    }
    const double spanU = (2244 - 2244 / 20) / 2.0;
    const double spanF = h / 2.0;
    EXPECT_LT(inkV, 0.25 * spanU);
    EXPECT_LT(inkH, 0.25 * spanF);
}

INSTANTIATE_TEST_SUITE_P(Maxima, ReportGridDensity,
                         ::testing::Values(DensityCase{true, 0.5}, DensityCase{true, 9.9}, DensityCase{true, 10},
                                           DensityCase{true, 35}, DensityCase{true, 99.5}, DensityCase{true, 100},
                                           DensityCase{true, 2000}, DensityCase{false, 0.0435},
                                           DensityCase{false, 12}));

TEST(ReportGridDensity, FamilyRule) {
    struct Case {
        double spacing;
        int dpi;
        bool drawn;
    };
    // 1 mm is 11.81 pixels at 300 dpi and 23.62 at 600; a line may lose a pixel.
    const Case cases[] = {{12.0, 300, false}, {12.81, 300, false}, {12.82, 300, true}, {30.0, 300, true},
                          {24.0, 600, false}, {24.7, 600, true},   {4.78, 96, true},   {4.7, 96, false}};
    for (const Case& c : cases) EXPECT_EQ(GridFamilyDrawn(c.spacing, c.dpi), c.drawn) << c.spacing << " " << c.dpi;
}

// Over ten decades of largest forces and displacements, on A4 in portrait and
// in landscape: each half-axis keeps at least four grid lines, and no two
// lines (the axis among them) stand closer than 1 mm. The table of what was
// drawn is printed with KST99_PRINT_GRID_TABLE=1.
TEST(ReportGridDensity, EveryAxisKeepsAFamilyOverTenDecades) {
    const double maxima[] = {1.2e-4, 3.5e-3, 0.051, 0.51, 5.1, 10, 35, 51, 60, 73, 99.5, 100, 2000, 35000, 6.1e5};
    const bool table = std::getenv("KST99_PRINT_GRID_TABLE") != nullptr;
    for (const bool landscape : {false, true}) {
        RecordingMetrics m = A4Metrics();
        if (landscape) std::swap(m.pageWidth, m.pageHeight);
        for (const bool forces : {true, false}) {
            for (const double max : maxima) {
                SCOPED_TRACE(std::string(landscape ? "landscape " : "portrait ") + (forces ? "Fmax " : "umax ") +
                             FormatGeneral(max));
                const Problem p = forces ? ResponseProblem(max, 0.0435) : ResponseProblem(2000, max);
                RecordingCanvas canvas(m);
                const int y = PrintPileTopResponse(ReportRun{canvas, p, m.pageWidth / 20}, 100);
                const int mx = canvas.Lines().front().x0;
                const int h = m.pageHeight - 2 * y;
                const int my = (y + h / 8 + h - h / 8) / 2;
                std::vector<int> across{mx}, up{my};
                // The first six lines are the axes with their arrow heads.
                for (std::size_t i = 6; i < canvas.Lines().size(); ++i) {
                    const RecordedLine& l = canvas.Lines()[i];
                    if (l.width == 4) continue;
                    if (l.x0 == l.x1) across.push_back(l.x0);
                    if (l.y0 == l.y1) up.push_back(l.y0);
                }
                const std::vector<int>& lines = forces ? up : across;
                const int origin = forces ? my : mx;
                const auto above = std::count_if(lines.begin(), lines.end(), [&](int v) { return v < origin; });
                const auto below = std::count_if(lines.begin(), lines.end(), [&](int v) { return v > origin; });
                const int gap = SmallestGap(lines);
                EXPECT_GE(above, 4);
                EXPECT_GE(below, 4);
                EXPECT_GE(gap, 300 / 25.4);
                EXPECT_GE(SmallestGap(forces ? across : up), 300 / 25.4);
                if (table)
                    std::printf("%-9s %s %-8s lines per half-axis %3d/%3d, closest %5.2f mm\n",
                                landscape ? "landscape" : "portrait", forces ? "Fmax" : "umax",
                                FormatGeneral(max).c_str(), static_cast<int>(above), static_cast<int>(below),
                                gap * 25.4 / 300);
            }
        }
    }
}

}  // namespace
}  // namespace kst

namespace kst {
namespace {

// ---------------------------------------------------------------- whole reports against golden dumps

// One drawn item per line, in drawing order: texts with their page, corner,
// font, size and background, lines with their page, ends, pen width and colour.
// Bytes outside printable ASCII are written as \xHH; the maker line, which
// carries the program's version, as {maker line}.
std::string DumpCanvas(const RecordingCanvas& canvas) {
    const auto quoted = [](const std::string& text) {
        if (text == kReportMakerLine) return std::string("{maker line}");
        std::string q = "\"";
        for (const char ch : text) {
            const auto byte = static_cast<unsigned char>(ch);
            if (byte < 0x20 || byte >= 0x7F || ch == '"' || ch == '\\') {
                const char* hex = "0123456789ABCDEF";
                q += "\\x";
                q += hex[byte >> 4];
                q += hex[byte & 15];
            } else {
                q += ch;
            }
        }
        return q + "\"";
    };
    const auto colour = [](std::uint32_t c) {
        if (c == kNoRecordedBrush) return std::string("none");
        std::ostringstream s;
        s << std::hex << std::setw(6) << std::setfill('0') << c;
        return s.str();
    };
    std::vector<std::pair<int, std::string>> items;
    for (const RecordedText& t : canvas.Texts()) {
        std::ostringstream s;
        s << "p" << t.page << " text " << t.x << "," << t.y << " " << (t.font == ReportFont::Title ? "title" : "text")
          << " " << t.points << "pt on " << colour(t.background) << " " << quoted(t.text);
        items.emplace_back(t.order, s.str());
    }
    for (const RecordedLine& l : canvas.Lines()) {
        std::ostringstream s;
        s << "p" << l.page << " line " << l.x0 << "," << l.y0 << " " << l.x1 << "," << l.y1 << " pen " << l.width << " "
          << colour(l.colour);
        items.emplace_back(l.order, s.str());
    }
    std::sort(items.begin(), items.end());
    std::string dump;
    for (const auto& item : items) dump += item.second + "\n";
    return dump;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Compares `actual` with the golden file and reports the first line that
// differs. With KST99_UPDATE_GOLDEN=1 in the environment it rewrites the file
// instead (the target update_report_golden does that); a normal run never does.
void ExpectMatchesGolden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(KST99_GOLDEN_DIR) + "/report-" + name + ".expected.txt";
    const char* update = std::getenv("KST99_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << actual;
        ASSERT_TRUE(file.good()) << "cannot write " << path;
        return;
    }
    const std::string expected = ReadWholeFile(path);
    ASSERT_FALSE(expected.empty()) << "no golden file " << path
                                   << " (record it with: cmake --build build --target update_report_golden)";
    if (expected == actual) return;
    std::istringstream e(expected), a(actual);
    std::string el, al;
    for (int line = 1;; ++line) {
        const bool more = static_cast<bool>(std::getline(e, el));
        const bool moreActual = static_cast<bool>(std::getline(a, al));
        if (!more && !moreActual) break;
        if (more != moreActual || el != al) {
            FAIL() << path << ": first difference at line " << line << "\n  expected: " << (more ? el : "(end)")
                   << "\n  actual:   " << (moreActual ? al : "(end)");
            return;
        }
    }
    FAIL() << path << ": differs";
}

struct GoldenCase {
    const char* name;
    RecordingMetrics (*metrics)();
    // Brings a new problem (identification "Test Installation") and the summary
    // to the state to report.
    void (*prepare)(Problem& p, AnalysisSummary& summary);
    const char* date;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

RecordingMetrics CoarseMetrics() { return Metrics(); }
RecordingMetrics ShortPageMetrics() { return Metrics(900); }
RecordingMetrics NarrowMetrics() {
    RecordingMetrics m = Metrics();
    m.pageWidth = 693;
    return m;
}
RecordingMetrics NarrowerMetrics() {
    RecordingMetrics m = Metrics();
    m.pageWidth = 600;
    return m;
}

void SetExtremes(Problem& p, double fmax, double umax) { p = ResponseProblem(fmax, umax); }

const GoldenCase kGoldenCases[] = {
    {"new-problem", CoarseMetrics, [](Problem&, AnalysisSummary&) {}, nullptr},
    {"general-data", CoarseMetrics,
     [](Problem& p, AnalysisSummary&) {
         SetText(p.fileName, "pile.kst");
         SetText(p.problemName, "Quay wall");
         p.layerCount = 4;
         p.stepCount = 12;
         p.elementCount = 777;
         p.axialStiffness = 2000000.0;
         p.circumference = 3.0;
         p.pointResistance = 1234.5678;
         p.pointQuake = 0.0205;
     },
     nullptr},
    {"completed", CoarseMetrics,
     [](Problem& p, AnalysisSummary& s) {
         SetText(p.problemName, "Quay wall");
         Analyse(p, s);
     },
     "2026-12-24"},
    {"abandoned", CoarseMetrics,
     [](Problem& p, AnalysisSummary& s) {
         p.stepForce[10] = 2600.0;
         Analyse(p, s);
     },
     "2026-12-24"},
    {"not-converged", CoarseMetrics,
     [](Problem& p, AnalysisSummary& s) {
         MakeCyclingPile(p);
         Analyse(p, s);
     },
     nullptr},
    {"hundred-steps-ten-layers", ShortPageMetrics,
     [](Problem& p, AnalysisSummary&) {
         p.layerCount = 10;
         p.stepCount = 100;
         for (int j = 0; j <= 100; ++j) {
             p.stepForce[j] = 10.0 * j;
             p.stepDisplacement[j] = 0.001 * j;
         }
         p.resultStepCount = 101;
         p.resultsValid = true;
     },
     "2026-12-24"},
    {"name-shrinks", NarrowMetrics,
     [](Problem& p, AnalysisSummary&) { SetText(p.problemName, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"); }, "2026-12-24"},
    {"name-cut", NarrowerMetrics,
     [](Problem& p, AnalysisSummary&) { SetText(p.problemName, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"); },
     "2026-12-24"},
    {"graph-default-loading", CoarseMetrics, [](Problem& p, AnalysisSummary&) { SetExtremes(p, 2000, 0.0435); },
     nullptr},
    {"graph-fmax-35-a4", A4Metrics, [](Problem& p, AnalysisSummary&) { SetExtremes(p, 35, 0.0435); }, nullptr},
    {"graph-fmax-99.5-a4", A4Metrics, [](Problem& p, AnalysisSummary&) { SetExtremes(p, 99.5, 0.0435); }, nullptr},
    {"graph-umax-12", CoarseMetrics, [](Problem& p, AnalysisSummary&) { SetExtremes(p, 150, 12); }, nullptr},
    {"load-transfer-default-a4", A4Metrics, [](Problem& p, AnalysisSummary& s) { Analyse(p, s); }, "2026-12-24"},
    {"graph-fmax-60-a4", A4Metrics, [](Problem& p, AnalysisSummary&) { SetExtremes(p, 60, 0.0435); }, nullptr},
    {"graph-all-zero", CoarseMetrics,
     [](Problem& p, AnalysisSummary&) {
         for (int j = 0; j <= p.stepCount; ++j) p.stepForce[j] = 0.0;
         p.resultStepCount = p.stepCount + 1;
         p.resultsValid = true;
     },
     nullptr},
};

class ReportGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ReportGolden, DrawingAsRecorded) {
    const GoldenCase& c = GetParam();
    Problem p;
    const std::string_view date = c.date == nullptr ? std::string_view() : std::string_view(c.date);
    ExpectMatchesGolden(c.name, DumpCanvas(PrintPrepared(p, c.prepare, c.metrics(), date)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportGolden, ::testing::ValuesIn(kGoldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& c) {
                             std::string name = c.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
}  // namespace kst

namespace kst {
namespace {

// ---------------------------------------------------------------- load transfer

std::string Trimmed(const std::string& s) { return s.substr(std::min(s.find_first_not_of(' '), s.size())); }

// The default problem loads to 2000 kN at step 10 and back to 0 at step 20:
// the page shows N(z) of both steps, N(0) at the top force, and the table the
// capacities and the shares of the largest force as the engine gives them.
TEST(ReportLoadTransfer, LargestAndLastStepWithTheirTable) {
    Problem p = ReportProblem();
    AnalysisSummary summary{};
    Analyse(p, summary);
    ASSERT_TRUE(p.resultsValid);
    const LoadTransfer& t = keeper.Kept();
    EXPECT_EQ(t.largest.step, 10);
    EXPECT_EQ(t.last.step, 20);
    EXPECT_DOUBLE_EQ(t.largest.axialForce[0], 2000.0);
    EXPECT_DOUBLE_EQ(t.largest.topDisplacement, p.stepDisplacement[10]);
    EXPECT_DOUBLE_EQ(t.last.topDisplacement, p.stepDisplacement[20]);
    EXPECT_NEAR(t.largest.shaftForce + t.largest.pointForce, 2000.0, 1e-6);

    RecordingCanvas canvas(A4Metrics());
    PrintReport(canvas, p, &summary, {}, &t);
    const int page = LastPage(canvas);
    ASSERT_NE(FindText(canvas, "Load Transfer", page), nullptr);
    for (const char* name : {"N (kN)", "z (m)", "step 10: largest top force", "step 20: last step"})
        EXPECT_NE(FindText(canvas, name, page), nullptr) << name;
    const PileCapacity capacity = EvaluateCapacity(p);
    const auto value = [&](const char* label) {
        const RecordedText* l = FindText(canvas, label, page);
        if (l == nullptr) return std::string("(no row)");
        for (const RecordedText& v : canvas.Texts())
            if (v.page == page && v.y == l->y && v.x > l->x && v.text.rfind(": ", 0) == 0) return v.text;
        return std::string("(no value)");
    };
    EXPECT_EQ(value("Compression capacity (kN)"),
              ": " + Trimmed(FormatFixed(capacity.shaftDown + capacity.point, 12, 3)));
    EXPECT_EQ(value("Tension capacity (kN)"), ": " + Trimmed(FormatFixed(capacity.tension, 12, 3)));
    EXPECT_EQ(value("Largest top force (kN)"), ": 2000.000 (step 10)");
    EXPECT_EQ(value("  its displacement (m)"), ": " + Trimmed(FormatFixed(p.stepDisplacement[10], 12, 6)));
    EXPECT_EQ(value("Displacement at the last step (m)"),
              ": " + Trimmed(FormatFixed(p.stepDisplacement[20], 12, 6)) + " (step 20)");
    EXPECT_EQ(value("  carried by the point (kN)").rfind(": " + Trimmed(FormatFixed(t.largest.pointForce, 12, 3)), 0),
              0u);
    // Two curves, one node after another, each segment a short step down: the
    // largest heavy, the last lighter.
    int heavy = 0, light = 0;
    for (const RecordedLine& l : canvas.Lines()) {
        if (l.page != page || l.y1 - l.y0 <= 0 || l.y1 - l.y0 > 20) continue;
        if (l.width == 4) ++heavy;
        if (l.width == 2) ++light;
    }
    EXPECT_GE(heavy, p.elementCount);
    EXPECT_GE(light, p.elementCount);
}

// The forces kept belong to one analysis of one mesh.
TEST(ReportLoadTransfer, NoPageForAnotherElementCountOrStaleSteps) {
    Problem p = ReportProblem();
    AnalysisSummary summary{};
    Analyse(p, summary);
    Problem other = p;
    other.elementCount = 10;  // the same steps, another mesh: not these forces
    EXPECT_FALSE(LoadTransferMatches(other, keeper.Kept()));
    other = p;
    other.resultsValid = false;
    other.resultStepCount = 5;  // a run abandoned at step 5 kept step 20: not it
    EXPECT_FALSE(LoadTransferMatches(other, keeper.Kept()));
    EXPECT_TRUE(LoadTransferMatches(p, keeper.Kept()));
}

}  // namespace
}  // namespace kst
