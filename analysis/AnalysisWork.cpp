// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "AnalysisWork.h"

namespace kst {

void DiscretisePile(const Problem& problem, AnalysisWork& work) {
    const int n = problem.elementCount;
    double pileLength = 0.0;
    for (int k = 0; k < problem.layerCount; ++k) pileLength += problem.layerThickness[k];
    const double delta = pileLength / n;
    const double ea2 = 2.0 * problem.axialStiffness;

    work.nodeDepth[0] = 0.0;
    work.nodeEffectiveStress[0] = 0.0;
    int k = 0;              // layer of the current element
    double layerTop = 0.0;  // depth of the top of that layer
    for (int e = 1; e <= n; ++e) {
        const int j = e - 1;
        work.elementLength[e] = delta;
        work.elementAxialTerm[e] = ea2 / work.elementLength[e];
        work.nodeDepth[e] = work.nodeDepth[e - 1] + delta;
        const double midpoint = work.nodeDepth[e - 1] + delta / 2.0;
        // One step down at most per element; a midpoint exactly at the bottom
        // of a layer stays in the upper layer.
        if (layerTop + problem.layerThickness[k] < midpoint && k + 1 < problem.layerCount) {
            layerTop += problem.layerThickness[k];
            ++k;
        }
        work.nodeEffectiveStress[e] = work.nodeEffectiveStress[e - 1] + problem.layerUnitWeight[k] * delta;
        const double meanStress = (work.nodeEffectiveStress[e - 1] + work.nodeEffectiveStress[e]) / 2.0;
        const double capacity = (problem.layerStressRatio[k] * meanStress + problem.layerShearStrength[k]) *
                                problem.circumference * work.elementLength[e];
        work.springCapacityDown[j] = capacity;
        work.springCapacityUp[j] = capacity;
        work.springQuakeDown[j] = problem.layerQuake[k];
        work.springQuakeUp[j] = problem.layerQuake[k];
        work.springStiffness[j] =
            (work.springCapacityDown[j] + work.springCapacityUp[j]) / (work.springQuakeDown[j] + work.springQuakeUp[j]);
        work.springSet[j] = 0.0;
        work.springState[j] = 0;
    }
    work.pointState = 0;
    work.pointSet = 0.0;
}

}  // namespace kst
