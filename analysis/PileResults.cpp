// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "PileResults.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "model/NumberText.h"

namespace kst {
namespace {

// The state a shaft spring had in the step's last pass, read from the terms
// that pass was formed with (the states of the work record are already judged
// anew from its solution, which differs only in a step that did not converge).
// A spring of no stiffness has the same terms in every state: its judged state
// is taken.
int PassSpringState(const AnalysisWork& work, int j) {
    const int e = j + 1;
    if (work.springStiffness[j] == 0.0) return work.springState[j];
    if (work.elementStiffness[e] != 0.0) return 0;
    return work.elementForceOffset[e] > 0.0 ? 1 : -1;
}

int PassPointState(const Problem& problem, const AnalysisWork& work) {
    if (work.pointStiffness != 0.0) return 0;
    if (problem.pointResistance == 0.0) return work.pointState;
    return work.pointForceOffset > 0.0 ? 1 : -1;
}

// The share of the capacity in the force's direction; an elastic spring judged
// within the state tolerance may carry a little more than its capacity, and
// shows as fully mobilised.
double Mobilised(double force, double capacityDown, double capacityUp, int state) {
    const double capacity = force >= 0.0 ? capacityDown : capacityUp;
    if (!(capacity > 0.0)) return state;
    return std::clamp(force / capacity, -1.0, 1.0);
}

// Whatever the locale of the process: "%.Pf".
std::string Fixed(double value, int precision) { return FormatFixed(value, 0, precision); }

std::string Count(int value) { return std::to_string(value); }

// The layer whose depth range holds `depth` (a depth exactly at a layer's
// bottom belongs to that layer), with the layer tops accumulated as the
// element walk accumulates them.
int LayerAtDepth(const Problem& problem, double depth) {
    double layerTop = 0.0;
    for (int k = 0; k + 1 < problem.layerCount; ++k) {
        if (!(layerTop + problem.layerThickness[k] < depth)) return k;
        layerTop += problem.layerThickness[k];
    }
    return problem.layerCount - 1;
}

// What the layer rule does with `elementCount` elements.
struct LayerRuleCheck {
    int firstWrongElement = 0;  // 0: every element takes the layer of its midpoint
    int takenLayer = 0;         // of that element (indices)
    int midpointLayer = 0;
    bool layerTaken[kMaxLayerCount] = {};
};

LayerRuleCheck CheckLayerRule(const Problem& problem, int elementCount) {
    LayerRuleCheck check;
    WalkElements(problem, elementCount, [&](int e, double, double, double midpoint, int k) {
        check.layerTaken[k] = true;
        if (check.firstWrongElement != 0) return;
        const int m = LayerAtDepth(problem, midpoint);
        if (m != k) {
            check.firstWrongElement = e;
            check.takenLayer = k;
            check.midpointLayer = m;
        }
    });
    return check;
}

bool EveryLayerTaken(const Problem& problem, const LayerRuleCheck& check) {
    for (int k = 0; k < problem.layerCount; ++k) {
        if (!check.layerTaken[k]) return false;
    }
    return true;
}

// The least element count from which on, up to the largest, every count
// passes `passes`, found from `sufficient`, a count from which on every count
// passes in exact arithmetic; 0 when no count up to the largest passes.
template <class Passes>
int LeastCountFromWhichOn(int sufficient, Passes&& passes) {
    int least = std::clamp(sufficient, kMinElementCount, kMaxElementCount);
    // Rounding can fail a count that exact arithmetic passes, where a midpoint
    // falls on a layer boundary: step up past it.
    while (least <= kMaxElementCount && !passes(least)) ++least;
    if (least > kMaxElementCount) return 0;
    while (least > kMinElementCount && passes(least - 1)) --least;
    return least;
}

// The largest lambda*h of the elastic shaft springs (lambda = sqrt(k / EA), k
// the spring's stiffness per metre of shaft), with the element where it is.
struct LambdaH {
    double value = 0.0;
    int element = 0;
};

LambdaH LargestLambdaH(const Problem& problem, AnalysisWork& work) {
    DiscretisePile(problem, work);
    LambdaH largest;
    for (int e = 1; e <= problem.elementCount; ++e) {
        const double h = work.elementLength[e];
        const double value = std::sqrt(work.springStiffness[e - 1] * h / problem.axialStiffness);
        if (value > largest.value) largest = {value, e};
    }
    return largest;
}

}  // namespace

void TakeStepResults(const Problem& problem, const AnalysisWork& work, int step, StepResults& out) {
    const int n = problem.elementCount;
    const double* u = work.nodeDisplacement;
    out.step = step;
    out.passes = work.iterationCount;
    out.elementCount = n;
    out.force = problem.stepForce[step];

    double axialForce = out.force;
    double shaftForce = 0.0;
    out.nodeDepth[0] = work.nodeDepth[0];
    out.nodeDisplacement[0] = u[0];
    out.nodeAxialForce[0] = axialForce;
    for (int j = 0; j < n; ++j) {
        const int e = j + 1;
        const double length = work.elementLength[e];
        const double force = work.elementStiffness[e] * ((u[j] + u[e]) / 2.0) + work.elementForceOffset[e];
        const int state = PassSpringState(work, j);
        shaftForce += force;
        axialForce -= force;
        out.nodeDepth[e] = work.nodeDepth[e];
        out.nodeDisplacement[e] = u[e];
        out.nodeAxialForce[e] = axialForce;
        out.elementTop[j] = work.nodeDepth[j];
        out.elementBottom[j] = work.nodeDepth[e];
        out.elementLayer[j] = work.elementLayer[e] + 1;
        out.elementAxialForce[j] = problem.axialStiffness * (u[j] - u[e]) / length;
        out.shaftSpringForce[j] = force;
        out.unitFriction[j] = force / (problem.circumference * length);
        out.capacityDown[j] = work.springCapacityDown[j];
        out.capacityUp[j] = work.springCapacityUp[j];
        out.mobilised[j] = Mobilised(force, work.springCapacityDown[j], work.springCapacityUp[j], state);
        out.state[j] = state;
        out.set[j] = work.springSet[j];
    }
    out.shaftForce = shaftForce;
    out.pointForce = work.pointStiffness * u[n] + work.pointForceOffset;
    out.pointState = PassPointState(problem, work);
    out.pointSet = work.pointSet;
}

void TakeSpringForces(const Problem& problem, const AnalysisWork& work, double* forces, double& pointForce) {
    const int n = problem.elementCount;
    const double* u = work.nodeDisplacement;
    for (int j = 0; j < n; ++j) {
        const int e = j + 1;
        forces[j] = work.elementStiffness[e] * ((u[j] + u[e]) / 2.0) + work.elementForceOffset[e];
    }
    pointForce = work.pointStiffness * u[n] + work.pointForceOffset;
}

double SumOfShaftForces(const double* forces, int elementCount) {
    double sum = 0.0;
    for (int j = 0; j < elementCount; ++j) sum += forces[j];
    return sum;
}

const char* SpringStateName(int state) {
    if (state > 0) return "slipping down";
    if (state < 0) return "slipping up";
    return "elastic";
}

const char* PointStateName(int state) {
    if (state > 0) return "resistance reached";
    if (state < 0) return "separated";
    return "elastic";
}

PileCapacity EvaluateCapacity(const Problem& problem, AnalysisWork& work) {
    DiscretisePile(problem, work);
    return CapacityOfDiscretised(problem, work);
}

PileCapacity CapacityOfDiscretised(const Problem& problem, const AnalysisWork& work) {
    PileCapacity capacity{};
    capacity.layerCount = problem.layerCount;
    double layerDown[kMaxLayerCount] = {};
    for (int j = 0; j < problem.elementCount; ++j) {
        const int k = work.elementLayer[j + 1];
        capacity.shaftDown += work.springCapacityDown[j];
        capacity.shaftUp += work.springCapacityUp[j];
        layerDown[k] += work.springCapacityDown[j];
        ++capacity.layerElements[k];
    }
    capacity.point = problem.pointResistance;
    capacity.compression = capacity.shaftDown + capacity.point;
    capacity.tension = capacity.shaftUp;
    for (int k = 0; k < problem.layerCount; ++k) {
        capacity.layerShare[k] = capacity.shaftDown > 0.0 ? layerDown[k] / capacity.shaftDown : 0.0;
    }
    return capacity;
}

PileCapacity EvaluateCapacity(const Problem& problem) {
    const auto work = std::make_unique<AnalysisWork>();
    return EvaluateCapacity(problem, *work);
}

std::vector<std::string> MeshAdvice(const Problem& problem) {
    std::vector<std::string> advice;
    const int n = problem.elementCount;
    double pileLength = 0.0;
    double thinnest = problem.layerThickness[0];
    double thinnestBelowTop = 0.0;  // of layers 2.., 0 for a single layer
    for (int k = 0; k < problem.layerCount; ++k) {
        pileLength += problem.layerThickness[k];
        thinnest = std::min(thinnest, problem.layerThickness[k]);
        if (k > 0) {
            thinnestBelowTop =
                k == 1 ? problem.layerThickness[k] : std::min(thinnestBelowTop, problem.layerThickness[k]);
        }
    }

    // The layer rule. With elements no longer than every layer below the
    // first, at most one layer boundary lies between two midpoints, so every
    // element takes the layer of its midpoint; no longer than every layer, and
    // every layer holds a midpoint.
    const LayerRuleCheck check = CheckLayerRule(problem, n);
    if (check.firstWrongElement != 0) {
        const int least = LeastCountFromWhichOn(
            thinnestBelowTop > 0.0 ? static_cast<int>(std::ceil(pileLength / thinnestBelowTop)) : kMinElementCount,
            [&](int count) { return CheckLayerRule(problem, count).firstWrongElement == 0; });
        const std::string remedy =
            least != 0 ? "with at least " + Count(least) + " elements every element takes the layer of its midpoint"
                       : std::string("no element count up to 1000 gives every element the layer of its midpoint");
        advice.push_back("element " + Count(check.firstWrongElement) + " takes layer " + Count(check.takenLayer + 1) +
                         " (" + Fixed(problem.layerThickness[check.takenLayer], 3) +
                         " m thick) although its midpoint lies in layer " + Count(check.midpointLayer + 1) + "; " +
                         remedy);
    }
    if (!EveryLayerTaken(problem, check)) {
        const int least = LeastCountFromWhichOn(static_cast<int>(std::ceil(pileLength / thinnest)), [&](int count) {
            const LayerRuleCheck c = CheckLayerRule(problem, count);
            return c.firstWrongElement == 0 && EveryLayerTaken(problem, c);
        });
        const std::string remedy =
            least != 0 ? "with at least " + Count(least) + " elements every layer is taken by the elements of its depth"
                       : std::string("no element count up to 1000 gives every layer an element");
        for (int k = 0; k < problem.layerCount; ++k) {
            if (check.layerTaken[k]) continue;
            advice.push_back("layer " + Count(k + 1) + " (" + Fixed(problem.layerThickness[k], 3) +
                             " m) is taken by no element; " + remedy);
        }
    }

    // Elements too long for the shaft stiffness. lambda*h grows with the
    // element length h (the spring stiffness of an element grows with h too),
    // so the count that brings it down is found by scaling and then checked.
    // Not value-initialised: DiscretisePile writes all that is read of it.
    const std::unique_ptr<AnalysisWork> work(new AnalysisWork);
    const LambdaH largest = LargestLambdaH(problem, *work);
    if (largest.value > kMeshAdviceLambdaH) {
        const int layer = work->elementLayer[largest.element] + 1;
        Problem finer = problem;
        int least = std::min(kMaxElementCount, static_cast<int>(std::ceil(n * largest.value / kMeshAdviceLambdaH)));
        finer.elementCount = least;
        while (least < kMaxElementCount && LargestLambdaH(finer, *work).value > kMeshAdviceLambdaH) {
            finer.elementCount = ++least;
        }
        const double atLeast = LargestLambdaH(finer, *work).value;
        const std::string remedy =
            atLeast <= kMeshAdviceLambdaH
                ? "with at least " + Count(least) + " elements it stays at or below " + Fixed(kMeshAdviceLambdaH, 1)
                : "even 1000 elements leave it at " + Fixed(atLeast, 2);
        advice.push_back(
            "elements of " + Fixed(pileLength / n, 3) + " m are long for the shaft stiffness of layer " + Count(layer) +
            ": lambda*h = " + Fixed(largest.value, 2) + ", above " + Fixed(kMeshAdviceLambdaH, 1) +
            " (lambda = sqrt(k/EA); the displacement profile zig-zags from node to node above 2); " + remedy);
    }
    return advice;
}

}  // namespace kst
