// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Load stepping with the status iteration: the whole analysis of a pile,
// without any window. Reports through an observer.

#include "AnalysisWork.h"
#include "model/AnalysisSummary.h"
#include "model/Problem.h"

namespace kst {

// Added to the quakes when spring states are judged, m. Not used when sets move.
inline constexpr double kStateTolerance = 1e-6;

// How RunAnalysis reports. The calls come in this order: for each step made,
// StepSolved (after stepDisplacement[step] is stored, before the sets move);
// then either AnalysisCompleted (after resultsValid is set true), or the
// no-equilibrium message followed by AnalysisAbandoned (after resultsValid is
// set false). The no-convergence message may precede a StepSolved.
class AnalysisObserver {
public:
    virtual ~AnalysisObserver() = default;
    // Shows a message of the analysis; returns when the user has acknowledged it.
    virtual void ShowAnalysisMessage(const char* text) = 0;
    // nodeDisplacement of the work record holds the profile of `step` (1..stepCount).
    virtual void StepSolved(int step) = 0;
    virtual void AnalysisAbandoned() = 0;
    virtual void AnalysisCompleted() = 0;
};

// Shows nothing and draws nothing: for analyses whose results are read afterwards.
class SilentObserver final : public AnalysisObserver {
public:
    void ShowAnalysisMessage(const char*) override {}
    void StepSolved(int) override {}
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}
};

// Every spring elastic about its present set: the point and the shaft springs
// 0..n-1 (the states beyond n are not touched). Inline: it runs at every step.
inline void ResetSpringStates(const Problem& problem, AnalysisWork& work) {
    work.pointState = 0;
    const int n = problem.elementCount;
    for (int j = 0; j < n; ++j) work.springState[j] = 0;
}

// Judges every spring's state anew from nodeDisplacement with the tolerance
// kStateTolerance; returns and stores stateChangeCount.
int UpdateSpringStates(const Problem& problem, AnalysisWork& work);

// Moves the permanent sets of the springs that slipped, without tolerance.
void UpdatePermanentSets(const Problem& problem, AnalysisWork& work);

// Runs steps 1..stepCount from an unloaded pile. Writes stepDisplacement of
// every step made (never of step 0), resultStepCount (the steps from 0 that
// hold results of this run) and resultsValid; may raise pointQuake. A failed
// solution abandons the run: the failing and later steps keep their old
// displacements. When `summary` is given, it is filled for this run. Allocates
// nothing.
AnalysisOutcome RunAnalysis(Problem& problem, AnalysisWork& work, AnalysisObserver& observer,
                            AnalysisSummary* summary = nullptr);

}  // namespace kst
