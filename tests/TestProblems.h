// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Problems that several test programs start from.

#include "model/Problem.h"

namespace kst {

// A new problem as a value, every byte defined.
inline Problem NewProblem() {
    Problem problem{};
    InitNewProblem(problem);
    return problem;
}

// Makes `p` a pile whose first step never settles: soft (EA 5000 kN), ten
// elements and quakes of 5 mm, loaded close to its capacity (1680 kN, then
// 1600 kN). The spring states cycle between two patterns, so step 1 makes
// 1001 passes and the analysis goes on.
inline void MakeCyclingPile(Problem& p) {
    p.axialStiffness = 5000.0;
    p.elementCount = 10;
    p.pointQuake = 0.005;
    for (double& q : p.layerQuake) q = 0.005;
    p.stepCount = 2;
    p.stepForce[1] = 1680.0;
    p.stepForce[2] = 1600.0;
}

}  // namespace kst
