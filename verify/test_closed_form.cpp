// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The closed forms that the verification manual measures the analysis by:
// checked against the differential equation and its boundary conditions by
// finite differences, and against limits known by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ClosedForm.h"

namespace kst::verify {
namespace {

// Checks the closed forms from several sides instead of against stored results. A parameterised
// suite takes the elastic solution for layered piles and tests it at interior points, at both ends
// and at the layer boundaries. Plain tests then take it to its limits, and the slip, graded, point
// spring and load transfer solutions are in turn tied back to it or to sums done by hand. An error
// in the elastic form can therefore show up in later tests too. Most tolerances scale with the
// quantity compared or sit near rounding error, so they must be rethought when a pile's numbers
// change.
struct ElasticPile {
    const char* name;
    double ea;
    std::vector<ElasticStretch> stretches;
    double kTip;
};

// Each TEST_P below runs once for every pile of the Piles list, so a pile added there must suit
// all three tests.
class ElasticClosedForm : public ::testing::TestWithParam<ElasticPile> {};

double Length(const ElasticPile& p) {
    double l = 0.0;
    for (const ElasticStretch& s : p.stretches) l += s.length;
    return l;
}

// Walks down the stretches while top holds the depth of the current one's upper end. The
// comparison is strict, so a depth on a boundary belongs to the stretch below: with stretches of 8
// and 12, z = 8 gives the second k. A depth at or beyond the pile's end falls through to the last
// stretch, which needs the list not to be empty.
double ShaftStiffnessAt(const ElasticPile& p, double z) {
    double top = 0.0;
    for (const ElasticStretch& s : p.stretches) {
        if (z < top + s.length) return s.k;
        top += s.length;
    }
    return p.stretches.back().k;
}

// EA·u'' = k·u inside every stretch, by central differences.
TEST_P(ElasticClosedForm, SatisfiesTheEquationOfTheBarOnSprings) {
    const ElasticPile& p = GetParam();
    const double force = 400.0;
    const double length = Length(p);
    const double h = 1e-3;
    for (int i = 0; i < 40; ++i) {
        // Midpoints of 40 equal parts. The closest call is the three-layer pile of length 12,
        // where i = 23 gives z = 7.05, still 0.05 from the boundary at 7 and so well over h =
        // 0.001.
        const double z = length * (i + 0.5) / 40.0;  // the stencil stays off the stretch boundaries
        const double u = ElasticDisplacement(p.ea, p.stretches, p.kTip, force, z);
        const double um = ElasticDisplacement(p.ea, p.stretches, p.kTip, force, z - h);
        const double up = ElasticDisplacement(p.ea, p.stretches, p.kTip, force, z + h);
        // Rounding errors in u are multiplied by EA/h², which is 2e12 for EA = 2e6. A much smaller
        // h would therefore drown the result, and the fixed 1e-2 in the tolerance covers points
        // where k·u is nearly zero.
        const double lhs = p.ea * (up - 2.0 * u + um) / (h * h);
        const double rhs = ShaftStiffnessAt(p, z) * u;
        EXPECT_NEAR(lhs, rhs, 1e-3 * std::fabs(rhs) + 1e-2) << p.name << " at z = " << z;
    }
}

// N(0) = F at the head, N(L) = kTip·u(L) at the point, N = -EA·u'.
TEST_P(ElasticClosedForm, MeetsTheForcesAtTheHeadAndThePoint) {
    const ElasticPile& p = GetParam();
    const double force = 400.0;
    const double length = Length(p);
    const double h = 1e-4;
    auto u = [&](double z) { return ElasticDisplacement(p.ea, p.stretches, p.kTip, force, z); };
    // Three-point one-sided differences, because a central one would need u above the head or
    // below the point. They are exact for a parabola, so their error falls with h².
    const double n0 = -p.ea * (-3.0 * u(0.0) + 4.0 * u(h) - u(2 * h)) / (2 * h);
    const double nl = -p.ea * (3.0 * u(length) - 4.0 * u(length - h) + u(length - 2 * h)) / (2 * h);
    EXPECT_NEAR(n0, force, 1e-4 * force) << p.name;
    // The tolerance is a share of the head force and not of the point force, which is zero for the
    // floating pile.
    EXPECT_NEAR(nl, p.kTip * u(length), 1e-4 * force) << p.name;
    EXPECT_DOUBLE_EQ(u(0.0), force / ElasticHeadStiffness(p.ea, p.stretches, p.kTip)) << p.name;
}

// Displacement and normal force pass the stretch boundaries unbroken.
TEST_P(ElasticClosedForm, IsContinuousAcrossLayerBoundaries) {
    const ElasticPile& p = GetParam();
    const double force = 400.0;
    const double h = 1e-4;
    auto u = [&](double z) { return ElasticDisplacement(p.ea, p.stretches, p.kTip, force, z); };
    double z = 0.0;
    // Writing i + 1 < size leaves out the pile's end, which is no boundary between stretches;
    // piles of one stretch pass without a check.
    for (std::size_t i = 0; i + 1 < p.stretches.size(); ++i) {
        z += p.stretches[i].length;
        // One difference from each side. EA is the same in every stretch, so equal slopes mean
        // equal normal forces.
        const double above = (u(z) - u(z - h)) / h;
        const double below = (u(z + h) - u(z)) / h;
        // The two depths are 2e-9 apart, so even an unbroken u changes by 2e-9 times the slope;
        // 3e-9 leaves room for that but not for a jump.
        EXPECT_NEAR(u(z - 1e-9), u(z + 1e-9), 3e-9 * std::fabs(above) + 1e-15) << p.name << " at z = " << z;
        EXPECT_NEAR(above, below, 1e-3 * std::fabs(above)) << p.name << " at z = " << z;
    }
}

// Each stretch is {length, k}. The tests are called pile0 to pile3 because GoogleTest allows no
// spaces or commas in a test name; the readable name appears in the failure messages instead.
INSTANTIATE_TEST_SUITE_P(
    Piles, ElasticClosedForm,
    ::testing::Values(ElasticPile{"uniform on a point spring", 2e6, {{20.0, 6000.0}}, 15000.0},
                      ElasticPile{"uniform floating", 2e6, {{20.0, 6000.0}}, 0.0},
                      ElasticPile{"two layers", 2e6, {{8.0, 3000.0}, {12.0, 12000.0}}, 15000.0},
                      ElasticPile{"three layers, stiff point", 5e5, {{3.0, 500.0}, {4.0, 20000.0}, {5.0, 100.0}}, 1e6}),
    [](const ::testing::TestParamInfo<ElasticPile>& param) { return "pile" + std::to_string(param.index); });

// Limits known by hand.
TEST(ElasticClosedFormLimits, BareBarOnAPointSpringIsTwoSpringsInSeries) {
    // Shaft stiffness zero makes λ = sqrt(k/EA) zero as well, the case in which any division by λ
    // would fail. The expected value is about 13953.
    EXPECT_DOUBLE_EQ(ElasticHeadStiffness(2e6, {{10.0, 0.0}}, 15000.0), 1.0 / (1.0 / 15000.0 + 10.0 / 2e6));
}

TEST(ElasticClosedFormLimits, ARigidPileCarriesByShaftAndPointAlone) {
    // EA far above k·L²: K -> k·L + kTip.
    const double k = ElasticHeadStiffness(1e14, {{20.0, 6000.0}}, 15000.0);
    // Here k·L² / EA = 2.4e6 / 1e14, about 2e-8, so the pile's own shortening stays well inside
    // the tolerance around 135000.
    EXPECT_NEAR(k, 6000.0 * 20.0 + 15000.0, 1e-6 * k);
}

TEST(ElasticClosedFormLimits, ALongPileShowsTheStiffnessOfAnInfiniteOne) {
    // tanh(λL) -> 1: K -> EA·λ whatever the point.
    const double k = ElasticHeadStiffness(2e6, {{2000.0, 6000.0}}, 15000.0);
    // λ = sqrt(0.003), about 0.0548, so λL is about 110 and tanh(λL) equals 1 in double precision.
    EXPECT_NEAR(k, 2e6 * std::sqrt(6000.0 / 2e6), 1e-9 * k);
}

TEST(ElasticClosedFormLimits, SplittingAStretchChangesNothing) {
    const double whole = ElasticHeadStiffness(2e6, {{20.0, 6000.0}}, 15000.0);
    for (double cut : {0.5, 7.0, 19.9}) {
        EXPECT_NEAR(ElasticHeadStiffness(2e6, {{cut, 6000.0}, {20.0 - cut, 6000.0}}, 15000.0), whole, 1e-9 * whole)
            << "cut at " << cut;
    }
}

// The progressive slip solution.
const SlipPile kPiles[] = {
    {2e6, 20.0, 6000.0, 60.0, 15000.0}, {2e6, 20.0, 6000.0, 60.0, 0.0}, {5e5, 12.0, 20000.0, 100.0, 1e5}};

// The quake q = t/k is the displacement at which the shaft starts to slip, 0.01 for the first
// pile. The two forces just below and just above the first slip force check that the virgin curve
// has no jump where it passes from elastic to slipping.
TEST(SlipClosedForm, StartsWhereTheElasticPileReachesTheQuakeAtTheHead) {
    for (const SlipPile& p : kPiles) {
        const double q = p.t / p.k;
        const double kHead = ElasticHeadStiffness(p.ea, {{p.length, p.k}}, p.kTip);
        EXPECT_NEAR(FirstSlipForce(p), kHead * q, 1e-12 * kHead * q);
        EXPECT_NEAR(SlipHeadDisplacement(p, 0.0), q, 1e-15);
        EXPECT_NEAR(VirginHeadDisplacement(p, FirstSlipForce(p) * (1 - 1e-12)), q, 1e-12);
        EXPECT_NEAR(VirginHeadDisplacement(p, FirstSlipForce(p) * (1 + 1e-12)), q, 1e-12);
    }
}

TEST(SlipClosedForm, EndsWithTheWholeShaftSlipping) {
    for (const SlipPile& p : kPiles) {
        const double q = p.t / p.k;
        const double l = p.length;
        EXPECT_NEAR(SlipForce(p, l), p.kTip * q + p.t * l, 1e-9);
        // The point carries kTip·q; the normal force falls by t per metre above it.
        const double nl = p.kTip * q;
        // Integrates N/EA over the shaft and adds the point's displacement q. First pile: 0.01 +
        // (150·20 + 60·20²/2) / 2e6 = 0.0175.
        EXPECT_NEAR(SlipHeadDisplacement(p, l), q + (nl * l + p.t * l * l / 2.0) / p.ea, 1e-15);
    }
}

TEST(SlipClosedForm, DepthOfSlipInvertsTheForce) {
    for (const SlipPile& p : kPiles) {
        // The depths stay below 12, the length of the shortest pile.
        for (double zp : {0.1, 1.0, 5.0, 11.5}) {
            EXPECT_NEAR(SlipDepth(p, SlipForce(p, zp)), zp, 1e-9) << "zp = " << zp;
        }
        EXPECT_EQ(SlipDepth(p, 0.5 * FirstSlipForce(p)), 0.0);
    }
}

// The head displacement grows with the force, and more steeply once the shaft slips.
TEST(SlipClosedForm, SoftensAsTheSlipGrows) {
    for (const SlipPile& p : kPiles) {
        double last = SlipHeadDisplacement(p, 0.0);
        double lastSlope = 0.0;
        for (int i = 1; i <= 20; ++i) {
            const double zp = p.length * i / 21.0;
            const double du = SlipHeadDisplacement(p, zp) - SlipHeadDisplacement(p, zp - p.length / 21.0);
            const double df = SlipForce(p, zp) - SlipForce(p, zp - p.length / 21.0);
            EXPECT_GT(SlipHeadDisplacement(p, zp), last);
            // du/df is the flexibility over one step of L/21. It must rise from step to step,
            // which a growing displacement alone would not show.
            EXPECT_GT(du / df, lastSlope);
            last = SlipHeadDisplacement(p, zp);
            lastSlope = du / df;
        }
    }
}

// N = −EA·u′ and, with a uniform shaft, the layered slip and graded forms
// reduce to the uniform ones.
TEST(ElasticAxialForce, IsMinusEATimesTheSlope) {
    const std::vector<ElasticStretch> s = {{8.0, 3000.0}, {12.0, 12000.0}};
    const double h = 1e-4;
    // 7.9 and 8.1 lie on either side of the layer boundary at 8, yet far enough from it that the
    // difference uses one layer only.
    for (double z : {0.5, 3.0, 7.9, 8.1, 15.0, 19.5}) {
        const double du =
            (ElasticDisplacement(2e6, s, 15000.0, 400.0, z + h) - ElasticDisplacement(2e6, s, 15000.0, 400.0, z - h)) /
            (2 * h);
        EXPECT_NEAR(ElasticAxialForce(2e6, s, 15000.0, 400.0, z), -2e6 * du, 1e-5 * 400.0) << "z = " << z;
    }
    EXPECT_DOUBLE_EQ(ElasticAxialForce(2e6, s, 15000.0, 400.0, 0.0), 400.0);
}

TEST(LayeredSlipClosedForm, OneLayerOrTwoEqualOnesAreTheUniformPile) {
    const SlipPile p{2e6, 20.0, 6000.0, 60.0, 15000.0};
    const LayeredSlipPile one{2e6, {{20.0, 6000.0, 60.0}}, 15000.0};
    const LayeredSlipPile two{2e6, {{7.0, 6000.0, 60.0}, {13.0, 6000.0, 60.0}}, 15000.0};
    // Includes both ends and 7.0, the boundary of the two-layer pile, where a wrong choice of
    // layer would show.
    for (double zp : {0.0, 3.0, 7.0, 12.0, 20.0}) {
        for (const LayeredSlipPile& l : {one, two}) {
            EXPECT_NEAR(LayeredSlipForce(l, zp), SlipForce(p, zp), 1e-9) << "zp = " << zp;
            EXPECT_NEAR(LayeredSlipHeadDisplacement(l, zp), SlipHeadDisplacement(p, zp), 1e-15) << "zp = " << zp;
        }
    }
}

TEST(LayeredSlipClosedForm, TheNormalForceFallsByEachLayersStrength) {
    // Whole shaft slipping: F = kTip·q + Σ t·h.
    const LayeredSlipPile l{2e6, {{6.0, 3000.0, 30.0}, {14.0, 9000.0, 90.0}}, 15000.0};
    // Both layers have the quake 30/3000 = 90/9000 = 0.01, which is also the point's displacement
    // when the slip reaches it. The sum is 150 + 180 + 1260 = 1590.
    EXPECT_NEAR(LayeredSlipForce(l, 20.0), 15000.0 * 0.01 + 30.0 * 6.0 + 90.0 * 14.0, 1e-9);
    EXPECT_NEAR(LayeredSlipDepth(l, LayeredSlipForce(l, 9.0)), 9.0, 1e-9);
}

TEST(GradedClosedForm, WithoutGrowthItIsTheUniformPileAndItConvergesToTheFourthOrder) {
    const GradedPile flat{2e6, 20.0, 6000.0, 0.0, 15000.0};
    const std::vector<double> u = GradedProfile(flat, 400.0, 800);
    for (int i = 0; i <= 800; i += 80)
        EXPECT_NEAR(u[i], ElasticDisplacement(2e6, {{20.0, 6000.0}}, 15000.0, 400.0, 20.0 * i / 800), 1e-15);
    const GradedPile graded{2e6, 20.0, 1500.0, 900.0, 15000.0};
    const double coarse = GradedProfile(graded, 400.0, 100)[0];
    const double fine = GradedProfile(graded, 400.0, 200)[0];
    const double finest = GradedProfile(graded, 400.0, 8000)[0];
    // Halving the step of a fourth-order method divides its error by 2⁴ = 16. The run with 8000
    // steps stands in for the exact value.
    EXPECT_NEAR((coarse - finest) / (fine - finest), 16.0, 0.5);
    std::vector<double> n;
    GradedProfile(graded, 400.0, 8000, &n);
    EXPECT_NEAR(n[0], 400.0, 1e-9);
    EXPECT_NEAR(n[8000], 15000.0 * GradedProfile(graded, 400.0, 8000)[8000], 1e-9);
}

TEST(PointSpringClosedForm, FollowsTheElasticPileUntilTheResistanceAndKeepsItsSet) {
    const PointPile p{2e6, 20.0, 1200.0, 150000.0, 300.0, 0.002};
    // The order of the loads matters, since the set left by one load carries over to the next: 900
    // brings the point to its resistance of 300, and 890 must keep the set made there.
    const auto h = PointSpringHistory(p, {100.0, 900.0, 890.0, 0.0});
    EXPECT_EQ(h[0].state, 0);
    EXPECT_NEAR(h[0].head, 100.0 / ElasticHeadStiffness(2e6, {{20.0, 1200.0}}, 150000.0), 1e-15);
    EXPECT_EQ(h[1].state, 1);
    EXPECT_DOUBLE_EQ(h[1].pointForce, 300.0);
    EXPECT_NEAR(h[1].set, h[1].tip - 0.002, 1e-15);
    // Unloading: elastic about the set.
    EXPECT_EQ(h[2].state, 0);
    EXPECT_NEAR(h[2].pointForce, 150000.0 * (h[2].tip - h[1].set), 1e-9);
    // At zero load the shaft pulls the pile back, the point separates, and its set follows the tip.
    EXPECT_EQ(h[3].state, -1);
    EXPECT_NEAR(h[3].head, 0.0, 1e-15);
    EXPECT_NEAR(h[3].set, h[3].tip, 1e-15);
}

TEST(LoadTransferClosedForm, IsTheSlipSolutionForAUniformShaftAndCarriesTheCapacity) {
    // Chosen to match the slip pile: 3·20 = 60 for t, 60/0.01 = 6000 for k and 300/0.02 = 15000
    // for kTip. The first two tips leave the shaft elastic; 0.008 takes the head past 0.01, into
    // slip.
    const LoadTransferPile p{2e6, 3.0, 300.0, 0.02, {{20.0, 20.0, 0.0, 0.0, 0.01}}};
    const SlipPile s{2e6, 20.0, 6000.0, 60.0, 15000.0};
    for (double tip : {0.001, 0.004, 0.008}) {
        const HeadResponse r = LoadTransferHead(p, tip, 20000);
        EXPECT_NEAR(VirginHeadDisplacement(s, r.force), r.displacement, 1e-9) << "tip " << tip;
    }
    // Far down, every spring slips and the point is at its resistance.
    const LoadTransferPile layered{2e6, 3.0, 200.0, 0.02, {{4.0, 5.0, 8.0, 0.3, 0.01}, {6.0, 15.0, 10.0, 0.2, 0.015}}};
    // Shaft by hand: 3·4·(5 + 0.3·16) = 117.6 and 3·6·(15 + 0.2·62) = 493.2, together 610.8. The
    // stresses 16 and 62 are those at mid-layer, 8·2 and 8·4 + 10·3. Pulled upward, the point adds
    // nothing.
    EXPECT_NEAR(LoadTransferHead(layered, 0.1, 10000).force, 610.8 + 200.0, 1e-6);
    EXPECT_NEAR(LoadTransferHead(layered, -0.1, 10000).force, -610.8, 1e-6);
}

TEST(DiscreteNodeRatio, SolvesTheRowOfAnInnerNode) {
    // (EA/h)(−u₋ + 2u − u₊) + (kh/4)(u₋ + 2u + u₊) = 0 with u₋ = 1, u = r, u₊ = r².
    for (double x : {0.1, 1.0, 1.9, 2.5, 6.0}) {
        // Divided by EA/h, the row keeps only x = λh, and factors into (1 − r)² = (x/2)²(1 + r)².
        // For x = 1 this gives r = 1/3 or 3.
        const double a = 1.0, b = x * x / 4.0, r = DiscreteNodeRatio(x);
        EXPECT_NEAR(a * (-1.0 + 2.0 * r - r * r) + b * (1.0 + 2.0 * r + r * r), 0.0, 1e-12) << "λh = " << x;
    }
    // Either root changes sign at x = 2; beyond it neighbouring nodes move in opposite directions.
    EXPECT_GT(DiscreteNodeRatio(1.99), 0.0);
    EXPECT_LT(DiscreteNodeRatio(2.01), 0.0);
}

}  // namespace
}  // namespace kst::verify
