// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The two result plots of the Calculate command: the displacement profile of
// the pile after a loading step, and the response of the pile top after the
// last step. Both are drawn into the top-left 300 x 300 pixels of an image,
// which the window then shows at the placement computed by PlacePlot.
//
// Pixels: x to the right, y downward; every computed coordinate is truncated
// toward zero. Background aqua (0, 255, 255), outline, axes and labels black,
// curves red (255, 0, 0); 1-pixel lines and text without antialiasing; labels
// are placed by their top-left corner. Nothing is drawn outside the square.
//
// Drawing text needs a QGuiApplication (for the fonts); the functions draw
// nothing when the image is smaller than the square or cannot be painted on.

#include <QImage>

#include "analysis/AnalysisWork.h"
#include "model/Problem.h"

namespace kst {

inline constexpr int kPlotSize = 300;

// Pixel size of the labels, in kSansFamily.
inline constexpr int kPlotFontPixelSize = 11;

// Where the plots and the analysis messages stand.
struct PlotPlacement {
    int plotLeft;  // window client coordinates of the plot's top-left corner
    int plotTop;
    int messageLeft;  // screen position of a message box's top-left corner
    int messageTop;
};

// plotLeft = 0.55 x the window's outer width and plotTop = 0.2 x its outer
// height, both truncated; messageLeft = plotLeft - 40; messageTop =
// panelGeneralTop + 210.
PlotPlacement PlacePlot(int windowOuterWidth, int windowOuterHeight, int panelGeneralTop);

// Draws the displacement profile of `step` from work.nodeDepth and
// work.nodeDisplacement (nodes 0..elementCount) into the square: the depth axis
// down the middle, the displacement axis along the top margin, the label
// "Step <step>" and the red profile. The displacement scale puts
// L * Fmax / axialStiffness + pointQuake (L the pile length, Fmax the largest
// |stepForce| of steps 0..stepCount) 120 pixels from the axis, the same for
// every step of a run; the depth scale puts the pile point 240 pixels below the
// top margin. Without a usable scale (pile length or that reference
// displacement not positive and finite, elementCount outside 1..1000, a
// displacement that is not a number) only the frame, the axes and the labels
// are drawn. A displacement beyond the plot runs to the square's edge.
void DrawDisplacementProfile(QImage& image, const Problem& problem, const AnalysisWork& work, int step);

// Draws the pile-top response, stepForce against stepDisplacement of steps
// 0..stepCount, as one red polyline from the centre of the square through every
// step; the largest |force| and the largest |displacement| lie 120 pixels from
// the centre. When either of them is zero or not finite, or a value is not a
// number, only the frame, the axes and the labels are drawn.
void DrawPileTopResponse(QImage& image, const Problem& problem);

}  // namespace kst
