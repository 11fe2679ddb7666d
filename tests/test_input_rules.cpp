// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/InputRules.h"

namespace kst {
namespace {

// Feeds typed numbers to the clamp functions for the problem's inputs and compares what comes back
// with the expected limits. Counts and real quantities are table-driven: a struct holds one row, a
// parameterised suite checks it, and the instantiation after it supplies the rows. Version and
// step force have tests of their own, since the one is limited by its 32-bit type and the other
// may be negative down to the magnitude limit.
struct CountCase {
    std::int64_t typed;
    std::int32_t layers, steps, elements;
};

class CountClamps : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountClamps, IntoTheRecordsLimits) {
    const CountCase& c = GetParam();
    EXPECT_EQ(ClampLayerCount(c.typed), c.layers);
    EXPECT_EQ(ClampStepCount(c.typed), c.steps);
    EXPECT_EQ(ClampElementCount(c.typed), c.elements);
}

// Narrowing before clamping would show here: the low 32 bits of kHuge read as -1, which would come
// out as the lower limits instead of 10, 100 and 1000.
constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(Counts, CountClamps,
                         ::testing::Values(CountCase{-kHuge, 1, 1, 10}, CountCase{-5, 1, 1, 10}, CountCase{0, 1, 1, 10},
                                           CountCase{1, 1, 1, 10}, CountCase{5, 5, 5, 10}, CountCase{10, 10, 10, 10},
                                           CountCase{11, 10, 11, 11}, CountCase{100, 10, 100, 100},
                                           CountCase{101, 10, 100, 101}, CountCase{1000, 10, 100, 1000},
                                           CountCase{2000, 10, 100, 1000}, CountCase{99999999999, 10, 100, 1000},
                                           CountCase{kHuge, 10, 100, 1000}));

TEST(InputRules, VersionSaturatesInto32Bits) {
    EXPECT_EQ(ClampVersion(1999), 1999);
    EXPECT_EQ(ClampVersion(-7), -7);
    // Plain truncation to 32 bits would turn 99999999999 into 1215752191, a believable number, so
    // the range has to be compared in 64 bits first.
    EXPECT_EQ(ClampVersion(99999999999), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ClampVersion(-99999999999), std::numeric_limits<std::int32_t>::min());
}

struct RealCase {
    double (*clamp)(double);
    double lower;
};

class RealClamps : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealClamps, LowerBoundAndMagnitude) {
    const auto [clamp, lower] = GetParam();
    EXPECT_EQ(clamp(lower), lower);
    EXPECT_EQ(clamp(lower - 0.0005), lower);
    EXPECT_EQ(clamp(-1e300), lower);
    // NaN fails every ordering comparison, so a clamp made of "less than" tests alone could let it
    // through; it has to end at the lower bound.
    EXPECT_EQ(clamp(std::nan("")), lower);
    EXPECT_EQ(clamp(-std::numeric_limits<double>::infinity()), lower);
    EXPECT_EQ(clamp(2.5), 2.5);
    EXPECT_EQ(clamp(kMaxMagnitude), kMaxMagnitude);
    EXPECT_EQ(clamp(1e13), kMaxMagnitude);
    EXPECT_EQ(clamp(std::numeric_limits<double>::infinity()), kMaxMagnitude);
}

INSTANTIATE_TEST_SUITE_P(Reals, RealClamps,
                         ::testing::Values(RealCase{ClampAxialStiffness, 0.1}, RealCase{ClampCircumference, 0.001},
                                           RealCase{ClampPointResistance, 0.0}, RealCase{ClampPointQuake, 0.001},
                                           RealCase{ClampLayerThickness, 0.001}, RealCase{ClampLayerShearStrength, 0.0},
                                           RealCase{ClampLayerUnitWeight, 0.0}, RealCase{ClampLayerStressRatio, 0.0},
                                           RealCase{ClampLayerQuake, 0.001}));

TEST(InputRules, ForceHasOnlyTheMagnitudeLimit) {
    EXPECT_EQ(ClampStepForce(-500.0), -500.0);
    EXPECT_EQ(ClampStepForce(0.0), 0.0);
    EXPECT_EQ(ClampStepForce(-1e13), -kMaxMagnitude);
    EXPECT_EQ(ClampStepForce(1e13), kMaxMagnitude);
    // There is no lower bound to fall back on here, so NaN becomes 0.
    EXPECT_EQ(ClampStepForce(std::nan("")), 0.0);
}

}  // namespace
}  // namespace kst
