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

struct ElasticPile {
    const char* name;
    double ea;
    std::vector<ElasticStretch> stretches;
    double kTip;
};

class ElasticClosedForm : public ::testing::TestWithParam<ElasticPile> {};

double Length(const ElasticPile& p) {
    double l = 0.0;
    for (const ElasticStretch& s : p.stretches) l += s.length;
    return l;
}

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
        const double z = length * (i + 0.5) / 40.0;  // the stencil stays off the stretch boundaries
        const double u = ElasticDisplacement(p.ea, p.stretches, p.kTip, force, z);
        const double um = ElasticDisplacement(p.ea, p.stretches, p.kTip, force, z - h);
        const double up = ElasticDisplacement(p.ea, p.stretches, p.kTip, force, z + h);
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
    const double n0 = -p.ea * (-3.0 * u(0.0) + 4.0 * u(h) - u(2 * h)) / (2 * h);
    const double nl = -p.ea * (3.0 * u(length) - 4.0 * u(length - h) + u(length - 2 * h)) / (2 * h);
    EXPECT_NEAR(n0, force, 1e-4 * force) << p.name;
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
    for (std::size_t i = 0; i + 1 < p.stretches.size(); ++i) {
        z += p.stretches[i].length;
        const double above = (u(z) - u(z - h)) / h;
        const double below = (u(z + h) - u(z)) / h;
        EXPECT_NEAR(u(z - 1e-9), u(z + 1e-9), 3e-9 * std::fabs(above) + 1e-15) << p.name << " at z = " << z;
        EXPECT_NEAR(above, below, 1e-3 * std::fabs(above)) << p.name << " at z = " << z;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Piles, ElasticClosedForm,
    ::testing::Values(ElasticPile{"uniform on a point spring", 2e6, {{20.0, 6000.0}}, 15000.0},
                      ElasticPile{"uniform floating", 2e6, {{20.0, 6000.0}}, 0.0},
                      ElasticPile{"two layers", 2e6, {{8.0, 3000.0}, {12.0, 12000.0}}, 15000.0},
                      ElasticPile{"three layers, stiff point", 5e5, {{3.0, 500.0}, {4.0, 20000.0}, {5.0, 100.0}}, 1e6}),
    [](const ::testing::TestParamInfo<ElasticPile>& param) { return "pile" + std::to_string(param.index); });

// Limits known by hand.
TEST(ElasticClosedFormLimits, BareBarOnAPointSpringIsTwoSpringsInSeries) {
    EXPECT_DOUBLE_EQ(ElasticHeadStiffness(2e6, {{10.0, 0.0}}, 15000.0), 1.0 / (1.0 / 15000.0 + 10.0 / 2e6));
}

TEST(ElasticClosedFormLimits, ARigidPileCarriesByShaftAndPointAlone) {
    // EA far above k·L²: K -> k·L + kTip.
    const double k = ElasticHeadStiffness(1e14, {{20.0, 6000.0}}, 15000.0);
    EXPECT_NEAR(k, 6000.0 * 20.0 + 15000.0, 1e-6 * k);
}

TEST(ElasticClosedFormLimits, ALongPileShowsTheStiffnessOfAnInfiniteOne) {
    // tanh(λL) -> 1: K -> EA·λ whatever the point.
    const double k = ElasticHeadStiffness(2e6, {{2000.0, 6000.0}}, 15000.0);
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
        EXPECT_NEAR(SlipHeadDisplacement(p, l), q + (nl * l + p.t * l * l / 2.0) / p.ea, 1e-15);
    }
}

TEST(SlipClosedForm, DepthOfSlipInvertsTheForce) {
    for (const SlipPile& p : kPiles) {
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
            EXPECT_GT(du / df, lastSlope);
            last = SlipHeadDisplacement(p, zp);
            lastSlope = du / df;
        }
    }
}

}  // namespace
}  // namespace kst::verify
