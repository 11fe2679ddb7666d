// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The analysis allocates nothing: every array lives in the work record.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "analysis/RunAnalysis.h"
#include "report/LoadTransfer.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kst {
namespace {

TEST(RunAnalysis, AllocatesNothingOnTheHeap) {
    auto problem = std::make_unique<Problem>();
    auto work = std::make_unique<AnalysisWork>();
    SilentObserver observer;
    struct Case {
        int steps;
        double pointResistance;
        double peak;
    };
    // Completed, cycling load with tension, and abandoned runs.
    for (const Case c : {Case{20, 100.0, 2000.0}, Case{100, 100.0, 2300.0}, Case{5, 0.0, 5000.0}}) {
        InitNewProblem(*problem);
        problem->stepCount = c.steps;
        problem->pointResistance = c.pointResistance;
        for (int i = 0; i <= c.steps; ++i) problem->stepForce[i] = (i % 2 ? 1.0 : -0.5) * c.peak;
        const long before = allocations.load();
        RunAnalysis(*problem, *work, observer);
        EXPECT_EQ(allocations.load() - before, 0) << c.steps << " steps";
    }
}

// The window's and the batch's observers keep the axial forces of the report's
// load-transfer page while the analysis runs, and still allocate nothing.
class KeepingObserver final : public AnalysisObserver {
public:
    KeepingObserver(const Problem& p, const AnalysisWork& w, LoadTransferKeeper& k) : p_(p), w_(w), k_(k) {}
    void ShowAnalysisMessage(const char*) override {}
    void StepSolved(int step) override { k_.StepSolved(p_, w_, step); }
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}

private:
    const Problem& p_;
    const AnalysisWork& w_;
    LoadTransferKeeper& k_;
};

TEST(RunAnalysis, KeepingTheLoadTransferAllocatesNothing) {
    auto problem = std::make_unique<Problem>();
    auto work = std::make_unique<AnalysisWork>();
    auto keeper = std::make_unique<LoadTransferKeeper>();
    KeepingObserver observer(*problem, *work, *keeper);
    InitNewProblem(*problem);
    const long before = allocations.load();
    keeper->Start();
    RunAnalysis(*problem, *work, observer);
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(keeper->Kept().largest.step, 10);
    EXPECT_EQ(keeper->Kept().last.step, 20);
}

}  // namespace
}  // namespace kst
