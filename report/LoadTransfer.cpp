// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "LoadTransfer.h"

#include <cmath>
#include <cstring>

namespace kst {
namespace {

// Copies axial-force curves out of a running analysis and later tells whether they belong to a
// given record. Start marks both curves as empty; each StepSolved then overwrites the last curve
// and, when the top force has grown in magnitude, the largest one too. LoadTransferMatches
// compares the kept pair with the problem's results.
void CopyCurve(const StepResults& r, AxialForceCurve& curve) {
    curve.step = r.step;
    curve.nodeCount = r.elementCount + 1;
    curve.topForce = r.force;
    curve.topDisplacement = r.nodeDisplacement[0];
    curve.shaftForce = r.shaftForce;
    curve.pointForce = r.pointForce;
    const auto bytes = static_cast<std::size_t>(curve.nodeCount) * sizeof(double);
    std::memcpy(curve.depth, r.nodeDepth, bytes);
    std::memcpy(curve.axialForce, r.nodeAxialForce, bytes);
}

}  // namespace

void LoadTransferKeeper::Start() {
    kept_.largest.step = 0;
    kept_.last.step = 0;
}

void LoadTransferKeeper::StepSolved(const Problem& problem, const AnalysisWork& work, int step) {
    TakeStepResults(problem, work, step, results_);
    CopyCurve(results_, kept_.last);
    // The strict > keeps the first of equal magnitudes: forces of 500, -800 and 800 leave the step
    // of -800. Step 0 means nothing is kept yet, so the first step is taken even with zero force.
    if (kept_.largest.step == 0 || std::fabs(results_.force) > std::fabs(kept_.largest.topForce))
        CopyCurve(results_, kept_.largest);
}

bool LoadTransferMatches(const Problem& problem, const LoadTransfer& transfer) {
    // A run abandoned at step 7 has its last result at step 6.
    const int lastResult = problem.resultsValid ? problem.stepCount : problem.resultStepCount - 1;
    // A curve of the record's step, mesh, force and displacement.
    const auto ofRecord = [&](const AxialForceCurve& c) {
        // The step range is tested first because it guards the indexing of the step arrays.
        return c.step >= 1 && c.step <= lastResult && c.nodeCount == problem.elementCount + 1 &&
               c.topForce == problem.stepForce[c.step] && c.topDisplacement == problem.stepDisplacement[c.step];
    };
    return lastResult >= 1 && transfer.last.step == lastResult && ofRecord(transfer.last) && ofRecord(transfer.largest);
}

}  // namespace kst
