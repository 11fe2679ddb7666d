// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The axial force down the pile at two steps of an analysis, kept while it
// runs for the report's load-transfer page: the step of the largest top force
// and the last step stored. No Qt.

#include "analysis/AnalysisWork.h"
#include "analysis/PileResults.h"
#include "model/Problem.h"

namespace kst {

// N against depth at one solved step, with the forces the page's table shows.
struct AxialForceCurve {
    int step;                      // 1..stepCount; 0 when none is kept
    int nodeCount;                 // elementCount + 1
    double topForce;               // F, kN
    double topDisplacement;        // m
    double shaftForce;             // sum of the shaft spring forces, kN
    double pointForce;             // kN
    double depth[kMaxNodes];       // m, from the top
    double axialForce[kMaxNodes];  // N, kN, positive in compression
};

// What the load-transfer page takes of an analysis.
struct LoadTransfer {
    // The step of the largest |top force| so far; of equal ones the first.
    AxialForceCurve largest;
    AxialForceCurve last;  // the last step stored
};

// Keeps a LoadTransfer during RunAnalysis: Start before it, StepSolved from
// the observer's StepSolved. Large (a step's results as scratch); make it once
// and keep it. Allocates nothing.
class LoadTransferKeeper {
public:
    // Forgets what an earlier analysis left.
    void Start();
    // Copies what it keeps of `step` out of the work record (see TakeStepResults).
    void StepSolved(const Problem& problem, const AnalysisWork& work, int step);
    const LoadTransfer& Kept() const { return kept_; }

private:
    StepResults results_;
    LoadTransfer kept_{};
};

// Whether `transfer` was kept by the analysis whose results `problem` holds:
// its last step is the record's last step with a result, and both its steps
// have the record's element count, top force and displacement.
bool LoadTransferMatches(const Problem& problem, const LoadTransfer& transfer);

}  // namespace kst
