// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The work record of the analysis engine: the one-dimensional finite-element
// model of the pile. Fixed capacity for the largest model (1000 elements,
// 1001 nodes); it lives as long as the program and every analysis reuses it.
//
// Node i (0..n) lies at nodeDepth[i]; node 0 is the pile top, node n the point.
// Element e (1..n) lies between nodes e-1 and e. Shaft spring j (0..n-1)
// belongs to element j+1. Displacements are positive downward; a positive
// spring force resists downward movement. Units: m, kN, kN/m², kN/m.

#include "model/Problem.h"

namespace kst {

inline constexpr int kMaxElements = kMaxElementCount;
inline constexpr int kMaxNodes = kMaxElementCount + 1;

// Slots 1..3 of an equation row hold its entries, slot 4 the right-hand side
// (coefficients) or the number of entries in use (columns). Slot 0 is unused,
// so the slots keep the numbers they are known by.
inline constexpr int kRowSlots = 5;
inline constexpr int kRhsSlot = 4;
inline constexpr int kCountSlot = 4;
inline constexpr int kMaxRowEntries = 3;

struct AnalysisWork {
    // Node arrays, index 0..n.
    double nodeDepth[kMaxNodes];            // m below the pile top
    double nodeEffectiveStress[kMaxNodes];  // kN/m²
    double nodeDisplacement[kMaxNodes];     // m, of the last successful solution

    // Element arrays, index 1..n (slot 0 unused).
    double elementLength[kMaxNodes];       // m
    double elementAxialTerm[kMaxNodes];    // kN/m, 2 EA / elementLength
    double elementStiffness[kMaxNodes];    // kN/m, linearised spring of the pass
    double elementForceOffset[kMaxNodes];  // kN
    int elementLayer[kMaxNodes];           // index 0..layerCount-1 of the layer the element takes

    // Shaft springs, index 0..n-1.
    double springCapacityDown[kMaxElements];  // kN
    double springCapacityUp[kMaxElements];    // kN
    double springQuakeDown[kMaxElements];     // m
    double springQuakeUp[kMaxElements];       // m
    double springStiffness[kMaxElements];     // kN/m
    double springSet[kMaxElements];           // m, permanent set
    int springState[kMaxElements];            // 0 elastic, +1 slipping down, -1 slipping up

    // Point spring.
    double pointStiffness;    // kN/m, linearised for the pass
    double pointForceOffset;  // kN
    double pointSet;          // m
    int pointState;           // 0 elastic, +1 resistance reached, -1 separated

    // Equation rows, one per node 0..n.
    double rowCoefficients[kMaxNodes][kRowSlots];
    int rowColumns[kMaxNodes][kRowSlots];
    int rowCount;  // rows assembled: n + 1

    // The rows 0..n-1 as the one-sweep pass leaves them eliminated, both
    // scaled by 1 / pivot, for its way back up the pile. Row n's right-hand
    // side becomes nodeDisplacement[n].
    double sweptUpper[kMaxNodes];  // coefficient of column i+1: slot 2 of row i after SolveSystem
    double sweptRhs[kMaxNodes];    // right-hand side: slot 4 of row i before the back substitution

    int stateChangeCount;  // springs whose state the last update changed
    int iterationCount;    // passes made so far in the current step, whenever the observer is called
};

// The equal elements of a pile of `elementCount` elements, from the top down,
// and the layer each takes: the layer steps down at most one per element, when
// the element's midpoint lies below the bottom of the present layer (a midpoint
// exactly at a layer's bottom stays in that layer). Calls
// visit(e, top, length, midpoint, layer) for e = 1..elementCount, with depths
// in m and the layer's index 0..layerCount-1. Node depths are accumulated
// element by element: top of element e+1 = top + length.
template <class Visit>
void WalkElements(const Problem& problem, int elementCount, Visit&& visit) {
    double pileLength = 0.0;
    for (int k = 0; k < problem.layerCount; ++k) pileLength += problem.layerThickness[k];
    const double delta = pileLength / elementCount;
    double top = 0.0;
    int k = 0;              // layer of the current element
    double layerTop = 0.0;  // depth of the top of that layer
    for (int e = 1; e <= elementCount; ++e) {
        const double midpoint = top + delta / 2.0;
        if (layerTop + problem.layerThickness[k] < midpoint && k + 1 < problem.layerCount) {
            layerTop += problem.layerThickness[k];
            ++k;
        }
        visit(e, top, delta, midpoint, k);
        top = top + delta;
    }
}

// Fills the model from the problem: node depths (accumulated element by
// element), effective stresses, the axial term of every element, and the shaft
// springs of every element, each element taking its layer by a
// once-per-element step down the layers. Puts every set and state back to zero.
// Leaves nodeDisplacement as it was.
// Relies on the record's limits and on positive thicknesses and quakes.
void DiscretisePile(const Problem& problem, AnalysisWork& work);

}  // namespace kst
