// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The scale of the pile-top response: the largest magnitude of the step forces
// or displacements, and the grid unit that the printed graph puts on each axis.
// Shared by the window's response plot and the printed report; no Qt.

namespace kst {

// Largest |values[j]| for j = 0..last, starting from 0 and replaced only by a
// strictly larger magnitude (NaN never counts). 0 when last < 0.
double LargestMagnitude(const double* values, int last);

// The grid of one axis of the response graph: lines at multiples of `unit`,
// k of them on each side of the origin, reaching nice = k * unit.
struct ResponseScale {
    bool defined;  // false when the maximum gives no usable scale
    double unit;
    int k;
    double nice;
};

// Longest k a scale may take. A finite positive maximum needs at most 100
// (a maximum below 100 on the unit 1).
inline constexpr int kMaxScaleSteps = 1000;

// The scale of an axis whose largest absolute value is `max`: unit is 10 to the
// power floor(log10(max)), except 1 for a maximum in [10, 100); k the smallest
// integer >= 1 with k * unit >= max. Not defined for a maximum that is zero,
// subnormal, not finite or negative, nor when k * unit overflows.
ResponseScale ComputeResponseScale(double max);

}  // namespace kst
