// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "ResultPlots.h"

#include <QFont>
#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QString>
#include <cmath>
#include <string>

#include "model/Fonts.h"
#include "model/NumberText.h"
#include "model/ResponseScale.h"

namespace kst {
namespace {

const QColor kBackground(0, 255, 255);
const QColor kFrameColour(0, 0, 0);
const QColor kCurveColour(255, 0, 0);

// Largest pixel coordinate handed to the painter. A displacement far beyond the
// plot is held here; the slope of its visible part changes by well under a pixel.
constexpr double kCoordinateLimit = 1e6;

// The largest value lies this many pixels from the axis (0.4 of the plot size).
constexpr double kScaleReach = 0.4 * kPlotSize;

// Profile: margins of 0.1 of the plot size, the depth axis in the middle.
constexpr int kProfileMargin = 30;
constexpr int kProfileBottom = kPlotSize - kProfileMargin;  // 270
constexpr int kProfileRight = kPlotSize - kProfileMargin;   // 270
constexpr int kProfileAxis = kPlotSize / 2;                 // 150
constexpr int kDepthArrowTip = 284;  // 0.95 of the plot size, truncated (0.95 * 300 falls just short of 285)

// Response: margins of 0.05 of the plot size, the origin in the centre.
constexpr int kResponseMargin = 15;
constexpr int kResponseFar = kPlotSize - kResponseMargin;  // 285
constexpr int kResponseCentre = kPlotSize / 2;             // 150

// Arrow heads: strokes from 8 pixels behind the tip, 2 pixels to either side.
constexpr int kArrowLength = 8;
constexpr int kArrowHalfWidth = 2;

// The computed coordinate, held within the safe range and truncated toward zero.
// The caller has made sure that it is a number.
int ToPixel(double coordinate) {
    if (coordinate > kCoordinateLimit) coordinate = kCoordinateLimit;
    if (coordinate < -kCoordinateLimit) coordinate = -kCoordinateLimit;
    return static_cast<int>(coordinate);
}

bool IsPositiveFinite(double x) { return std::isfinite(x) && x > 0.0; }

// The last step that the record's arrays hold, for a stepCount that may come from anywhere.
int LastStep(const Problem& problem) {
    if (problem.stepCount < 0) return -1;
    return problem.stepCount < kMaxStepCount ? problem.stepCount : kMaxStepCount;
}

// Profile vertices: the axis at the top, each node, the axis at the point.
constexpr int kMaxProfileVertices = kMaxNodes + 2;
// Response vertices: the centre, then steps 0..100.
constexpr int kMaxResponseVertices = kMaxStepCount + 2;
constexpr int kMaxCurveVertices = kMaxProfileVertices;

// A painter on the square, which it fills aqua with a black outline on its
// outermost rows and columns; the pen is black and 1 pixel wide, no antialiasing.
class PlotPainter {
public:
    explicit PlotPainter(QImage& image) : painter_(&image) {
        if (!painter_.isActive()) return;
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setRenderHint(QPainter::TextAntialiasing, false);
        painter_.setClipRect(0, 0, kPlotSize, kPlotSize);
        QFont font(QString::fromLatin1(kSansFamily));
        font.setPixelSize(kPlotFontPixelSize);
        font.setStyleStrategy(QFont::NoAntialias);
        painter_.setFont(font);
        ascent_ = QFontMetrics(font).ascent();

        painter_.fillRect(0, 0, kPlotSize, kPlotSize, kBackground);
        UsePen(kFrameColour);
        // Four lines rather than drawRect, whose stroke would reach row and column 300.
        constexpr int last = kPlotSize - 1;
        painter_.drawLine(0, 0, last, 0);
        painter_.drawLine(last, 0, last, last);
        painter_.drawLine(last, last, 0, last);
        painter_.drawLine(0, last, 0, 0);
    }

    bool IsActive() const { return painter_.isActive(); }

    void UsePen(const QColor& colour) {
        QPen pen(colour);
        pen.setWidth(1);
        pen.setCapStyle(Qt::SquareCap);  // both end points of a line are drawn
        painter_.setPen(pen);
    }

    void Line(int x1, int y1, int x2, int y2) { painter_.drawLine(x1, y1, x2, y2); }

    // A label, always black whatever the pen was, with its top-left corner at (x, y).
    void Label(int x, int y, const QString& text) {
        UsePen(kFrameColour);
        painter_.drawText(x, y + ascent_, text);
    }

    // The red curve through `count` vertices, drawn as separate segments: each
    // segment covers both of its end points, in every direction and also when
    // it has no length, which a polyline's rasterisation does not promise.
    void Curve(const QPoint* vertices, int count) {
        UsePen(kCurveColour);
        QLine segments[kMaxCurveVertices];
        int n = 0;
        for (int i = 1; i < count; ++i) segments[n++] = QLine(vertices[i - 1], vertices[i]);
        painter_.drawLines(segments, n);
    }

private:
    QPainter painter_;
    int ascent_ = 0;
};

bool CanHoldPlot(const QImage& image) {
    return !image.isNull() && image.width() >= kPlotSize && image.height() >= kPlotSize;
}

}  // namespace

PlotPlacement PlacePlot(int windowOuterWidth, int windowOuterHeight, int panelGeneralTop) {
    PlotPlacement placement{};
    placement.plotLeft = static_cast<int>(0.55 * windowOuterWidth);
    placement.plotTop = static_cast<int>(0.2 * windowOuterHeight);
    placement.messageLeft = placement.plotLeft - 40;
    placement.messageTop = panelGeneralTop + 210;
    return placement;
}

void DrawDisplacementProfile(QImage& image, const Problem& problem, const AnalysisWork& work, int step) {
    if (!CanHoldPlot(image)) return;
    PlotPainter plot(image);
    if (!plot.IsActive()) return;

    // Depth axis down the middle, with its arrow head at the bottom.
    plot.Line(kProfileAxis, kProfileMargin, kProfileAxis, kDepthArrowTip);
    plot.Line(kProfileAxis - kArrowHalfWidth, kDepthArrowTip - kArrowLength, kProfileAxis, kDepthArrowTip);
    plot.Line(kProfileAxis + kArrowHalfWidth, kDepthArrowTip - kArrowLength, kProfileAxis, kDepthArrowTip);
    plot.Label(kProfileAxis + 5, kProfileBottom + 5, QStringLiteral("z"));
    // Displacement axis along the top margin, pointing right.
    plot.Line(kProfileMargin, kProfileMargin, kProfileRight, kProfileMargin);
    plot.Line(kProfileRight - kArrowLength, kProfileMargin - kArrowHalfWidth, kProfileRight, kProfileMargin);
    plot.Line(kProfileRight - kArrowLength, kProfileMargin + kArrowHalfWidth, kProfileRight, kProfileMargin);
    plot.Label(kProfileRight + 5, kProfileMargin - 5, QStringLiteral("u"));
    plot.Label(kPlotSize / 20, kPlotSize / 20, QString::fromStdString("Step " + FormatInteger(step, 0)));

    const int n = problem.elementCount;
    if (n < 1 || n > kMaxElements) return;
    const double pileLength = work.nodeDepth[n] - work.nodeDepth[0];
    if (!IsPositiveFinite(pileLength)) return;
    // The same scale for every step of a run: the largest force of all steps
    // taken by the pile alone, plus the quake of the point.
    const double referenceDisplacement =
        pileLength * LargestMagnitude(problem.stepForce, LastStep(problem)) / problem.axialStiffness +
        problem.pointQuake;
    if (!IsPositiveFinite(referenceDisplacement)) return;
    const double sx = kScaleReach / referenceDisplacement;
    const double sz = (kProfileBottom - kProfileMargin) / pileLength;
    if (!IsPositiveFinite(sx) || !IsPositiveFinite(sz)) return;

    QPoint vertices[kMaxProfileVertices];
    int count = 0;
    vertices[count++] = QPoint(kProfileAxis, kProfileMargin);
    double y = kProfileMargin;
    for (int i = 0; i <= n; ++i) {
        const double x = kProfileAxis + sx * work.nodeDisplacement[i];
        if (i > 0) y = kProfileMargin + sz * work.nodeDepth[i];
        if (std::isnan(x) || std::isnan(y)) return;
        vertices[count++] = QPoint(ToPixel(x), ToPixel(y));
    }
    vertices[count++] = QPoint(kProfileAxis, ToPixel(y));
    plot.Curve(vertices, count);
}

void DrawPileTopResponse(QImage& image, const Problem& problem) {
    if (!CanHoldPlot(image)) return;
    PlotPainter plot(image);
    if (!plot.IsActive()) return;

    // Force axis upward through the centre.
    plot.Line(kResponseCentre, kResponseFar, kResponseCentre, kResponseMargin);
    plot.Line(kResponseCentre - kArrowHalfWidth, kResponseMargin + kArrowLength, kResponseCentre, kResponseMargin);
    plot.Line(kResponseCentre + kArrowHalfWidth, kResponseMargin + kArrowLength, kResponseCentre, kResponseMargin);
    // Displacement axis to the right through the centre.
    plot.Line(kResponseMargin, kResponseCentre, kResponseFar, kResponseCentre);
    plot.Line(kResponseFar - kArrowLength, kResponseCentre + kArrowHalfWidth, kResponseFar, kResponseCentre);
    plot.Line(kResponseFar - kArrowLength, kResponseCentre - kArrowHalfWidth, kResponseFar, kResponseCentre);
    plot.Label(kResponseCentre + 5, 5, QStringLiteral("F"));
    plot.Label(280, 135, QStringLiteral("u"));

    const double largestForce = LargestMagnitude(problem.stepForce, LastStep(problem));
    const double largestDisplacement = LargestMagnitude(problem.stepDisplacement, LastStep(problem));
    if (!IsPositiveFinite(largestForce) || !IsPositiveFinite(largestDisplacement)) return;
    const double sx = kScaleReach / largestDisplacement;
    const double sy = kScaleReach / largestForce;
    if (!IsPositiveFinite(sx) || !IsPositiveFinite(sy)) return;

    QPoint vertices[kMaxResponseVertices];
    int count = 0;
    vertices[count++] = QPoint(kResponseCentre, kResponseCentre);
    for (int j = 0; j <= LastStep(problem); ++j) {
        const double x = kResponseCentre + sx * problem.stepDisplacement[j];
        const double y = kResponseCentre - sy * problem.stepForce[j];
        if (std::isnan(x) || std::isnan(y)) return;
        vertices[count++] = QPoint(ToPixel(x), ToPixel(y));
    }
    plot.Curve(vertices, count);
}

}  // namespace kst
