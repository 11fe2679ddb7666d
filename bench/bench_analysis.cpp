// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Speed of the analysis: RunAnalysis against the fused pass of the baseline
// (the same status iteration with the same results, in the fewest
// operations), in the same run, and how the time per element and pass scales
// with the number of elements.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "FusedBaseline.h"
#include "analysis/RunAnalysis.h"
#include "analysis/StiffnessSystem.h"

namespace kst {
namespace {

class CountingObserver final : public AnalysisObserver {
public:
    explicit CountingObserver(const AnalysisWork& work) : work_(work) {}
    void ShowAnalysisMessage(const char*) override {}
    void StepSolved(int) override { passes += work_.iterationCount; }
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}
    long passes = 0;

private:
    const AnalysisWork& work_;
};

void MakeDefault(Problem& p) { InitNewProblem(p); }

// 100 steps of 1000 elements: loading, unloading, tension and reloading.
void MakeCyclic(Problem& p) {
    InitNewProblem(p);
    p.stepCount = 100;
    for (int i = 0; i <= 100; ++i) p.stepForce[i] = 2200.0 * std::sin(i * 3.14159265358979 / 25.0);
}

template <void (*Make)(Problem&)>
void BM_RunAnalysis(benchmark::State& state) {
    auto p = std::make_unique<Problem>();
    auto w = std::make_unique<AnalysisWork>();
    long passes = 0;
    for (auto _ : state) {
        Make(*p);
        CountingObserver observer(*w);
        RunAnalysis(*p, *w, observer);
        passes = observer.passes;
        benchmark::DoNotOptimize(p->stepDisplacement);
    }
    state.counters["passes"] = static_cast<double>(passes);
}

template <void (*Make)(Problem&)>
void BM_FusedBaseline(benchmark::State& state) {
    auto p = std::make_unique<Problem>();
    auto w = std::make_unique<AnalysisWork>();
    auto t = std::make_unique<FusedWork>();
    long passes = 0;
    for (auto _ : state) {
        Make(*p);
        passes = FusedAnalysis(*p, *w, *t);
        benchmark::DoNotOptimize(p->stepDisplacement);
    }
    state.counters["passes"] = static_cast<double>(passes);
}

BENCHMARK(BM_RunAnalysis<MakeDefault>)->Name("RunAnalysis/default_20_steps")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FusedBaseline<MakeDefault>)->Name("FusedBaseline/default_20_steps")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunAnalysis<MakeCyclic>)->Name("RunAnalysis/cyclic_100_steps")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FusedBaseline<MakeCyclic>)->Name("FusedBaseline/cyclic_100_steps")->Unit(benchmark::kMicrosecond);

// Scaling: 10, 100 and 1000 elements, on the new problem's 20 steps and on the
// cyclic 100 steps. The counter is the time per element and pass.
template <long (*Analyse)(Problem&, AnalysisWork&, FusedWork&)>
void BM_Scaling(benchmark::State& state) {
    auto p = std::make_unique<Problem>();
    auto w = std::make_unique<AnalysisWork>();
    auto t = std::make_unique<FusedWork>();
    const int elements = static_cast<int>(state.range(0));
    const int steps = static_cast<int>(state.range(1));
    long passes = 0;
    for (auto _ : state) {
        if (steps == 20) {
            MakeDefault(*p);
        } else {
            MakeCyclic(*p);
        }
        p->elementCount = elements;
        passes = Analyse(*p, *w, *t);
        benchmark::DoNotOptimize(p->stepDisplacement);
    }
    state.counters["passes"] = static_cast<double>(passes);
    state.counters["per_element_pass"] =
        benchmark::Counter(static_cast<double>(passes) * elements,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

long CompactRows(Problem& p, AnalysisWork& w, FusedWork&) {
    CountingObserver observer(w);
    RunAnalysis(p, w, observer);
    return observer.passes;
}

void ScalingCases(benchmark::internal::Benchmark* b) {
    for (int steps : {20, 100}) {
        for (int elements : {10, 100, 1000}) b->Args({elements, steps});
    }
    b->ArgNames({"elements", "steps"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Scaling<CompactRows>)->Name("RunAnalysis/scaling")->Apply(ScalingCases);
BENCHMARK(BM_Scaling<FusedAnalysis>)->Name("FusedBaseline/scaling")->Apply(ScalingCases);

}  // namespace
}  // namespace kst
