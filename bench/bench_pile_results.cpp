// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Speed of an analysis that keeps what the pile carries at every step
// (TakeStepResults in StepSolved) and then evaluates its capacity and mesh
// advice: the C++ work behind the Python module's analyse, without Python.
#include <benchmark/benchmark.h>

#include <memory>

#include "analysis/PileResults.h"
#include "analysis/RunAnalysis.h"

namespace kst {
namespace {

class StepResultsObserver final : public AnalysisObserver {
public:
    StepResultsObserver(const Problem& problem, const AnalysisWork& work, StepResults& step)
        : problem_(problem), work_(work), step_(step) {}
    void ShowAnalysisMessage(const char*) override {}
    void StepSolved(int step) override {
        TakeStepResults(problem_, work_, step, step_);
        benchmark::DoNotOptimize(step_.mobilised);
    }
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}

private:
    const Problem& problem_;
    const AnalysisWork& work_;
    StepResults& step_;
};

void BM_RunAnalysisWithStepResults(benchmark::State& state) {
    auto p = std::make_unique<Problem>();
    auto w = std::make_unique<AnalysisWork>();
    auto step = std::make_unique<StepResults>();
    for (auto _ : state) {
        InitNewProblem(*p);
        StepResultsObserver observer(*p, *w, *step);
        RunAnalysis(*p, *w, observer);
        const PileCapacity capacity = EvaluateCapacity(*p, *w);
        benchmark::DoNotOptimize(capacity);
        benchmark::DoNotOptimize(MeshAdvice(*p));
    }
}

}  // namespace
}  // namespace kst

BENCHMARK(kst::BM_RunAnalysisWithStepResults)
    ->Name("RunAnalysisWithStepResults/default_20_steps")
    ->Unit(benchmark::kMicrosecond);
