// Speed of the analysis: RunAnalysis with its compact rows against a plain
// Thomas-algorithm status iteration over the same model, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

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

// The same passes with the system held as three diagonals and solved by the
// Thomas algorithm.
struct ThomasWork {
    double lower[kMaxNodes], diagonal[kMaxNodes], upper[kMaxNodes], rhs[kMaxNodes];
};

long ThomasAnalysis(Problem& p, AnalysisWork& w, ThomasWork& t) {
    DiscretisePile(p, w);
    const int n = p.elementCount;
    long passes = 0;
    for (int step = 1; step <= p.stepCount; ++step) {
        ResetSpringStates(w);
        w.iterationCount = 0;
        do {
            FormSpringTerms(p, w);
            const double ea2 = 2.0 * p.axialStiffness;
            for (int i = 0; i <= n; ++i) {
                t.lower[i] = t.upper[i] = t.diagonal[i] = t.rhs[i] = 0.0;
            }
            for (int e = 1; e <= n; ++e) {
                const double a = ea2 / w.elementLength[e];
                const double k = w.elementStiffness[e] / 2.0;
                const double g = w.elementForceOffset[e];
                t.diagonal[e - 1] += a + k;
                t.diagonal[e] += a + k;
                t.upper[e - 1] = -a + k;
                t.lower[e] = -a + k;
                t.rhs[e - 1] -= g;
                t.rhs[e] -= g;
            }
            t.rhs[0] += 2.0 * p.stepForce[step];
            t.diagonal[n] += 2.0 * w.pointStiffness;
            t.rhs[n] -= 2.0 * w.pointForceOffset;
            for (int i = 1; i <= n; ++i) {
                const double m = t.lower[i] / t.diagonal[i - 1];
                t.diagonal[i] -= m * t.upper[i - 1];
                t.rhs[i] -= m * t.rhs[i - 1];
            }
            if (std::fabs(t.diagonal[n]) < kPivotTolerance) return passes;
            w.nodeDisplacement[n] = t.rhs[n] / t.diagonal[n];
            for (int i = n - 1; i >= 0; --i)
                w.nodeDisplacement[i] = (t.rhs[i] - t.upper[i] * w.nodeDisplacement[i + 1]) / t.diagonal[i];
            w.stateChangeCount = UpdateSpringStates(p, w);
            ++passes;
        } while (w.stateChangeCount != 0 && ++w.iterationCount <= kIterationLimit);
        p.stepDisplacement[step] = w.nodeDisplacement[0];
        UpdatePermanentSets(p, w);
    }
    return passes;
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
void BM_ThomasBaseline(benchmark::State& state) {
    auto p = std::make_unique<Problem>();
    auto w = std::make_unique<AnalysisWork>();
    auto t = std::make_unique<ThomasWork>();
    long passes = 0;
    for (auto _ : state) {
        Make(*p);
        passes = ThomasAnalysis(*p, *w, *t);
        benchmark::DoNotOptimize(p->stepDisplacement);
    }
    state.counters["passes"] = static_cast<double>(passes);
}

BENCHMARK(BM_RunAnalysis<MakeDefault>)->Name("RunAnalysis/default_20_steps")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThomasBaseline<MakeDefault>)->Name("ThomasBaseline/default_20_steps")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunAnalysis<MakeCyclic>)->Name("RunAnalysis/cyclic_100_steps")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThomasBaseline<MakeCyclic>)->Name("ThomasBaseline/cyclic_100_steps")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kst
