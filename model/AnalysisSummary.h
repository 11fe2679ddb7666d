// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// What one analysis did, step by step: plain data for the outputs that report
// on it (the report, the batch, the Python module), kept apart from the engine.

#include "Problem.h"

namespace kst {

// A step ends once more than this many passes have been made (at most 1001).
inline constexpr int kIterationLimit = 1000;

// The messages of an analysis: no equilibrium abandons the run, no
// convergence keeps the last pass of a step and goes on.
inline constexpr const char* kNoEquilibriumMessage =
    "Error : Total resistance practically zero.\n"
    "No equilibrium possible. Insufficient strength.\n"
    "No output given.\n";
inline constexpr const char* kNoConvergenceMessage = "Error : No convergence after 1000 iterations.";

enum class AnalysisOutcome { Completed, Abandoned };

// What one analysis did, step by step, for the outputs that report on it. Of
// fixed size, like the records.
struct AnalysisSummary {
    // Passes made in each step; 0 for step 0 and for the steps not made. A step
    // of kIterationLimit + 1 passes did not converge.
    int passes[kMaxStepCount + 1];
    // The last step whose displacement was stored: stepCount when completed,
    // the step before the failing one when abandoned (0 when step 1 failed).
    int lastStep;
    AnalysisOutcome outcome;
};

// Whether step `step` of `summary` ended at the iteration limit, with the
// solution of its last pass.
inline bool StepNotConverged(const AnalysisSummary& summary, int step) {
    return step >= 0 && step <= kMaxStepCount && summary.passes[step] > kIterationLimit;
}

}  // namespace kst
