// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Small drawing helpers that the report's sections share; internal to report/.

#include <string>
#include <string_view>

#include "ReportCanvas.h"
#include "model/ResponseScale.h"

namespace kst {

// Line height of the selected font: the cell height of "W".
inline int LineHeight(const ReportCanvas& canvas) { return canvas.TextHeight("W"); }

// A computed coordinate, truncated toward zero. The callers keep their values
// within the page; the clamp only keeps the conversion defined.
inline int Truncate(double v) {
    if (!(v > -1e9)) return -1000000000;
    if (v > 1e9) return 1000000000;
    return static_cast<int>(v);
}

// A line from (x0, y0) to (x1, y1) in the current pen.
inline void Line(ReportCanvas& canvas, int x0, int y0, int x1, int y1) {
    canvas.MoveTo(x0, y0);
    canvas.LineTo(x1, y1);
}

// `value` behind `prefix`: ": 12", " 0.031496".
inline std::string Labelled(std::string_view prefix, std::string_view value) {
    std::string text(prefix);
    text += value;
    return text;
}

// Where the grid lines of one direction stand: vertical lines at x = origin
// -/+ i * spacing from `from` to `to` in y, or horizontal ones at y = origin
// -/+ i * spacing from `from` to `to` in x; only those at origin + i * spacing
// when `oneSided`.
struct GridSpan {
    bool vertical;
    int origin;
    int from;
    int to;
    bool oneSided = false;
};

// The grid lines of one axis of a graph, `scale` device pixels per unit of the
// axis: the units (pen 2) out to the outer line at k units, and their tenths
// (pen 1) where those stand 1 mm apart on paper. Units closer than 1 mm give
// way to every 5th, 10th, 50th, ... unit (GridLineEvery); the outer line
// stays, and a line of that coarser family closer than 1 mm to it is left out.
void DrawAxisGrid(ReportCanvas& canvas, const GridSpan& span, double scale, const ResponseScale& axis);

}  // namespace kst
