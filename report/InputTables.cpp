// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The input data of the report: the table of soil layers and the table of
// loading steps with the outcome of the analysis below it.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ReportDrawing.h"
#include "ReportSections.h"
#include "model/NumberText.h"

namespace kst {
namespace {

// Selects titleFont and returns the limit of every page-break test of the
// tables: one title line above the bottom of the page.
int TableLimit(ReportCanvas& canvas) {
    canvas.SelectFont(ReportFont::Title);
    return canvas.PageHeight() - LineHeight(canvas);
}

// One text of a table row and the x of its column.
struct RowText {
    int column;
    std::string text;
};

// Prints the texts of a table row, left to right, each at its column. A value
// wider than its field (a force of 1e12 kN) would run under the opaque
// background of the text to its right and lose its last digits. So when a text
// would start under the end of the one on its left, it is printed without its
// leading blanks, where its digits would stand, but at least one blank beyond
// the end of that text. Rows whose values fit stand exactly at their columns.
void PrintTableRow(ReportCanvas& canvas, int y, std::initializer_list<RowText> texts) {
    const int blank = canvas.TextWidth(" ");
    bool first = true;
    int end = 0;
    for (const RowText& t : texts) {
        const std::string_view text = t.text;
        const std::size_t digits = std::min(text.find_first_not_of(' '), text.size());
        const std::string_view leading = text.substr(0, digits);
        int x = t.column;
        std::string_view printed = text;
        if (!first && x < end + (leading.empty() ? blank : 0)) {
            printed = text.substr(digits);
            x = std::max(x + canvas.TextWidth(leading), end + blank);
        }
        canvas.TextOut(x, y, printed);
        end = x + canvas.TextWidth(printed);
        first = false;
    }
}

}  // namespace

std::string AnalysisOutcomeLine(const Problem& problem, const AnalysisSummary* summary) {
    if (!problem.resultsValid && problem.resultStepCount <= 0) return "No analysis of the current input.";
    // Steps that ended at the iteration limit, among those that hold results.
    int notConverged = 0;
    if (summary != nullptr) {
        for (int j = 1; j <= problem.stepCount; ++j)
            if (StepHoldsResult(problem, j) && StepNotConverged(*summary, j)) ++notConverged;
    }
    std::string line;
    if (problem.resultsValid) {
        line = "Analysis completed";
    } else {
        line = "Analysis abandoned at step " + FormatInteger(problem.resultStepCount, 0);
        // The only way a run is abandoned: a step without equilibrium.
        if (summary != nullptr && summary->outcome == AnalysisOutcome::Abandoned)
            line += Labelled(": ", FirstSentence(kNoEquilibriumMessage));
    }
    if (notConverged == 0) return line + ".";
    if (!problem.resultsValid) line += ".";
    line += problem.resultsValid ? "; " : " ";
    line += FormatInteger(notConverged, 0) + (notConverged == 1 ? " step" : " steps") + " did not converge (marked).";
    return line;
}

std::string FirstSentence(std::string_view message) {
    constexpr std::string_view kErrorPrefix = "Error : ";
    if (message.substr(0, kErrorPrefix.size()) == kErrorPrefix) message.remove_prefix(kErrorPrefix.size());
    return std::string(message.substr(0, std::min(message.find_first_of(".\n"), message.size())));
}

int PrintInputData(const ReportRun& run, int y) {
    ReportCanvas& canvas = run.canvas;
    const int bottom = TableLimit(canvas);
    const int lt = LineHeight(canvas);
    if (y > bottom - 10 * lt) y = PrintPageHeader(run, y);

    canvas.SelectFont(ReportFont::Title);
    canvas.TextOut(run.leftMargin, y, "Input Data");
    y += 2 * lt;
    y = PrintLayerTable(run, y);
    return PrintStepTable(run, y);
}

int PrintLayerTable(const ReportRun& run, int y) {
    ReportCanvas& canvas = run.canvas;
    const Problem& p = run.problem;
    const int bottom = TableLimit(canvas);
    const int lt = LineHeight(canvas);
    canvas.TextOut(run.leftMargin, y, "Properties of Layers");
    y += 2 * lt;

    // Columns measured in titleFont, texts printed in textFont, rows spaced by
    // the title line height.
    const int c0 = run.leftMargin + canvas.TextWidth("99");
    const int w = canvas.TextWidth("12345.123");
    const int c1 = c0 + w;
    const int c2 = c1 + w;
    const int c3 = c2 + w;
    const int c4 = c3 + w;
    const int c5 = c4 + w;
    const int s = canvas.TextWidth("99");

    canvas.SelectFont(ReportFont::Text);
    // The head and unit rows; returns the y of the unit row.
    const auto heads = [&](int at) {
        canvas.TextOut(c0, at, "Layer");
        canvas.TextOut(c1 + s, at, "  h");
        canvas.TextOut(c2 + s, at, "  c");
        canvas.TextOut(c3 + s, at, "  w");
        canvas.TextOut(c4 + s, at, "  f");
        canvas.TextOut(c5 + s, at, "  q");
        at += lt;
        canvas.TextOut(c1 + s, at, "  m");
        canvas.TextOut(c2 + s, at, "kN/m\xB2");
        canvas.TextOut(c3 + s, at, "kN/m\xB3");
        canvas.TextOut(c4 + s, at, "  -");
        canvas.TextOut(c5 + s, at, "  m");
        return at;
    };
    y = heads(y);
    for (int i = 0; i < p.layerCount; ++i) {
        y += lt;
        if (y + lt > bottom) y = heads(PrintPageHeader(run, y)) + lt;
        PrintTableRow(canvas, y,
                      {{c0, FormatInteger(i + 1, 4)},
                       {c1, FormatFixed(p.layerThickness[i], 9, 3)},
                       {c2, FormatFixed(p.layerShearStrength[i], 9, 3)},
                       {c3, FormatFixed(p.layerUnitWeight[i], 9, 3)},
                       {c4, FormatFixed(p.layerStressRatio[i], 9, 3)},
                       {c5, FormatFixed(p.layerQuake[i], 9, 3)}});
    }
    return y + 2 * lt;
}

int PrintStepTable(const ReportRun& run, int y) {
    ReportCanvas& canvas = run.canvas;
    const Problem& p = run.problem;
    const int bottom = TableLimit(canvas);
    const int lt = LineHeight(canvas);
    if (y + 5 * lt > bottom) y = PrintPageHeader(run, y);
    canvas.SelectFont(ReportFont::Title);
    canvas.TextOut(run.leftMargin, y, "Loading Steps");
    y += 2 * lt;

    // Columns measured and texts printed in textFont, rows spaced by the text
    // line height.
    canvas.SelectFont(ReportFont::Text);
    const int d0 = run.leftMargin + canvas.TextWidth("99");
    const int w = canvas.TextWidth("12345678.123");
    const int d1 = d0 + w;
    const int d2 = d1 + w;
    const int s = canvas.TextWidth("99999");
    const int lx = LineHeight(canvas);
    // The head and unit rows; returns the y of the unit row.
    const auto heads = [&](int at) {
        canvas.TextOut(d0, at, "Step");
        canvas.TextOut(d1 + s, at, "F");
        canvas.TextOut(d2 + s, at, "w");
        at += lx;
        canvas.TextOut(d1 + s, at, "kN");
        canvas.TextOut(d2 + s, at, "m");
        return at;
    };
    y = heads(y);
    // The mark of a step that did not converge stands right of its displacement.
    const int d3 = d2 + w + canvas.TextWidth("  ");
    for (int j = 0; j <= p.stepCount; ++j) {
        y += lx;
        if (y + 3 * lx > bottom) y = heads(PrintPageHeader(run, y)) + lx;
        const std::string step = FormatInteger(j, 4);
        const std::string force = FormatFixed(p.stepForce[j], 12, 3);
        if (!StepHoldsResult(p, j)) {
            // Not a result of the input as it stands: no number at all.
            PrintTableRow(canvas, y, {{d0, step}, {d1, force}});
            continue;
        }
        const std::string displacement = Labelled(" ", FormatFixed(p.stepDisplacement[j], 12, 6));
        if (run.summary != nullptr && StepNotConverged(*run.summary, j)) {
            PrintTableRow(canvas, y, {{d0, step}, {d1, force}, {d2, displacement}, {d3, kNotConvergedMark}});
        } else {
            PrintTableRow(canvas, y, {{d0, step}, {d1, force}, {d2, displacement}});
        }
    }
    // The row test above leaves room for this line on the page of the last row.
    y += lx;
    canvas.TextOut(run.leftMargin, y, AnalysisOutcomeLine(p, run.summary));
    return y + 2 * lx;
}

}  // namespace kst
