// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The two result plots, pixel by pixel, on synthetic piles whose scales come
// out in whole pixels: 10 elements of 1 m (240 px down the pile, 24 px a node)
// and EA and point quake chosen so that the reference displacement is 1 m
// (120 px per metre) whenever a force is present.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/RunAnalysis.h"
#include "ui/ResultPlots.h"

namespace kst {
namespace {

constexpr QRgb kAqua = qRgb(0, 255, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Shared by the whole file, because the spoil functions of ProfileFault take no arguments and
// DrawingObserver draws from these objects too. A test that draws therefore refills them first,
// through SetUpPile or InitNewProblem, or it would see what the test before it left behind.
Problem problem;
AnalysisWork work;

std::string Colour(QRgb c) {
    return "(" + std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c)) + ")";
}

::testing::AssertionResult PixelIs(const QImage& image, int x, int y, QRgb expected) {
    // qRgb builds its colours with alpha 255, so the alpha byte of the pixel is forced to the same
    // value and only red, green and blue decide the comparison.
    const QRgb actual = image.pixel(x, y) | 0xff000000u;
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << Colour(actual) << ", expected "
                                         << Colour(expected);
}

// The default size exceeds the 300 pixel square of the plot in both directions. The white strips
// to the right and below are what lets ExpectOnlyPlotColours notice paint outside the square.
QImage BlankImage(int width = 400, int height = 350) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}

// Saves the image when KST99_SHOTS names a folder, to look at.
void Keep(const QImage& image, const std::string& name) {
    // Without the variable the folder is empty and nothing is written, so an ordinary run leaves
    // no files. The result of the save is not tested: a folder that cannot be written to does not
    // fail the test.
    const QByteArray folder = qgetenv("KST99_SHOTS");
    if (!folder.isEmpty())
        image.copy(0, 0, kPlotSize, kPlotSize)
            .save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QString::fromStdString(name) +
                  QStringLiteral(".png"));
}

int CountColour(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) | 0xff000000u) == colour;
    return count;
}

// Every pixel of the square is aqua, black or red; every pixel beyond it kept its white.
void ExpectOnlyPlotColours(const QImage& image) {
    // The count covers the whole image but only the first five strays are reported with their
    // place, so that a badly wrong picture does not bury the log under up to 140000 messages.
    int strays = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y) | 0xff000000u;
            const bool inside = x < kPlotSize && y < kPlotSize;
            const bool ok = inside ? (c == kAqua || c == kBlack || c == kRed) : c == kWhite;
            if (!ok && strays++ < 5) ADD_FAILURE() << "stray " << Colour(c) << " at (" << x << "," << y << ")";
        }
    }
    EXPECT_EQ(strays, 0);
}

void ExpectOutline(const QImage& image) {
    // 13 divides 299, so the samples start at one corner and end exactly on the opposite one. A
    // different stride could miss the last pixel of each side.
    for (int i = 0; i < kPlotSize; i += 13) {
        EXPECT_TRUE(PixelIs(image, i, 0, kBlack));
        EXPECT_TRUE(PixelIs(image, i, 299, kBlack));
        EXPECT_TRUE(PixelIs(image, 0, i, kBlack));
        EXPECT_TRUE(PixelIs(image, 299, i, kBlack));
    }
    EXPECT_TRUE(PixelIs(image, 299, 299, kBlack));
    // Aqua one pixel inside two opposite corners shows that the outline is a single pixel wide.
    EXPECT_TRUE(PixelIs(image, 1, 1, kAqua));
    EXPECT_TRUE(PixelIs(image, 298, 298, kAqua));
}

// The synthetic pile; forces of steps 0..2 and the displacements of nodes 0 and 10
// (the nodes between run straight from one to the other).
void SetUpPile(const std::vector<double>& forces, double topDisplacement, double pointDisplacement) {
    // Comes before the assignments so that they have the last word. For the same reason callers
    // apply their own changes to problem and work after SetUpPile, not before.
    InitNewProblem(problem);
    problem.elementCount = 10;
    problem.axialStiffness = 2000.0;  // 10 m x 100 kN / 2000 kN = 0.5 m
    problem.pointQuake = 0.5;
    // Step 0 takes the first force, so the count is the index of the last one: three forces give a
    // step count of 2.
    problem.stepCount = static_cast<int>(forces.size()) - 1;
    for (std::size_t j = 0; j < forces.size(); ++j) problem.stepForce[j] = forces[j];
    for (int i = 0; i <= 10; ++i) {
        // Node i lies at i metres, which makes node 10 the point at 10 m and puts the nodes 24 px
        // apart, from row 30 at the top to row 270 at the point.
        work.nodeDepth[i] = i;
        work.nodeDisplacement[i] = topDisplacement + (pointDisplacement - topDisplacement) * i / 10.0;
    }
    // The interpolation above can miss the end value by a rounding error. Since the plot truncates
    // to whole pixels, such an error could shift the point by a full pixel, so the exact value is
    // stored.
    work.nodeDisplacement[10] = pointDisplacement;
}

// Names the cases of a table after their `name`.
struct {
    // A template, so that one object serves every case type that has a name member. The name
    // becomes part of the test's name, so it must be unique within its suite and made of letters,
    // digits and underscores.
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
} CaseName;

// ---------------------------------------------------------------------------
// Placement

struct PlacementCase {
    int width, height, panelTop;
    PlotPlacement expected;
};

// googletest finds PrintTo through the namespace of its argument, so it has to stay in the same
// namespace as the case type. Without it a failing case would be shown as raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class PlacePlotTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacePlotTest, PlacesPlotAndMessages) {
    const PlacementCase& c = GetParam();
    const PlotPlacement p = PlacePlot(c.width, c.height, c.panelTop);
    EXPECT_EQ(p.plotLeft, c.expected.plotLeft);
    EXPECT_EQ(p.plotTop, c.expected.plotTop);
    EXPECT_EQ(p.messageLeft, c.expected.messageLeft);
    EXPECT_EQ(p.messageTop, c.expected.messageTop);
}

INSTANTIATE_TEST_SUITE_P(Windows, PlacePlotTest,
                         ::testing::Values(PlacementCase{760, 565, 31, {418, 113, 378, 241}},
                                           PlacementCase{1000, 700, 31, {550, 140, 510, 241}},
                                           PlacementCase{700, 500, 0, {385, 100, 345, 210}},
                                           PlacementCase{761, 566, 45, {418, 113, 378, 255}}));

// ---------------------------------------------------------------------------
// Displacement profile

struct ProfileCase {
    const char* name;
    std::vector<double> forces;
    double topDisplacement, pointDisplacement;
    int topX, pointX;  // where the top and the point of the profile lie
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class ProfileTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileTest, DrawsFrameAxesAndProfile) {
    const ProfileCase& c = GetParam();
    SetUpPile(c.forces, c.topDisplacement, c.pointDisplacement);
    QImage image = BlankImage();
    DrawDisplacementProfile(image, problem, work, 2);
    Keep(image, std::string("profile-") + c.name);

    ExpectOnlyPlotColours(image);
    ExpectOutline(image);
    // Background on either side of the depth axis. The curves of the three loadings stay between
    // columns 90 and 186, so neither point can be hit.
    EXPECT_TRUE(PixelIs(image, 60, 150, kAqua));
    EXPECT_TRUE(PixelIs(image, 240, 200, kAqua));
    // Depth axis and its arrow head; below the point the curve never covers it.
    for (int y = 271; y <= 284; ++y) EXPECT_TRUE(PixelIs(image, 150, y, kBlack));
    EXPECT_TRUE(PixelIs(image, 150, 285, kAqua));
    // Eight rows above its tip at row 284 the arrow head reaches two pixels to either side of the
    // axis. The other arrow heads are tested at the same distance from their tips.
    EXPECT_TRUE(PixelIs(image, 148, 276, kBlack));
    EXPECT_TRUE(PixelIs(image, 152, 276, kBlack));
    EXPECT_TRUE(PixelIs(image, 147, 276, kAqua));
    // Displacement axis along the top margin and its arrow head.
    EXPECT_TRUE(PixelIs(image, 30, 30, kBlack));
    // The axis ends at columns 30 and 270, which is 120 px to either side of 150 and so one
    // reference displacement in each direction.
    EXPECT_TRUE(PixelIs(image, 29, 30, kAqua));
    EXPECT_TRUE(PixelIs(image, 270, 30, kBlack));
    EXPECT_TRUE(PixelIs(image, 271, 30, kAqua));
    EXPECT_TRUE(PixelIs(image, 262, 28, kBlack));
    EXPECT_TRUE(PixelIs(image, 262, 32, kBlack));
    EXPECT_TRUE(PixelIs(image, 250, 30, kBlack));
    // The profile: along the top margin to the pile top, down to the point, back to the axis.
    EXPECT_TRUE(PixelIs(image, 150, 30, kRed));
    // Red on a row that belongs to the black axis: the profile has to be painted after the axes,
    // or this pixel would be black.
    EXPECT_TRUE(PixelIs(image, c.topX, 30, kRed));
    EXPECT_TRUE(PixelIs(image, c.pointX, 270, kRed));
    EXPECT_TRUE(PixelIs(image, 150, 270, kRed));
    EXPECT_TRUE(PixelIs(image, (150 + c.pointX) / 2, 270, kRed));
    // Nothing of the profile beyond its vertices.
    const int beyond = c.topX >= 150 ? c.topX + 1 : c.topX - 1;
    if (c.topX != 150) {
        EXPECT_TRUE(PixelIs(image, beyond, 30, kBlack));
    }
    // Just below the last vertex. At column 150 that pixel belongs to the depth axis and is black,
    // elsewhere it is background.
    EXPECT_TRUE(PixelIs(image, c.pointX, 271, c.pointX == 150 ? kBlack : kAqua));
}

INSTANTIATE_TEST_SUITE_P(
    Loadings, ProfileTest,
    ::testing::Values(
        // 0.3046875 m x 120 px/m = 36.5625 px: truncated to 186, not rounded to 187.
        ProfileCase{"positive", {0.0, 100.0, 50.0}, 0.3046875, 0.125, 186, 165},
        ProfileCase{"negative", {0.0, -100.0, -50.0}, -0.5, -0.125, 90, 135},
        // No force: the reference displacement is the point quake alone; the profile lies on the axis.
        ProfileCase{"zero", {0.0, 0.0, 0.0}, 0.0, 0.0, 150, 150}),
    CaseName);

TEST(Profile, ScaleFollowsTheLargestForceOfAllSteps) {
    // The largest force stands in a step after the one drawn: 0.5 m + 0.5 m.
    SetUpPile({0.0, 10.0, -100.0}, 0.25, 0.0);
    QImage image = BlankImage();
    DrawDisplacementProfile(image, problem, work, 1);
    // 0.25 m x 120 px/m puts the top 30 px right of 150. Scaled by the 10 kN of step 1, the
    // reference would be 0.05 m + 0.5 m = 0.55 m and the top would land on 204. The largest force
    // is negative, so the test also shows that its magnitude counts.
    EXPECT_TRUE(PixelIs(image, 180, 30, kRed));
    EXPECT_TRUE(PixelIs(image, 181, 30, kBlack));
}

TEST(Profile, StepLabelIsBlackAtItsCorner) {
    SetUpPile({0.0, 100.0, 50.0}, 0.3046875, 0.125);
    QImage image = BlankImage();
    // Step 17 is beyond the two steps of this pile, and the label is expected all the same.
    DrawDisplacementProfile(image, problem, work, 17);
    // The label's pixels within the frame above the top margin: all black, none above or left of (15, 15).
    int minX = kPlotSize, minY = kPlotSize, count = 0;
    // The ranges leave out the outline, the displacement axis on row 30 and its arrow head near
    // column 262, so that what is not aqua here can only be the label.
    for (int y = 1; y < 30; ++y) {
        for (int x = 1; x < 260; ++x) {
            const QRgb c = image.pixel(x, y) | 0xff000000u;
            if (c == kAqua) continue;
            EXPECT_EQ(c, kBlack) << "at (" << x << "," << y << ")";
            ++count;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
        }
    }
    // Exact glyph pixels depend on the font, so the test asks for a fair number of them and allows
    // a few blank pixels between the corner and the first ink. With no label at all the minima
    // would stay at 300 and fail as well.
    EXPECT_GT(count, 20);
    EXPECT_GE(minX, 15);
    EXPECT_LE(minX, 17);
    EXPECT_GE(minY, 15);
    EXPECT_LE(minY, 18);
}

struct LabelCase {
    const char* name;
    bool response;
    int left, top;       // the label's corner
    // Both corners of the box belong to it, as the loops in the test run up to and including x1
    // and y1.
    int x0, y0, x1, y1;  // a box around it that holds nothing else
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class LabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelTest, LabelIsBlackBelowAndRightOfItsCorner) {
    const LabelCase& c = GetParam();
    SetUpPile({0.0, 64.0, 128.0}, 0.3046875, 0.125);
    problem.stepDisplacement[0] = 0.0;
    problem.stepDisplacement[1] = 0.25;
    problem.stepDisplacement[2] = 0.5;
    QImage image = BlankImage();
    if (c.response) {
        DrawPileTopResponse(image, problem);
    } else {
        DrawDisplacementProfile(image, problem, work, 2);
    }
    int minX = kPlotSize, minY = kPlotSize, count = 0;
    for (int y = c.y0; y <= c.y1; ++y) {
        for (int x = c.x0; x <= c.x1; ++x) {
            const QRgb colour = image.pixel(x, y) | 0xff000000u;
            if (colour == kAqua) continue;
            EXPECT_EQ(colour, kBlack) << "at (" << x << "," << y << ")";
            ++count;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
        }
    }
    EXPECT_GT(count, 5);
    EXPECT_GE(minX, c.left);
    EXPECT_LE(minX, c.left + 2);
    EXPECT_GE(minY, c.top);
    EXPECT_LE(minY, c.top + 4);
}

// Each box begins just past the nearest arrow head, for instance at column 153 where the head ends
// at 152. The response of this test runs straight from the centre to (270, 30) and passes column
// 200 at row 100, so it stays clear of the box for F, which ends at row 40.
INSTANTIATE_TEST_SUITE_P(Labels, LabelTest,
                         ::testing::Values(LabelCase{"profile_z", false, 155, 275, 153, 271, 298, 298},
                                           LabelCase{"profile_u", false, 275, 25, 272, 1, 298, 60},
                                           LabelCase{"response_F", true, 155, 5, 153, 1, 200, 40},
                                           LabelCase{"response_u", true, 280, 135, 278, 131, 298, 146}),
                         CaseName);

struct ProfileFault {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and reach
    // problem and work as globals.
    void (*spoil)();
};

void PrintTo(const ProfileFault& c, std::ostream* os) { *os << c.name; }

class ProfileWithoutScale : public ::testing::TestWithParam<ProfileFault> {};

TEST_P(ProfileWithoutScale, DrawsFrameAndAxesOnly) {
    SetUpPile({0.0, 100.0, 50.0}, 0.25, 0.125);
    // After SetUpPile, which would otherwise put valid values back over the spoilt ones.
    GetParam().spoil();
    QImage image = BlankImage();
    DrawDisplacementProfile(image, problem, work, 1);
    Keep(image, std::string("profile-degenerate-") + GetParam().name);
    ExpectOnlyPlotColours(image);
    ExpectOutline(image);
    // One unusable value has to suppress the whole curve, not just the part of it that depends on
    // that value, while the frame and axes are still drawn.
    EXPECT_EQ(CountColour(image, kRed), 0);
    EXPECT_TRUE(PixelIs(image, 150, 150, kBlack));
    EXPECT_TRUE(PixelIs(image, 200, 30, kBlack));
}

// Each case leaves the pile without a usable length, scale, displacement or element count. In
// reference_zero the two parts cancel: 10 m x 100 kN / -2000 kN + 0.5 m = 0. In inner_depth_nan
// the pile length is still good, so checking the last node alone would not be enough.
INSTANTIATE_TEST_SUITE_P(Degenerate, ProfileWithoutScale,
                         ::testing::Values(ProfileFault{"zero_length",
                                                        [] {
                                                            for (double& d : work.nodeDepth) d = 0.0;
                                                        }},
                                           ProfileFault{"negative_length",
                                                        [] {
                                                            for (int i = 0; i <= 10; ++i) work.nodeDepth[i] = -i;
                                                        }},
                                           ProfileFault{"depth_nan", [] { work.nodeDepth[10] = kNaN; }},
                                           ProfileFault{"inner_depth_nan", [] { work.nodeDepth[4] = kNaN; }},
                                           ProfileFault{"zero_stiffness", [] { problem.axialStiffness = 0.0; }},
                                           ProfileFault{"zero_stiffness_no_force",
                                                        [] {
                                                            // Without a force the division becomes 0 / 0 and
                                                            // gives NaN, whereas zero_stiffness above gives
                                                            // infinity. A check for infinity alone would miss
                                                            // this one.
                                                            problem.axialStiffness = 0.0;
                                                            for (double& f : problem.stepForce) f = 0.0;
                                                        }},
                                           ProfileFault{"reference_zero", [] { problem.axialStiffness = -2000.0; }},
                                           ProfileFault{"reference_negative",
                                                        [] {
                                                            for (double& f : problem.stepForce) f = 0.0;
                                                            // With no force the reference displacement is this
                                                            // quake alone, so it comes out as -0.1 m.
                                                            problem.pointQuake = -0.1;
                                                        }},
                                           ProfileFault{"reference_denormal",
                                                        [] {
                                                            for (double& f : problem.stepForce) f = 0.0;
                                                            // Greater than zero and finite, so it passes a plain
                                                            // sign check, yet 120 px divided by it overflows to
                                                            // infinity.
                                                            problem.pointQuake = 1e-320;
                                                        }},
                                           ProfileFault{"force_infinite", [] { problem.stepForce[1] = kInf; }},
                                           ProfileFault{"quake_nan", [] { problem.pointQuake = kNaN; }},
                                           ProfileFault{"displacement_nan", [] { work.nodeDisplacement[5] = kNaN; }},
                                           ProfileFault{"no_elements", [] { problem.elementCount = 0; }},
                                           ProfileFault{"too_many_elements",
                                                        [] { problem.elementCount = kMaxElements + 1; }}),
                         CaseName);

TEST(Profile, DisplacementFarBeyondThePlotRunsToTheEdge) {
    for (const double far : {1e300, kInf, -1e300, -kInf}) {
        SCOPED_TRACE(far);
        SetUpPile({0.0, 100.0, 50.0}, 0.125, 0.125);
        // Set directly and not through SetUpPile: interpolating from an infinite top would turn
        // nodes into NaN, and a NaN displacement suppresses the curve instead of sending it to the
        // edge.
        work.nodeDisplacement[0] = far;
        QImage image = BlankImage();
        DrawDisplacementProfile(image, problem, work, 1);
        ExpectOnlyPlotColours(image);
        // The sign picks the edge, the last column for large positive values and the first for
        // negative ones. The curve now lies on the outline there, which is why ExpectOutline is
        // not called in this test.
        const int edge = far > 0 ? 299 : 0;
        EXPECT_TRUE(PixelIs(image, edge, 30, kRed));
        EXPECT_TRUE(PixelIs(image, 165, 270, kRed));
        EXPECT_TRUE(PixelIs(image, 150, 284, kBlack));
    }
}

TEST(Profile, CoversWhateverTheImageHeldBefore) {
    SetUpPile({0.0, 100.0, 50.0}, 0.25, 0.125);
    QImage image = BlankImage();
    DrawDisplacementProfile(image, problem, work, 1);
    DrawPileTopResponse(image, problem);  // all displacements 0: frame and axes only
    // The pile top of the profile stood here, 0.25 m x 120 px/m = 30 px right of the axis.
    EXPECT_TRUE(PixelIs(image, 180, 30, kAqua));
    EXPECT_TRUE(PixelIs(image, 150, 200, kBlack));
    EXPECT_TRUE(PixelIs(image, 150, 250, kBlack));
    EXPECT_TRUE(PixelIs(image, 150, 286, kAqua));  // below the force axis, where the depth arrow was
}

TEST(Plots, ImageTooSmallOrUnpaintableIsLeftAlone) {
    SetUpPile({0.0, 100.0, 50.0}, 0.25, 0.125);
    // One pixel too narrow but more than high enough, so a single short side must be enough to
    // leave the image untouched.
    QImage small = BlankImage(299, 400);
    DrawDisplacementProfile(small, problem, work, 1);
    DrawPileTopResponse(small, problem);
    EXPECT_EQ(CountColour(small, kWhite), 299 * 400);
    QImage null;
    DrawDisplacementProfile(null, problem, work, 1);
    DrawPileTopResponse(null, problem);
    EXPECT_TRUE(null.isNull());
}

// ---------------------------------------------------------------------------
// Pile-top response

struct ResponseCase {
    const char* name;
    std::vector<double> forces, displacements;
    // One vertex per step, step 0 included, so a list begins with the centre again when that step
    // has neither force nor displacement. An empty list means that no curve is expected.
    std::vector<QPoint> vertices;  // after the centre
};

void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

class ResponseTest : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ResponseTest, DrawsFrameAxesAndResponse) {
    const ResponseCase& c = GetParam();
    // DrawPileTopResponse is not given work, so the node displacements set here do not matter. The
    // step displacements it draws follow in the loop, after the reset in SetUpPile.
    SetUpPile(c.forces, 0.0, 0.0);
    for (std::size_t j = 0; j < c.displacements.size(); ++j) problem.stepDisplacement[j] = c.displacements[j];
    QImage image = BlankImage();
    DrawPileTopResponse(image, problem);
    Keep(image, std::string("response-") + c.name);

    ExpectOnlyPlotColours(image);
    ExpectOutline(image);
    // These two points lie in the upper left and lower right quarters, which the curves of the
    // table never enter: force and displacement do not have opposite signs in any of the drawn
    // cases.
    EXPECT_TRUE(PixelIs(image, 60, 60, kAqua));
    EXPECT_TRUE(PixelIs(image, 240, 240, kAqua));
    // Force axis upward and its arrow head.
    EXPECT_TRUE(PixelIs(image, 150, 285, kBlack));
    // The axes reach 135 px from the centre, to 15 and 285. The largest value is drawn at 120 px,
    // so the curve stops 15 px short of their ends.
    EXPECT_TRUE(PixelIs(image, 150, 286, kAqua));
    EXPECT_TRUE(PixelIs(image, 150, 15, kBlack));
    EXPECT_TRUE(PixelIs(image, 150, 14, kAqua));
    EXPECT_TRUE(PixelIs(image, 148, 23, kBlack));
    EXPECT_TRUE(PixelIs(image, 152, 23, kBlack));
    EXPECT_TRUE(PixelIs(image, 150, 100, kBlack));
    EXPECT_TRUE(PixelIs(image, 150, 200, kBlack));
    // Displacement axis to the right and its arrow head.
    EXPECT_TRUE(PixelIs(image, 15, 150, kBlack));
    EXPECT_TRUE(PixelIs(image, 14, 150, kAqua));
    EXPECT_TRUE(PixelIs(image, 285, 150, kBlack));
    EXPECT_TRUE(PixelIs(image, 286, 150, kAqua));
    EXPECT_TRUE(PixelIs(image, 277, 152, kBlack));
    EXPECT_TRUE(PixelIs(image, 277, 148, kBlack));
    EXPECT_TRUE(PixelIs(image, 100, 150, kBlack));
    EXPECT_TRUE(PixelIs(image, 200, 150, kBlack));

    // No curve is drawn when either scale is missing, so the centre keeps the black of the axes.
    if (c.vertices.empty()) {
        EXPECT_EQ(CountColour(image, kRed), 0);
        EXPECT_TRUE(PixelIs(image, 150, 150, kBlack));
        return;
    }
    EXPECT_TRUE(PixelIs(image, 150, 150, kRed));
    QPoint previous(150, 150);
    for (const QPoint& v : c.vertices) {
        EXPECT_TRUE(PixelIs(image, v.x(), v.y(), kRed));
        // A point halfway shows that the vertices are joined by straight lines and not merely
        // marked.
        EXPECT_TRUE(PixelIs(image, (v.x() + previous.x()) / 2, (v.y() + previous.y()) / 2, kRed));
        previous = v;
    }
}

// Each direction has its own scale, set by the largest magnitude in it, and rows count downwards.
// In fractions the whole coordinate is truncated, not the offset: 150 - 84.375 = 65.625 gives row
// 65, while truncating the offset first would give 66.
INSTANTIATE_TEST_SUITE_P(
    Loadings, ResponseTest,
    ::testing::Values(
        // 128 kN and 0.5 m lie 120 pixels from the centre.
        ResponseCase{"positive", {0.0, 64.0, 128.0}, {0.0, 0.25, 0.5}, {{150, 150}, {210, 90}, {270, 30}}},
        ResponseCase{"negative", {0.0, -64.0, -128.0}, {0.0, -0.25, -0.5}, {{150, 150}, {90, 210}, {30, 270}}},
        ResponseCase{"unloading", {0.0, 128.0, 0.0}, {0.0, 0.5, 0.25}, {{150, 150}, {270, 30}, {210, 150}}},
        // 0.1 m of 0.3 m: 40.0000000000000x px falls on 190, 90 kN of 128 kN: 84.375 px truncated.
        ResponseCase{"fractions", {0.0, 90.0, 128.0}, {0.0, 0.1, 0.3}, {{150, 150}, {190, 65}, {270, 30}}},
        ResponseCase{"zero", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {}},
        ResponseCase{"forces_without_displacement", {0.0, 64.0, 128.0}, {0.0, 0.0, 0.0}, {}},
        ResponseCase{"displacement_without_force", {0.0, 0.0, 0.0}, {0.0, 0.25, 0.5}, {}},
        ResponseCase{"displacement_nan", {0.0, 64.0, 128.0}, {0.0, kNaN, 0.5}, {}},
        ResponseCase{"force_infinite", {0.0, kInf, 128.0}, {0.0, 0.25, 0.5}, {}},
        ResponseCase{"displacement_infinite", {0.0, 64.0, 128.0}, {0.0, 0.25, -kInf}, {}}),
    CaseName);

TEST(Response, StepCountBeyondTheRecordReadsOnlyItsSteps) {
    SetUpPile({0.0, 64.0, 128.0}, 0.0, 0.0);
    // The record holds steps 0 to kMaxStepCount inclusive, and clearing it leaves step 2 as the
    // only one with a displacement.
    for (int j = 0; j <= kMaxStepCount; ++j) problem.stepDisplacement[j] = 0.0;
    problem.stepDisplacement[2] = 0.5;
    // Far more steps than the record can hold. The two drawings that follow only have to return
    // without reading past its end.
    problem.stepCount = 100000;
    QImage image = BlankImage();
    DrawPileTopResponse(image, problem);
    DrawDisplacementProfile(image, problem, work, 100000);
    problem.stepCount = -3;
    DrawPileTopResponse(image, problem);
    // Only the last drawing is judged, as each plot covers the one before it. A negative step
    // count leaves no steps to take a scale from, so no red remains.
    EXPECT_EQ(CountColour(image, kRed), 0);
}

// ---------------------------------------------------------------------------
// A real run, drawn the way the window's observer draws it.

class DrawingObserver final : public AnalysisObserver {
public:
    // Keeps a reference to the image, which must therefore outlive the observer.
    explicit DrawingObserver(QImage& image) : image_(image) {}
    void ShowAnalysisMessage(const char*) override { ++messages; }
    void StepSolved(int step) override {
        // Draws at once, while work still holds the solution of this step. RunAnalysis has to be
        // given the same global problem and work, since only the step number arrives here.
        DrawDisplacementProfile(image_, problem, work, step);
        steps.push_back(step);
        // A deep copy, because the next step paints over the same image.
        if (step == 10) atPeak = image_.copy();
    }
    void AnalysisAbandoned() override { abandoned = true; }
    // Replaces the profile of the last step, so after the run the image shows the response alone.
    void AnalysisCompleted() override { DrawPileTopResponse(image_, problem); }

    std::vector<int> steps;
    QImage atPeak;
    int messages = 0;
    bool abandoned = false;

private:
    QImage& image_;
};

TEST(Plots, NewProblemDrawsEveryStepThenTheResponse) {
    // This test uses the new problem as it stands and not the synthetic pile, so the scales here
    // are not whole pixels per node or kilonewton.
    InitNewProblem(problem);
    QImage image = BlankImage();
    DrawingObserver observer(image);
    ASSERT_EQ(RunAnalysis(problem, work, observer), AnalysisOutcome::Completed);
    // Fatal on purpose: front() and back() below must not be called on an empty list.
    ASSERT_EQ(observer.steps.size(), 20u);
    EXPECT_EQ(observer.steps.front(), 1);
    EXPECT_EQ(observer.steps.back(), 20);
    Keep(observer.atPeak, "new-problem-step10");
    Keep(image, "new-problem-response");

    // Step 10: about 0.0315 m at the top against 30 m x 2000 kN / 2e6 kN + 0.02 m = 0.05 m,
    // 2400 px per metre: the pile top at 150 + 75.6.
    EXPECT_TRUE(PixelIs(observer.atPeak, 225, 30, kRed));
    EXPECT_TRUE(PixelIs(observer.atPeak, 226, 30, kBlack));
    ExpectOnlyPlotColours(observer.atPeak);

    ExpectOnlyPlotColours(image);
    EXPECT_TRUE(PixelIs(image, 150, 150, kRed));
    // The peak, step 10, lies 120 px up and (within truncation) 120 px right of the centre.
    EXPECT_TRUE(PixelIs(image, 269, 30, kRed));
    // Step 20 keeps its permanent set: about 0.00194 m of 0.0315 m, 7 px right of the centre.
    EXPECT_TRUE(PixelIs(image, 157, 150, kRed));
}

}  // namespace
}  // namespace kst
