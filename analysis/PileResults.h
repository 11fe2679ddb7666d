// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// What the pile carries: the axial force down the pile, the force and the
// mobilised friction of every shaft spring and the point at one solved step,
// and the capacities and mesh advice that follow from the input alone.
//
// Sign convention as everywhere: displacements positive downward, the top
// force positive pushing down, axial forces positive in compression, a spring
// force positive when it resists downward movement. Units: m, kN, kN/m².

#include <string>
#include <vector>

#include "AnalysisWork.h"
#include "model/Problem.h"

namespace kst {

// The results of one solved step, copied out of the work record. Of fixed
// size: an observer keeps one (or copies of one) without allocating.
// Element arrays are indexed 0..n-1 for elements 1..n; node arrays 0..n.
struct StepResults {
    int step;           // 1..stepCount
    int passes;         // passes of the status iteration made in this step
    int elementCount;   // n
    double force;       // top force F, kN
    double shaftForce;  // sum of the shaft spring forces, kN
    double pointForce;  // force of the point spring, kN (never negative)
    int pointState;     // 0 elastic, +1 resistance reached, -1 separated
    double pointSet;    // m, permanent set of the point at the time of the step

    double nodeDepth[kMaxNodes];         // m
    double nodeDisplacement[kMaxNodes];  // m
    // N(z_i) = F - (sum of the shaft spring forces of elements 1..i), kN: N(0)
    // = F, and N(L) equals the point force up to the solver's rounding.
    double nodeAxialForce[kMaxNodes];

    double elementTop[kMaxElements];     // m
    double elementBottom[kMaxElements];  // m
    int elementLayer[kMaxElements];      // layer number 1..layerCount the element takes
    // Normal force EA (u_top - u_bottom) / length, kN: the mean of its nodes' N.
    double elementAxialForce[kMaxElements];
    // Shaft spring force S = k (mean displacement) + offset of the step's last
    // pass: the force that the equilibrium holds, kN.
    double shaftSpringForce[kMaxElements];
    double unitFriction[kMaxElements];  // S / (circumference x element length), kN/m²
    double capacityDown[kMaxElements];  // kN
    double capacityUp[kMaxElements];    // kN
    // S over the capacity in S's direction, -1..1; exactly +1 or -1 where the
    // spring slips. Where that capacity is zero: the state (+1, -1 or 0).
    double mobilised[kMaxElements];
    int state[kMaxElements];   // 0 elastic, +1 slipping down, -1 slipping up
    double set[kMaxElements];  // m, permanent set at the time of the step
};

// Copies the results of `step` out of the work record. Call it where
// AnalysisObserver::StepSolved is called (after the step is solved, before the
// sets move); the spring terms of the work record are those of the step's last
// pass. Allocates nothing.
void TakeStepResults(const Problem& problem, const AnalysisWork& work, int step, StepResults& out);

// The force of every shaft spring at a solved step, kN: forces[j] for spring
// j (0..n-1), and the point force, as TakeStepResults gives them
// (shaftSpringForce and pointForce). Called where TakeStepResults may be.
// Their sum in spring order, SumOfShaftForces, is its shaftForce to the bit.
void TakeSpringForces(const Problem& problem, const AnalysisWork& work, double* forces, double& pointForce);
double SumOfShaftForces(const double* forces, int elementCount);

// Text of a spring state for tables: "elastic", "slipping down", "slipping up".
const char* SpringStateName(int state);
// Text of the point state: "elastic", "resistance reached", "separated".
const char* PointStateName(int state);

// What the pile can carry at the element count given, from the input alone.
struct PileCapacity {
    double shaftDown;    // sum of the shaft capacities down, kN
    double shaftUp;      // sum of the shaft capacities up, kN
    double point;        // point resistance, kN
    double compression;  // shaftDown + point, kN
    double tension;      // shaftUp, kN
    int layerCount;
    // Each layer's share of shaftDown (0..1; all 0 when shaftDown is 0), and
    // the number of elements that take it.
    double layerShare[kMaxLayerCount];
    int layerElements[kMaxLayerCount];
};

// The capacities of `problem` as the analysis models them (the same
// discretisation, layer rule and spring capacities). `work` is scratch space;
// its contents are replaced.
PileCapacity EvaluateCapacity(const Problem& problem, AnalysisWork& work);
PileCapacity EvaluateCapacity(const Problem& problem);
// The same from `work` as DiscretisePile(problem, work) left it; RunAnalysis
// discretises first and changes none of the capacities, so after it too.
PileCapacity CapacityOfDiscretised(const Problem& problem, const AnalysisWork& work);

// Above this value of lambda*h (lambda = sqrt(k / EA), k the elastic shaft
// stiffness per metre, h the element length) the mesh advice warns that the
// elements are too long for the shaft stiffness. The discrete profile
// zig-zags from node to node above 2.
inline constexpr double kMeshAdviceLambdaH = 1.0;

// Advice on the element count, in the batch's words (no trailing full stop),
// for example "element 2 takes layer 2 (0.100 m thick) although its midpoint
// lies in layer 3; with at least 19 elements every element takes the layer of
// its midpoint". Never a correction: the analysis runs as the input says.
// Empty when the mesh gives no reason for advice.
std::vector<std::string> MeshAdvice(const Problem& problem);

}  // namespace kst
