// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "ReportSections.h"

#include <string>
#include <string_view>

#include "ReportDrawing.h"
#include "ReportTexts.h"
#include "model/NumberText.h"

namespace kst {
namespace {

// Prints the problem name at (x, y) in titleFont so that it ends by `end`:
// at its own size when it fits, else in the largest smaller size, in steps of
// half a point down to the smallest, that fits; a name that does not fit even
// then is cut and ends in "...". Leaves the font it printed in selected.
void PrintProblemName(ReportCanvas& canvas, int x, int y, int end, std::string_view name) {
    const int room = end - x;
    for (double points = kTitleFontPoints; points >= kSmallestFontPoints; points -= 0.5) {
        canvas.SelectScaledFont(ReportFont::Title, points);
        if (canvas.TextWidth(name) <= room) {
            canvas.TextOut(x, y, name);
            return;
        }
    }
    canvas.SelectScaledFont(ReportFont::Title, kSmallestFontPoints);
    std::string cut(name);
    while (!cut.empty()) {
        cut.pop_back();
        if (canvas.TextWidth(cut + "...") <= room) break;
    }
    if (canvas.TextWidth(cut + "...") <= room) canvas.TextOut(x, y, cut + "...");
}

}  // namespace

void PrintReport(ReportCanvas& canvas, const Problem& problem, const AnalysisSummary* summary, std::string_view date,
                 const LoadTransfer* loadTransfer) {
    const ReportRun run{canvas, problem, canvas.PageWidth() / 20, summary, date, loadTransfer};
    int y = PrintGeneralData(run, 0);
    y = PrintInputData(run, y);
    if (problem.resultsValid) y = PrintPileTopResponse(run, y);
    if (loadTransfer != nullptr && LoadTransferMatches(problem, *loadTransfer))
        PrintLoadTransfer(run, *loadTransfer, y);
}

int PrintPageHeader(const ReportRun& run, int y) {
    ReportCanvas& canvas = run.canvas;
    canvas.SetPen(kReportBlack, 1);
    canvas.SetBrush(kReportWhite);
    canvas.SelectFont(ReportFont::Title);
    const int lt = LineHeight(canvas);
    const bool nextPage = y != 0;
    // The header starts one title line below the top, whatever y was passed.
    y = lt;
    if (nextPage) canvas.NewPage();
    canvas.TextOut(run.leftMargin, lt, kReportTitle);

    // The page number starts at a fixed column near the right edge.
    canvas.SelectFont(ReportFont::Text);
    canvas.TextOut(canvas.PageWidth() - canvas.TextWidth("Page 9999999"), lt,
                   Labelled("Page ", FormatInteger(canvas.PageNumber(), 0)));

    if (canvas.PageNumber() == 1) {
        y = Truncate(y + 1.25 * lt);
        canvas.TextOut(run.leftMargin, y, kReportMakerLine);
        y += lt;
        canvas.TextOut(run.leftMargin, y, kReportNoticeLine);
    }
    y += 2 * lt;

    // The date of printing stands right-aligned at the page width, in textFont
    // like the page number; the problem name must end a gap before it.
    int lineEnd = canvas.PageWidth();
    if (!run.date.empty()) {
        canvas.SelectFont(ReportFont::Text);
        const int dateX = canvas.PageWidth() - canvas.TextWidth(run.date);
        canvas.TextOut(dateX, y, run.date);
        lineEnd = dateX - canvas.TextWidth("99");
    }

    canvas.SelectFont(ReportFont::Title);
    const std::string_view identification = FieldText(run.problem.userIdentification);
    const int d = canvas.TextWidth(identification) + canvas.TextWidth("99");
    canvas.TextOut(run.leftMargin, y, Labelled(identification, ", "));
    PrintProblemName(canvas, run.leftMargin + d, y, lineEnd, FieldText(run.problem.problemName));

    canvas.SelectFont(ReportFont::Text);
    y += 2 * lt;
    return y;
}

int PrintGeneralData(const ReportRun& run, int y) {
    ReportCanvas& canvas = run.canvas;
    const Problem& p = run.problem;
    y = PrintPageHeader(run, y);
    const int lx = LineHeight(canvas);  // textFont is selected after the header

    canvas.SelectFont(ReportFont::Title);
    canvas.TextOut(run.leftMargin, y, "General Data");

    canvas.SelectFont(ReportFont::Text);
    // The value column stands after the widest label, which is measured only.
    const int xv = run.leftMargin + canvas.TextWidth("Number of Soil Polygons ");

    struct Row {
        const char* label;
        std::string value;
    };
    const Row rows[] = {
        {"Licensed User", Labelled(": ", FieldText(p.userIdentification))},
        {"File Name", Labelled(": ", FieldText(p.fileName))},
        {"Problem Name", Labelled(": ", FieldText(p.problemName))},
        {"Number of Layers", Labelled(": ", FormatInteger(p.layerCount, 0))},
        {"Number of Steps", Labelled(": ", FormatInteger(p.stepCount, 0))},
        {"Number of Elements", Labelled(": ", FormatInteger(p.elementCount, 0))},
        {"EA (kN)", Labelled(": ", FormatFixed(p.axialStiffness, 12, 1))},
        {"Circumference (m)", Labelled(": ", FormatFixed(p.circumference, 12, 3))},
        {"Point Resistance (kN)", Labelled(": ", FormatFixed(p.pointResistance, 12, 3))},
        {"Quake (m)", Labelled(": ", FormatFixed(p.pointQuake, 12, 3))},
    };
    y += 2 * lx;
    bool first = true;
    for (const Row& row : rows) {
        if (!first) y += lx;
        first = false;
        canvas.TextOut(run.leftMargin, y, row.label);
        canvas.TextOut(xv, y, row.value);
    }
    y += 2 * lx;
    return y;
}

}  // namespace kst
