// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "AnalysisWork.h"

namespace kst {

// Builds the elements and shaft springs in one walk down the pile, each element starting from the
// stress the one above left at their shared node.
void DiscretisePile(const Problem& problem, AnalysisWork& work) {
    const double ea2 = 2.0 * problem.axialStiffness;
    // The walk writes only lower nodes, and element 1 reads this stress.
    work.nodeDepth[0] = 0.0;
    work.nodeEffectiveStress[0] = 0.0;
    WalkElements(problem, problem.elementCount, [&](int e, double top, double delta, double, int k) {
        const int j = e - 1;
        work.elementLength[e] = delta;
        work.elementAxialTerm[e] = ea2 / work.elementLength[e];
        work.elementLayer[e] = k;
        work.nodeDepth[e] = top + delta;
        // With unit weight 10 and elements of 2 m the nodes get 0, 20, 40, so element 2 has a mean
        // of 30.
        work.nodeEffectiveStress[e] = work.nodeEffectiveStress[e - 1] + problem.layerUnitWeight[k] * delta;
        const double meanStress = (work.nodeEffectiveStress[e - 1] + work.nodeEffectiveStress[e]) / 2.0;
        const double capacity = (problem.layerStressRatio[k] * meanStress + problem.layerShearStrength[k]) *
                                problem.circumference * work.elementLength[e];
        work.springCapacityDown[j] = capacity;
        work.springCapacityUp[j] = capacity;
        work.springQuakeDown[j] = problem.layerQuake[k];
        work.springQuakeUp[j] = problem.layerQuake[k];
        // Positive quakes keep the divisor above zero; a spring without capacity gets zero
        // stiffness.
        work.springStiffness[j] =
            (work.springCapacityDown[j] + work.springCapacityUp[j]) / (work.springQuakeDown[j] + work.springQuakeUp[j]);
        work.springSet[j] = 0.0;
        work.springState[j] = 0;
    });
    work.pointState = 0;
    work.pointSet = 0.0;
}

}  // namespace kst
