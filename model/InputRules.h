// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// How a value that reaches the record from outside (a typed grid cell, a data
// file) is corrected into the range the record keeps. Shared by the grid
// commits and the data-file reader, so that both store the same value.

#include <cstdint>
#include <limits>

#include "model/NumberText.h"
#include "model/Problem.h"

namespace kst {

// Counts are read as wide integers and corrected only when stored.
constexpr std::int32_t ClampLayerCount(std::int64_t n) {
    if (n < kMinLayerCount) return kMinLayerCount;
    if (n > kMaxLayerCount) return kMaxLayerCount;
    return static_cast<std::int32_t>(n);
}

constexpr std::int32_t ClampStepCount(std::int64_t n) {
    if (n < kMinStepCount) return kMinStepCount;
    if (n > kMaxStepCount) return kMaxStepCount;
    return static_cast<std::int32_t>(n);
}

// Below 1 gives 1, then above 1000 gives 1000, then below 10 gives 10.
constexpr std::int32_t ClampElementCount(std::int64_t n) {
    if (n < 1) n = 1;
    if (n > kMaxElementCount) n = kMaxElementCount;
    if (n < kMinElementCount) n = kMinElementCount;
    return static_cast<std::int32_t>(n);
}

// The version has no range of its own: saturated into 32 bits.
constexpr std::int32_t ClampVersion(std::int64_t n) {
    if (n < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (n > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(n);
}

// A real that is not at least `lower` (NaN included) gives `lower`; one above
// kMaxMagnitude gives kMaxMagnitude.
inline double ClampAtLeast(double x, double lower) {
    if (!(x >= lower)) return lower;
    return ClampMagnitude(x);
}

inline double ClampAxialStiffness(double x) { return ClampAtLeast(x, kMinAxialStiffness); }
inline double ClampCircumference(double x) { return ClampAtLeast(x, kMinCircumference); }
inline double ClampPointResistance(double x) { return ClampAtLeast(x, kMinPointResistance); }
inline double ClampPointQuake(double x) { return ClampAtLeast(x, kMinPointQuake); }
inline double ClampLayerThickness(double x) { return ClampAtLeast(x, kMinLayerThickness); }
inline double ClampLayerShearStrength(double x) { return ClampAtLeast(x, kMinLayerShearStrength); }
inline double ClampLayerUnitWeight(double x) { return ClampAtLeast(x, kMinLayerUnitWeight); }
inline double ClampLayerStressRatio(double x) { return ClampAtLeast(x, kMinLayerStressRatio); }
inline double ClampLayerQuake(double x) { return ClampAtLeast(x, kMinLayerQuake); }

// A force has no bound but the magnitude limit (tension is negative); NaN gives 0.
inline double ClampStepForce(double x) { return ClampMagnitude(x); }

}  // namespace kst
