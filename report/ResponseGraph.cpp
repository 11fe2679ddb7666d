// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The response page of the report: the force at the pile top against its
// displacement, on a grid at multiples of a power of ten.
#include <cmath>

#include "ReportDrawing.h"
#include "ReportSections.h"
#include "model/NumberText.h"
#include "model/ResponseScale.h"

namespace kst {
namespace {

// The frame of the graph in device pixels, and the size of "w" in textFont,
// which sizes the arrow heads and offsets the labels.
struct GraphFrame {
    int top;
    int bottom;
    int left;
    int right;
    int mx;  // the origin of the graph
    int my;
    int cw;
    int ch;
};

// The frame below the title, whose y is `y`. Its bottom and right are counted
// from the printable area's origin, so the graph's origin (mx, my) lies at the
// middle of the page across and a little above the middle of what is left
// below the title.
GraphFrame FrameBelow(const ReportCanvas& canvas, int leftMargin, int y) {
    const int w = canvas.PageWidth() - leftMargin;
    const int h = canvas.PageHeight() - 2 * y;
    GraphFrame f{};
    f.top = y + h / 8;
    f.bottom = h - h / 8;
    f.my = (f.top + f.bottom) / 2;
    f.left = leftMargin + w / 8;
    f.right = w - w / 8;
    f.mx = (f.left + f.right) / 2;
    f.cw = canvas.TextWidth("w");
    f.ch = canvas.TextHeight("w");
    return f;
}

// Both axes of the graph, each with its scale in device pixels per unit of the
// axis, and how far the grid reaches from the origin (k units).
struct GraphScales {
    ResponseScale u;  // displacements, across
    ResponseScale f;  // forces, up
    double sx;
    double sy;
    double spanU;
    double spanF;
};

// The force axis upward and the displacement axis to the right through the
// origin, with their arrow heads and names.
void DrawAxes(ReportCanvas& canvas, const GraphFrame& g) {
    canvas.SetPen(kReportBlack, 2);
    Line(canvas, g.mx, g.bottom, g.mx, g.top);
    Line(canvas, g.mx - g.cw / 4, g.top + g.ch, g.mx, g.top);
    Line(canvas, g.mx + g.cw / 4, g.top + g.ch, g.mx, g.top);
    Line(canvas, g.left, g.my, g.right, g.my);
    Line(canvas, g.right - g.cw, g.my - g.ch / 4, g.right, g.my);
    Line(canvas, g.right - g.cw, g.my + g.ch / 4, g.right, g.my);
    canvas.TextOut(g.mx + g.cw, g.top, "F (kN)");
    canvas.TextOut(g.right + g.cw, g.my - g.ch / 2, "u (m)");
}

// The response curve from the origin through every step; a step without a
// number is passed over.
void DrawCurve(ReportCanvas& canvas, const Problem& p, const GraphFrame& g, const GraphScales& s) {
    canvas.SetPen(kReportBlack, 4);
    canvas.MoveTo(g.mx, g.my);
    for (int j = 0; j <= p.stepCount; ++j) {
        const double u = p.stepDisplacement[j];
        const double f = p.stepForce[j];
        if (!std::isfinite(u) || !std::isfinite(f)) continue;
        canvas.LineTo(Truncate(g.mx + s.sx * u), Truncate(g.my - s.sy * f));
    }
}

// The grid over the curve: vertical lines, then horizontal ones, each family
// of units before its tenths.
void DrawGrid(ReportCanvas& canvas, const GraphFrame& g, const GraphScales& s) {
    const GridSpan vertical{true, g.mx, Truncate(g.my - s.spanF), Truncate(g.my + s.spanF)};
    const GridSpan horizontal{false, g.my, Truncate(g.mx - s.spanU), Truncate(g.mx + s.spanU)};
    DrawAxisGrid(canvas, vertical, s.sx, s.u);
    DrawAxisGrid(canvas, horizontal, s.sy, s.f);
}

// The outer grid lines' values and the two zeros, in "%g"; each label's white
// background covers the lines beneath it.
void DrawScaleLabels(ReportCanvas& canvas, const GraphFrame& g, const GraphScales& s) {
    canvas.SetPen(kReportBlack, 2);
    canvas.TextOut(Truncate(g.mx + s.spanU - g.cw), g.my + g.ch / 2, FormatGeneral(s.u.nice));
    canvas.TextOut(Truncate(g.mx - s.spanU - g.cw), g.my + g.ch / 2, FormatGeneral(-s.u.nice));
    canvas.TextOut(g.mx - g.cw / 2, g.my + g.ch / 2, "0");
    canvas.TextOut(g.mx + g.cw / 2, Truncate(g.my - s.spanF - g.ch / 2), FormatGeneral(s.f.nice));
    canvas.TextOut(g.mx + g.cw / 2, Truncate(g.my + s.spanF - g.ch / 2), FormatGeneral(-s.f.nice));
    canvas.TextOut(g.mx + g.cw / 2, g.my - g.ch / 2, "0");
}

}  // namespace

namespace {

// One family of grid lines `spacing` device pixels apart, pen `pen`: the
// pair at origin -/+ i * spacing on both sides, the nearer side first (or the
// one at origin + i * spacing of a one-sided span), for
// i = 1..count except every i that `skip` says is drawn by another family.

template <typename Skip>
void DrawGridFamily(ReportCanvas& canvas, const GridSpan& span, double spacing, int count, int pen, Skip skip) {
    canvas.SetPen(kReportBlack, pen);
    for (int i = 1; i <= count; ++i) {
        if (skip(i)) continue;
        const double offset = i * spacing;
        const int before = Truncate(span.origin - offset);
        const int after = Truncate(span.origin + offset);
        if (span.vertical) {
            if (!span.oneSided) Line(canvas, before, span.from, before, span.to);
            Line(canvas, after, span.from, after, span.to);
        } else {
            if (!span.oneSided) Line(canvas, span.from, before, span.to, before);
            Line(canvas, span.from, after, span.to, after);
        }
    }
}

}  // namespace

void DrawAxisGrid(ReportCanvas& canvas, const GridSpan& span, double scale, const ResponseScale& axis) {
    const int dpi = canvas.DotsPerInch();
    const double unitSpacing = scale * axis.unit;
    const int every = GridLineEvery(unitSpacing, axis.k, dpi);
    const double millimetre = dpi / 25.4;
    DrawGridFamily(canvas, span, unitSpacing, axis.k, 2, [&](int i) {
        if (i == axis.k) return false;
        return i % every != 0 || (axis.k - i) * unitSpacing - 1.0 < millimetre;
    });
    if (every == 1 && GridFamilyDrawn(unitSpacing * 0.1, dpi))
        DrawGridFamily(canvas, span, unitSpacing * 0.1, 10 * axis.k, 1, [](int i) { return i % 10 == 0; });
}

bool GridFamilyDrawn(double spacing, int dotsPerInch) {
    // Each line's position is truncated to a pixel, which may bring two lines
    // up to one pixel closer than their spacing.
    const double millimetre = dotsPerInch / 25.4;
    return spacing - 1.0 >= millimetre;
}

int GridLineEvery(double unitSpacing, int k, int dotsPerInch) {
    // 1, 5, 10, 50, 100, ...: the finest that stands 1 mm apart; the outer
    // line alone when none does.
    bool timesFive = true;
    for (int every = 1; every <= k; every *= timesFive ? 5 : 2, timesFive = !timesFive) {
        if (GridFamilyDrawn(every * unitSpacing, dotsPerInch)) return every;
    }
    return k;
}

int PrintPileTopResponse(const ReportRun& run, int y) {
    ReportCanvas& canvas = run.canvas;
    const Problem& p = run.problem;

    y = PrintPageHeader(run, y);
    const int lx = LineHeight(canvas);
    canvas.SelectFont(ReportFont::Title);
    canvas.TextOut(run.leftMargin, y, "Response of Pile Top");
    y += 2 * lx;
    canvas.SelectFont(ReportFont::Text);

    const GraphFrame frame = FrameBelow(canvas, run.leftMargin, y);
    DrawAxes(canvas, frame);

    // Without a scale on both axes (all forces or all displacements zero) the
    // page keeps its axes and names only.
    GraphScales s{};
    s.u = ComputeResponseScale(LargestMagnitude(p.stepDisplacement, p.stepCount));
    s.f = ComputeResponseScale(LargestMagnitude(p.stepForce, p.stepCount));
    if (!s.u.defined || !s.f.defined) return y;
    // The grid spans niceU on each side of the origin across, a quarter of the
    // graph's width, and niceF up and down, a quarter of its height.
    s.sx = (canvas.PageWidth() - run.leftMargin) / (4 * s.u.nice);
    s.sy = (canvas.PageHeight() - 2 * y) / (4 * s.f.nice);
    if (!std::isfinite(s.sx) || !std::isfinite(s.sy) || !(s.sx > 0.0) || !(s.sy > 0.0)) return y;
    s.spanU = s.u.k * s.sx * s.u.unit;
    s.spanF = s.f.k * s.sy * s.f.unit;

    DrawCurve(canvas, p, frame, s);
    DrawGrid(canvas, frame, s);
    DrawScaleLabels(canvas, frame, s);
    return y;
}

}  // namespace kst
