// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The verification manual: every case is analysed through RunAnalysis on a
// Problem record and set against its closed form. The result is the manual's
// text, the list of cases that miss their tolerance, and the data of the
// figures, which a separate program draws.

#include <string>
#include <utility>
#include <vector>

namespace kst::verify {

struct Series {
    std::string name;
    std::vector<std::pair<double, double>> points;  // (x, y) in the figure's units
    enum class Style { Line, Squares, Circles, Triangles, Crosses, Dashed } style = Style::Line;
    int colour = 0;  // index into the figure painter's palette
};

struct Figure {
    std::string file;  // name inside docs/verification/
    std::string title;
    std::string xLabel;
    std::string yLabel;
    bool yDown = false;  // depth plots: y grows downward
    bool logLog = false;
    std::vector<Series> series;
    bool logY = false;  // a logarithmic y axis only
};

// A file written beside the manual: a figure's data or a case's data file.
struct ManualFile {
    std::string path;  // relative to the manual's folder, e.g. "verification/cases/case01.kst"
    std::string text;
};

struct Verification {
    std::string markdown;               // docs/verification.md
    std::vector<std::string> failures;  // one line per quantity beyond its tolerance
    std::vector<Figure> figures;
    std::vector<ManualFile> files;  // every figure's data and every case's data file
};

// The data of a figure as text (one block per series, one "x,y" line per
// point), written beside the figure and checked with the manual. Its hash is
// stored in the figure's PNG so that a stale picture is found.
std::string FigureData(const Figure& figure);
std::string FigureDataHash(const Figure& figure);

// Runs every case. Deterministic: the same build gives the same text.
Verification RunVerification();

}  // namespace kst::verify
