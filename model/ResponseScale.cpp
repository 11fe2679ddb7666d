// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "ResponseScale.h"

#include <cfloat>
#include <cmath>

namespace kst {

double LargestMagnitude(const double* values, int last) {
    double largest = 0.0;
    for (int j = 0; j <= last; ++j) {
        const double magnitude = std::fabs(values[j]);
        if (magnitude > largest) largest = magnitude;
    }
    return largest;
}

ResponseScale ComputeResponseScale(double max) {
    const ResponseScale undefined{false, 0.0, 0, 0.0};
    if (!std::isfinite(max) || max < DBL_MIN) return undefined;
    const int e = static_cast<int>(std::floor(std::log10(max)));
    // Built by repeated multiplication: a unit of 0.1 to a power may fall a
    // hair short of the power of ten, and k then takes one step more.
    double unit = 1.0;
    if (e > 1) {
        for (int i = 0; i < e; ++i) unit *= 10.0;
    } else if (e < 0) {
        for (int i = 0; i < -e; ++i) unit *= 0.1;
    }
    if (!(unit > 0.0) || !std::isfinite(unit)) return undefined;
    int k = 1;
    while (k * unit < max) {
        if (k == kMaxScaleSteps) return undefined;
        ++k;
    }
    const double nice = k * unit;
    if (!std::isfinite(nice)) return undefined;
    return ResponseScale{true, unit, k, nice};
}

}  // namespace kst
