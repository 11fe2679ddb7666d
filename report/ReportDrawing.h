// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Small drawing helpers that the report's sections share; internal to report/.

#include <string>
#include <string_view>

#include "ReportCanvas.h"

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

}  // namespace kst
