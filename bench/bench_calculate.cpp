// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The Calculate command of the window on the largest problem (100 steps,
// 1000 elements, 10 layers): every profile drawn and shown, then the
// response, offscreen with the dialogs scripted; beside it, in the same run,
// the analysis alone and one step's plot alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "../tests/FakeDialogs.h"
#include "analysis/RunAnalysis.h"
#include "ui/UnitKST.h"

namespace {

using namespace kst;

// 10 layers of 10 m; the load rises to 3000 kN at step 50 and falls back to 0.
void LargestProblem(Problem& problem) {
    InitNewProblem(problem);
    problem.layerCount = 10;
    problem.stepCount = 100;
    problem.elementCount = 1000;
    for (int i = 0; i <= 100; ++i) problem.stepForce[i] = 60.0 * (i <= 50 ? i : 100 - i);
}

struct Window {
    std::unique_ptr<Problem> problem = std::make_unique<Problem>();
    std::unique_ptr<AnalysisWork> work = std::make_unique<AnalysisWork>();
    FakeDialogs dialogs;
    std::unique_ptr<TFormKST> form;

    Window() {
        form = std::make_unique<TFormKST>(*problem, *work, dialogs);
        form->show();
        (void)QTest::qWaitForWindowActive(form.get());
        LargestProblem(*problem);
        form->ShowGeneralData();
        form->ShowLayers();
        form->ShowSteps();
    }
    // The Calculate button, clicked.
    void Calculate() { form->findChild<QToolButton*>(QStringLiteral("SpeedButtonCalc"))->click(); }
};

void CalculateCommand(benchmark::State& state) {
    Window window;
    for (auto _ : state) {
        window.Calculate();
        benchmark::DoNotOptimize(window.problem->stepDisplacement[100]);
    }
    if (!window.problem->resultsValid || !window.dialogs.messages.empty())
        state.SkipWithError("analysis did not complete");
}
BENCHMARK(CalculateCommand)->Unit(benchmark::kMillisecond);

void AnalysisAlone(benchmark::State& state) {
    auto problem = std::make_unique<Problem>();
    auto work = std::make_unique<AnalysisWork>();
    LargestProblem(*problem);
    SilentObserver observer;
    for (auto _ : state) {
        RunAnalysis(*problem, *work, observer);
        benchmark::DoNotOptimize(problem->stepDisplacement[100]);
    }
    if (!problem->resultsValid) state.SkipWithError("analysis did not complete");
}
BENCHMARK(AnalysisAlone)->Unit(benchmark::kMillisecond);

// Drawing one step's profile and showing it on the window, after a full run.
void OneStepPlot(benchmark::State& state) {
    Window window;
    window.Calculate();
    AnalysisObserver& observer = *window.form;
    for (auto _ : state) observer.StepSolved(50);
}
BENCHMARK(OneStepPlot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
