// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Drawing the result plots of the largest problem: one step's displacement
// profile of a 1000-element pile, and the pile-top response of 100 steps,
// each into an image of screen size as the window keeps it.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include "analysis/RunAnalysis.h"
#include "ui/ResultPlots.h"

namespace {

kst::Problem problem;
kst::AnalysisWork work;

class Quiet final : public kst::AnalysisObserver {
public:
    void ShowAnalysisMessage(const char*) override {}
    void StepSolved(int) override {}
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}
};

// The new problem with 100 steps, loading to 2000 kN and back to 0, analysed
// once so that the profile and the response hold real results.
void AnalyseLargestProblem() {
    kst::InitNewProblem(problem);
    problem.stepCount = kst::kMaxStepCount;
    for (int i = 0; i <= problem.stepCount; ++i) problem.stepForce[i] = 40.0 * (i <= 50 ? i : 100 - i);
    Quiet quiet;
    kst::RunAnalysis(problem, work, quiet);
}

QImage ScreenImage() {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

void BM_DrawDisplacementProfile(benchmark::State& state) {
    AnalyseLargestProblem();
    QImage image = ScreenImage();
    for (auto _ : state) {
        kst::DrawDisplacementProfile(image, problem, work, problem.stepCount);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawDisplacementProfile)->Unit(benchmark::kMicrosecond);

void BM_DrawPileTopResponse(benchmark::State& state) {
    AnalyseLargestProblem();
    QImage image = ScreenImage();
    for (auto _ : state) {
        kst::DrawPileTopResponse(image, problem);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawPileTopResponse)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The labels need fonts, hence an application; no display is needed for an image.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
