// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The load-transfer page of the report: the axial force down the pile at two
// steps, and what the pile carries.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "ReportDrawing.h"
#include "ReportSections.h"
#include "analysis/PileResults.h"
#include "model/NumberText.h"
#include "model/ResponseScale.h"

namespace kst {
namespace {

// Largest |N| of a curve's nodes, as LargestMagnitude counts it.
double LargestAxialForce(const AxialForceCurve& c) { return LargestMagnitude(c.axialForce, c.nodeCount - 1); }

// The N(z) graph in the box from (left, top) to (right, bottom): the z axis
// down from the pile top at N = 0 in the middle, the N axis across the top.
// Returns false, having drawn the axes and names only, when a scale is missing.
void DrawAxialForceGraph(ReportCanvas& canvas, const LoadTransfer& t, int left, int top, int right, int bottom) {
    const int cw = canvas.TextWidth("w");
    const int ch = canvas.TextHeight("w");
    const int mx = (left + right) / 2;
    const int my = top + 2 * ch;  // room above the axis for its labels
    const int zEnd = bottom - 2 * ch;

    // Axes: N to the right with its arrow head, z downward with its own.
    canvas.SetPen(kReportBlack, 2);
    Line(canvas, left, my, right, my);
    Line(canvas, right - cw, my - ch / 4, right, my);
    Line(canvas, right - cw, my + ch / 4, right, my);
    Line(canvas, mx, my, mx, bottom);
    Line(canvas, mx - cw / 4, bottom - ch, mx, bottom);
    Line(canvas, mx + cw / 4, bottom - ch, mx, bottom);
    canvas.TextOut(right + cw, my - ch / 2, "N (kN)");
    canvas.TextOut(mx + cw, bottom - ch, "z (m)");

    const ResponseScale n = ComputeResponseScale(std::max(LargestAxialForce(t.largest), LargestAxialForce(t.last)));
    const int lastNode = t.last.nodeCount - 1;
    // The pile's length as the nodes sum it may end a rounding above 30 m.
    const ResponseScale z =
        ComputeResponseScale(std::max(t.last.depth[lastNode], t.largest.depth[lastNode]) * (1.0 - 1e-12));
    if (!n.defined || !z.defined) return;
    // The grid spans niceN on each side over three quarters of the half-width,
    // and niceZ down to a little above the arrow head of z.
    const double sn = 0.75 * (right - mx) / n.nice;
    const double sz = (zEnd - my) / z.nice;
    if (!std::isfinite(sn) || !std::isfinite(sz) || !(sn > 0.0) || !(sz > 0.0)) return;
    const double spanN = n.k * sn * n.unit;
    const double spanZ = z.k * sz * z.unit;

    // The curves: the largest top force heavy, the last step lighter.
    const auto curve = [&](const AxialForceCurve& c, int pen) {
        canvas.SetPen(kReportBlack, pen);
        canvas.MoveTo(Truncate(mx + sn * c.axialForce[0]), Truncate(my + sz * c.depth[0]));
        for (int i = 1; i < c.nodeCount; ++i) {
            if (!std::isfinite(c.axialForce[i]) || !std::isfinite(c.depth[i])) continue;
            canvas.LineTo(Truncate(mx + sn * c.axialForce[i]), Truncate(my + sz * c.depth[i]));
        }
    };
    curve(t.largest, 4);
    if (t.last.step != t.largest.step) curve(t.last, 2);

    // The grid over the curves, and the labels on their white backgrounds.
    DrawAxisGrid(canvas, GridSpan{true, mx, my, Truncate(my + spanZ)}, sn, n);
    DrawAxisGrid(canvas, GridSpan{false, my, Truncate(mx - spanN), Truncate(mx + spanN), true}, sz, z);
    canvas.SetPen(kReportBlack, 2);
    canvas.TextOut(Truncate(mx + spanN - cw), my - ch - ch / 2, FormatGeneral(n.nice));
    canvas.TextOut(Truncate(mx - spanN - cw), my - ch - ch / 2, FormatGeneral(-n.nice));
    canvas.TextOut(mx - cw / 2, my - ch - ch / 2, "0");
    canvas.TextOut(mx + cw / 2, Truncate(my + spanZ - ch / 2), FormatGeneral(z.nice));
}

// "2000.000" of "%12.3f" without its leading blanks.
std::string Kilonewtons(double v) {
    const std::string s = FormatFixed(v, 12, 3);
    return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}
std::string Metres(double v) {
    const std::string s = FormatFixed(v, 12, 6);
    return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

// A share of the top force: "1500.000 (75.0 %)", without the percentage for
// a top force of zero.
std::string Share(double part, double whole) {
    std::string text = Kilonewtons(part);
    if (whole != 0.0 && std::isfinite(part / whole)) text += " (" + FormatFixed(100.0 * part / whole, 0, 1) + " %)";
    return text;
}

// `text` broken at blanks into lines no wider than `width` in the selected
// font; a word wider than that stands on a line of its own.
std::vector<std::string> Wrapped(const ReportCanvas& canvas, std::string_view text, int width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && canvas.TextWidth(longer) > width) {
            lines.push_back(line);
            line = std::string(word);
        } else {
            line = std::move(longer);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

int PrintLoadTransfer(const ReportRun& run, const LoadTransfer& t, int y) {
    ReportCanvas& canvas = run.canvas;
    const Problem& p = run.problem;
    y = PrintPageHeader(run, y);
    const int lx = LineHeight(canvas);
    canvas.SelectFont(ReportFont::Title);
    const int lt = LineHeight(canvas);
    canvas.TextOut(run.leftMargin, y, "Load Transfer");
    y += 2 * lx;
    canvas.SelectFont(ReportFont::Text);
    const int bottom = canvas.PageHeight() - lt;

    // The graph in the left half, as tall as the page allows above the legend;
    // the name of the N axis stands right of its arrow, before the table.
    const int graphRight = canvas.PageWidth() / 2 - canvas.TextWidth("w N (kN) 99");
    const int legendY = bottom - 3 * lx;
    DrawAxialForceGraph(canvas, t, run.leftMargin, y, graphRight, legendY - lx);
    canvas.SelectFont(ReportFont::Text);
    const int sample = canvas.TextWidth("99999");
    const auto legend = [&](int at, int pen, const std::string& text) {
        canvas.SetPen(kReportBlack, pen);
        Line(canvas, run.leftMargin, at + lx / 2, run.leftMargin + sample, at + lx / 2);
        canvas.TextOut(run.leftMargin + sample + canvas.TextWidth(" "), at, text);
    };
    const std::string largest = "step " + FormatInteger(t.largest.step, 0) + ": largest top force";
    if (t.last.step == t.largest.step) {
        legend(legendY, 4, largest + ", and the last step");
    } else {
        legend(legendY, 4, largest);
        legend(legendY + lx, 2, "step " + FormatInteger(t.last.step, 0) + ": last step");
    }
    canvas.SetPen(kReportBlack, 1);

    // The table beside the graph.
    const PileCapacity capacity = EvaluateCapacity(p);
    const int x = canvas.PageWidth() / 2 + canvas.TextWidth("99");
    const int xv = x + canvas.TextWidth("Displacement at the last step (m) ");
    struct Row {
        const char* label;
        std::string value;
    };
    const Row rows[] = {
        {"Compression capacity (kN)", Labelled(": ", Kilonewtons(capacity.compression))},
        {"  of the shaft (kN)", Labelled(": ", Kilonewtons(capacity.shaftDown))},
        {"  of the point (kN)", Labelled(": ", Kilonewtons(capacity.point))},
        {"Tension capacity (kN)", Labelled(": ", Kilonewtons(capacity.tension))},
        {"", ""},
        {"Largest top force (kN)",
         Labelled(": ", Kilonewtons(t.largest.topForce) + " (step " + FormatInteger(t.largest.step, 0) + ")")},
        {"  its displacement (m)", Labelled(": ", Metres(t.largest.topDisplacement))},
        {"  carried by the shaft (kN)", Labelled(": ", Share(t.largest.shaftForce, t.largest.topForce))},
        {"  carried by the point (kN)", Labelled(": ", Share(t.largest.pointForce, t.largest.topForce))},
        {"Displacement at the last step (m)",
         Labelled(": ", Metres(t.last.topDisplacement) + " (step " + FormatInteger(t.last.step, 0) + ")")},
    };
    int ty = y;
    for (const Row& row : rows) {
        if (*row.label != '\0') {
            canvas.TextOut(x, ty, row.label);
            canvas.TextOut(xv, ty, row.value);
        }
        ty += lx;
    }

    const std::vector<std::string> advice = MeshAdvice(p);
    if (!advice.empty()) {
        ty += lx;
        canvas.SelectFont(ReportFont::Title);
        canvas.TextOut(x, ty, "Mesh Advice");
        ty += 2 * lx;
        canvas.SelectFont(ReportFont::Text);
        const int width = canvas.PageWidth() - x;
        const int indent = canvas.TextWidth("- ");
        for (const std::string& a : advice) {
            bool first = true;
            for (const std::string& line : Wrapped(canvas, a + ".", width - indent)) {
                if (ty + lx > legendY - lx) {
                    ty = PrintPageHeader(run, ty);
                    canvas.SelectFont(ReportFont::Text);
                }
                if (first) canvas.TextOut(x, ty, "-");
                canvas.TextOut(x + indent, ty, line);
                first = false;
                ty += lx;
            }
        }
    }
    return std::max(ty, legendY + 2 * lx);
}

}  // namespace kst
