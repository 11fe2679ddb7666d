// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "RunAnalysis.h"

#include "StiffnessSystem.h"

namespace kst {
int UpdateSpringStates(const Problem& problem, AnalysisWork& work) {
    const int n = problem.elementCount;
    const double* u = work.nodeDisplacement;
    int changes = 0;
    for (int j = 0; j < n; ++j) {
        const double d = (u[j] + u[j + 1]) / 2.0 - work.springSet[j];
        const int state = JudgeSpringState(d, work.springQuakeDown[j], work.springQuakeUp[j]);
        if (state != work.springState[j]) ++changes;
        work.springState[j] = state;
    }
    // The point carries no tension: it separates as soon as the tip rises above its set.
    const double d = u[n] - work.pointSet;
    const int state = JudgeSpringState(d, problem.pointQuake, 0.0);
    if (state != work.pointState) ++changes;
    work.pointState = state;
    work.stateChangeCount = changes;
    return changes;
}

void UpdatePermanentSets(const Problem& problem, AnalysisWork& work) {
    const int n = problem.elementCount;
    const double* u = work.nodeDisplacement;
    for (int j = 0; j < n; ++j) {
        const double m = (u[j] + u[j + 1]) / 2.0;
        const double d = m - work.springSet[j];
        if (d > work.springQuakeDown[j]) {
            work.springSet[j] = m - work.springQuakeDown[j];
        } else if (d < -work.springQuakeUp[j]) {
            work.springSet[j] = m + work.springQuakeUp[j];
        }
    }
    const double d = u[n] - work.pointSet;
    if (d > problem.pointQuake) {
        work.pointSet = u[n] - problem.pointQuake;
    } else if (d < 0.0) {
        work.pointSet = u[n];
    }
}

namespace {

// Keeps the record's and the summary's account of the steps that hold results.
class StepRecorder {
public:
    StepRecorder(Problem& problem, AnalysisSummary* summary) : problem_(problem), summary_(summary) {
        // Until a step is stored only step 0, the unloaded pile, is a result.
        problem_.resultStepCount = 1;
        if (summary_ == nullptr) return;
        for (int& passes : summary_->passes) passes = 0;
        summary_->lastStep = 0;
        summary_->outcome = AnalysisOutcome::Abandoned;
    }
    void Stored(int step, int passes) {
        problem_.resultStepCount = step + 1;
        if (summary_ == nullptr) return;
        summary_->passes[step] = passes;
        summary_->lastStep = step;
    }
    void Completed() {
        if (summary_ != nullptr) summary_->outcome = AnalysisOutcome::Completed;
    }

private:
    Problem& problem_;
    AnalysisSummary* summary_;
};

}  // namespace

AnalysisOutcome RunAnalysis(Problem& problem, AnalysisWork& work, AnalysisObserver& observer,
                            AnalysisSummary* summary) {
    StepRecorder recorder(problem, summary);
    DiscretisePile(problem, work);
    for (int step = 1; step <= problem.stepCount; ++step) {
        const double force = problem.stepForce[step];
        ResetSpringStates(problem, work);
        // The passes of the step are counted here and put in the record
        // before the observer is called.
        int passes = 0;
        do {
            // Form the spring terms, assemble, solve and judge the states, in
            // one sweep down the pile and one back up.
            if (!SweepPass(problem, work, force)) {
                work.iterationCount = passes;
                observer.ShowAnalysisMessage(kNoEquilibriumMessage);
                problem.resultsValid = false;
                observer.AnalysisAbandoned();
                return AnalysisOutcome::Abandoned;
            }
            ++passes;
            if (passes > kIterationLimit) {
                work.iterationCount = passes;
                observer.ShowAnalysisMessage(kNoConvergenceMessage);
                break;
            }
        } while (work.stateChangeCount != 0);
        work.iterationCount = passes;
        problem.stepDisplacement[step] = work.nodeDisplacement[0];
        recorder.Stored(step, passes);
        observer.StepSolved(step);
        UpdatePermanentSets(problem, work);
    }
    recorder.Completed();
    problem.resultsValid = true;
    observer.AnalysisCompleted();
    return AnalysisOutcome::Completed;
}

}  // namespace kst
