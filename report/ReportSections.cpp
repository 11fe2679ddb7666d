#include "ReportSections.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ReportTexts.h"
#include "model/NumberText.h"

namespace kst {
namespace {

// Line height of the selected font: the cell height of "W".
int LineHeight(const ReportCanvas& canvas) { return canvas.TextHeight("W"); }

// A computed coordinate, truncated toward zero. The callers keep their values
// within the page; the clamp only keeps the conversion defined.
int Truncate(double v) {
    if (!(v > -1e9)) return -1000000000;
    if (v > 1e9) return 1000000000;
    return static_cast<int>(v);
}

void Line(ReportCanvas& canvas, int x0, int y0, int x1, int y1) {
    canvas.MoveTo(x0, y0);
    canvas.LineTo(x1, y1);
}

std::string Labelled(std::string_view prefix, const std::string& value) {
    std::string text(prefix);
    text += value;
    return text;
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

// Where the grid lines of one direction stand: vertical lines at x = origin
// -/+ i * spacing from `from` to `to` in y, or horizontal ones at y = origin
// -/+ i * spacing from `from` to `to` in x.
struct GridSpan {
    bool vertical;
    int origin;
    int from;
    int to;
};

// One family of grid lines, `scale` device pixels per unit of the axis: the
// units (pen 2) at i * unit for i = 1..count, or the tenths (pen 1) at
// i * unit * 0.1 for i = 1..count except every tenth i, which the units take.
// Each i gives the pair on both sides of the origin, the nearer side first.
// Draws nothing when the lines would stand closer than 1 mm.
void DrawGridLines(ReportCanvas& canvas, const GridSpan& span, double scale, double unit, int count, bool tenths) {
    const double spacing = tenths ? scale * unit * 0.1 : scale * unit;
    if (!GridFamilyDrawn(spacing, canvas.DotsPerInch())) return;
    canvas.SetPen(kReportBlack, tenths ? 1 : 2);
    for (int i = 1; i <= count; ++i) {
        if (tenths && i % 10 == 0) continue;
        const double offset = tenths ? i * scale * unit * 0.1 : i * scale * unit;
        const int before = Truncate(span.origin - offset);
        const int after = Truncate(span.origin + offset);
        if (span.vertical) {
            Line(canvas, before, span.from, before, span.to);
            Line(canvas, after, span.from, after, span.to);
        } else {
            Line(canvas, span.from, before, span.to, before);
            Line(canvas, span.from, after, span.to, after);
        }
    }
}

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

std::string AnalysisOutcomeLine(const Problem& problem) {
    if (problem.resultsValid) return "Analysis completed.";
    if (problem.resultStepCount > 0)
        return "Analysis abandoned at step " + FormatInteger(problem.resultStepCount, 0) + ".";
    return "No analysis of the current input.";
}

void PrintReport(ReportCanvas& canvas, const Problem& problem, const AnalysisSummary* summary, std::string_view date) {
    const ReportRun run{canvas, problem, canvas.PageWidth() / 20, summary, date};
    int y = PrintGeneralData(run, 0);
    y = PrintInputData(run, y);
    if (problem.resultsValid) PrintPileTopResponse(run, y);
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
    std::string identificationLine(identification);
    identificationLine += ", ";
    canvas.TextOut(run.leftMargin, y, identificationLine);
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
        {"Licensed User", Labelled(": ", std::string(FieldText(p.userIdentification)))},
        {"File Name", Labelled(": ", std::string(FieldText(p.fileName)))},
        {"Problem Name", Labelled(": ", std::string(FieldText(p.problemName)))},
        {"Number of Layers", Labelled(": ", FormatInteger(p.layerCount, 0))},
        {"Number of Steps", Labelled(": ", FormatInteger(p.stepCount, 0))},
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

int PrintInputData(const ReportRun& run, int y) {
    ReportCanvas& canvas = run.canvas;
    const Problem& p = run.problem;
    const int lm = run.leftMargin;

    canvas.SelectFont(ReportFont::Title);
    const int lt = LineHeight(canvas);
    const int bottom = canvas.PageHeight() - lt;  // every page-break test of the tables
    if (y > bottom - 10 * lt) y = PrintPageHeader(run, y);

    canvas.SelectFont(ReportFont::Title);
    canvas.TextOut(lm, y, "Input Data");
    y += 2 * lt;
    canvas.TextOut(lm, y, "Properties of Layers");
    y += 2 * lt;

    // Layer table: columns measured in titleFont, texts printed in textFont,
    // rows spaced by the title line height.
    const int c0 = lm + canvas.TextWidth("99");
    const int w = canvas.TextWidth("12345.123");
    const int c1 = c0 + w;
    const int c2 = c1 + w;
    const int c3 = c2 + w;
    const int c4 = c3 + w;
    const int c5 = c4 + w;
    const int s = canvas.TextWidth("99");

    canvas.SelectFont(ReportFont::Text);
    canvas.TextOut(c0, y, "Layer");
    canvas.TextOut(c1 + s, y, "  h");
    canvas.TextOut(c2 + s, y, "  c");
    canvas.TextOut(c3 + s, y, "  w");
    canvas.TextOut(c4 + s, y, "  f");
    canvas.TextOut(c5 + s, y, "  q");
    y += lt;
    canvas.TextOut(c1 + s, y, "  m");
    canvas.TextOut(c2 + s, y, "kN/m\xB2");
    canvas.TextOut(c3 + s, y, "kN/m\xB3");
    canvas.TextOut(c4 + s, y, "  -");
    canvas.TextOut(c5 + s, y, "  m");
    for (int i = 0; i < p.layerCount; ++i) {
        y += lt;
        if (y + lt > bottom) y = PrintPageHeader(run, y);
        PrintTableRow(canvas, y,
                      {{c0, FormatInteger(i + 1, 4)},
                       {c1, FormatFixed(p.layerThickness[i], 9, 3)},
                       {c2, FormatFixed(p.layerShearStrength[i], 9, 3)},
                       {c3, FormatFixed(p.layerUnitWeight[i], 9, 3)},
                       {c4, FormatFixed(p.layerStressRatio[i], 9, 3)},
                       {c5, FormatFixed(p.layerQuake[i], 9, 3)}});
    }

    y += 2 * lt;
    if (y + 5 * lt > bottom) y = PrintPageHeader(run, y);
    canvas.SelectFont(ReportFont::Title);
    canvas.TextOut(lm, y, "Loading Steps");
    y += 2 * lt;

    // Step table: columns measured and texts printed in textFont, rows spaced
    // by the text line height.
    canvas.SelectFont(ReportFont::Text);
    const int d0 = lm + canvas.TextWidth("99");
    const int w2 = canvas.TextWidth("12345678.123");
    const int d1 = d0 + w2;
    const int d2 = d1 + w2;
    const int s2 = canvas.TextWidth("99999");
    const int lx = LineHeight(canvas);
    canvas.TextOut(d0, y, "Step");
    canvas.TextOut(d1 + s2, y, "F");
    canvas.TextOut(d2 + s2, y, "w");
    y += lx;
    canvas.TextOut(d1 + s2, y, "kN");
    canvas.TextOut(d2 + s2, y, "m");
    // The mark of a step that did not converge stands right of its displacement.
    const int d3 = d2 + w2 + canvas.TextWidth("  ");
    for (int j = 0; j <= p.stepCount; ++j) {
        y += lx;
        if (y + 3 * lx > bottom) y = PrintPageHeader(run, y);
        const std::string step = FormatInteger(j, 4);
        const std::string force = FormatFixed(p.stepForce[j], 12, 3);
        if (!StepHoldsResult(p, j)) {
            // Not a result of the input as it stands: no number at all.
            PrintTableRow(canvas, y, {{d0, step}, {d1, force}});
        } else if (run.summary != nullptr && StepNotConverged(*run.summary, j)) {
            PrintTableRow(canvas, y,
                          {{d0, step},
                           {d1, force},
                           {d2, Labelled(" ", FormatFixed(p.stepDisplacement[j], 12, 6))},
                           {d3, kNotConvergedMark}});
        } else {
            PrintTableRow(canvas, y,
                          {{d0, step}, {d1, force}, {d2, Labelled(" ", FormatFixed(p.stepDisplacement[j], 12, 6))}});
        }
    }
    // The row test above leaves room for this line on the page of the last row.
    y += lx;
    canvas.TextOut(lm, y, AnalysisOutcomeLine(p));
    y += 2 * lx;
    return y;
}

double LargestMagnitude(const double* values, int last) {
    double largest = 0.0;
    for (int j = 0; j <= last; ++j) {
        const double magnitude = std::fabs(values[j]);
        if (magnitude > largest) largest = magnitude;
    }
    return largest;
}

bool GridFamilyDrawn(double spacing, int dotsPerInch) {
    // Each line's position is truncated to a pixel, which may bring two lines
    // up to one pixel closer than their spacing.
    const double millimetre = dotsPerInch / 25.4;
    return spacing - 1.0 >= millimetre;
}

ResponseScale ComputeResponseScale(double max) {
    const ResponseScale undefined{false, 0.0, 0, 0.0};
    if (!std::isfinite(max) || max < DBL_MIN) return undefined;
    const int e = static_cast<int>(std::floor(std::log10(max)));
    double unit = 1.0;
    if (e > 1) {
        for (int i = 0; i < e; ++i) unit *= 10.0;
    } else if (e < 0) {
        for (int i = 0; i < -e; ++i) unit *= 0.1;
    }
    if (!(unit > 0.0) || !std::isfinite(unit)) return undefined;
    int k = 1;
    while (k * unit < max) {
        if (k == kMaxScaleSteps) return undefined;
        ++k;
    }
    const double nice = k * unit;
    if (!std::isfinite(nice)) return undefined;
    return ResponseScale{true, unit, k, nice};
}

int PrintPileTopResponse(const ReportRun& run, int y) {
    ReportCanvas& canvas = run.canvas;
    const Problem& p = run.problem;
    const int lm = run.leftMargin;

    y = PrintPageHeader(run, y);
    const int lx = LineHeight(canvas);
    canvas.SelectFont(ReportFont::Title);
    canvas.TextOut(lm, y, "Response of Pile Top");
    y += 2 * lx;
    canvas.SelectFont(ReportFont::Text);

    const int w = canvas.PageWidth() - lm;
    const int h = canvas.PageHeight() - 2 * y;
    const int cw = canvas.TextWidth("w");
    const int ch = canvas.TextHeight("w");

    // The frame's bottom and right are counted from the printable area's
    // origin, so the graph's origin (mx, my) lies at the middle of the page
    // across and a little above the middle of what is left below the title.
    const int top = y + h / 8;
    const int bottom = h - h / 8;
    const int my = (top + bottom) / 2;
    const int left = lm + w / 8;
    const int right = w - w / 8;
    const int mx = (left + right) / 2;

    // Axes with arrow heads, and their names.
    canvas.SetPen(kReportBlack, 2);
    Line(canvas, mx, bottom, mx, top);
    Line(canvas, mx - cw / 4, top + ch, mx, top);
    Line(canvas, mx + cw / 4, top + ch, mx, top);
    Line(canvas, left, my, right, my);
    Line(canvas, right - cw, my - ch / 4, right, my);
    Line(canvas, right - cw, my + ch / 4, right, my);
    canvas.TextOut(mx + cw, top, "F (kN)");
    canvas.TextOut(right + cw, my - ch / 2, "u (m)");

    const ResponseScale su = ComputeResponseScale(LargestMagnitude(p.stepDisplacement, p.stepCount));
    const ResponseScale sf = ComputeResponseScale(LargestMagnitude(p.stepForce, p.stepCount));
    // Without a scale on both axes (all forces or all displacements zero) the
    // page keeps its axes and names only.
    if (!su.defined || !sf.defined) return y;
    const double sx = w / (4 * su.nice);
    const double sy = h / (4 * sf.nice);
    if (!std::isfinite(sx) || !std::isfinite(sy) || !(sx > 0.0) || !(sy > 0.0)) return y;

    // The response curve from the origin through every step.
    canvas.SetPen(kReportBlack, 4);
    canvas.MoveTo(mx, my);
    for (int j = 0; j <= p.stepCount; ++j) {
        const double u = p.stepDisplacement[j];
        const double f = p.stepForce[j];
        if (!std::isfinite(u) || !std::isfinite(f)) continue;
        canvas.LineTo(Truncate(mx + sx * u), Truncate(my - sy * f));
    }

    // Grid over the curve: vertical lines, then horizontal ones, each major
    // set (pen 2) before its minor lines at tenths (pen 1). A set whose lines
    // would stand closer than 1 mm is left out, so the curve stays visible.
    const double spanF = sf.k * sy * sf.unit;
    const double spanU = su.k * sx * su.unit;
    const int gridTop = Truncate(my - spanF);
    const int gridBottom = Truncate(my + spanF);
    const int gridLeft = Truncate(mx - spanU);
    const int gridRight = Truncate(mx + spanU);
    const GridSpan vertical{true, mx, gridTop, gridBottom};
    const GridSpan horizontal{false, my, gridLeft, gridRight};
    DrawGridLines(canvas, vertical, sx, su.unit, su.k, false);
    DrawGridLines(canvas, vertical, sx, su.unit, 10 * su.k, true);
    DrawGridLines(canvas, horizontal, sy, sf.unit, sf.k, false);
    DrawGridLines(canvas, horizontal, sy, sf.unit, 10 * sf.k, true);

    // Scale labels; each one's white background covers the lines beneath it.
    canvas.SetPen(kReportBlack, 2);
    canvas.TextOut(Truncate(mx + spanU - cw), my + ch / 2, FormatGeneral(su.nice));
    canvas.TextOut(Truncate(mx - spanU - cw), my + ch / 2, FormatGeneral(-su.nice));
    canvas.TextOut(mx - cw / 2, my + ch / 2, "0");
    canvas.TextOut(mx + cw / 2, Truncate(my - spanF - ch / 2), FormatGeneral(sf.nice));
    canvas.TextOut(mx + cw / 2, Truncate(my + spanF - ch / 2), FormatGeneral(-sf.nice));
    canvas.TextOut(mx + cw / 2, my - ch / 2, "0");
    return y;
}

}  // namespace kst
