// Headless analysis of the new problem: prints the pile-top displacement of every step.
#include <cstdio>

#include "analysis/RunAnalysis.h"
#include "model/NumberText.h"

namespace {

class PrintingObserver final : public kst::AnalysisObserver {
public:
    void ShowAnalysisMessage(const char* text) override { std::fprintf(stderr, "%s\n", text); }
    void StepSolved(int) override {}
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}
};

kst::Problem problem;
kst::AnalysisWork work;

}  // namespace

int main() {
    kst::InitNewProblem(problem);
    PrintingObserver observer;
    const auto outcome = kst::RunAnalysis(problem, work, observer);
    for (int step = 0; step <= problem.stepCount; ++step) {
        std::printf("%s,%s,%s,\n", kst::FormatInteger(step, 6).c_str(),
                    kst::FormatFixed(problem.stepForce[step], 12, 3).c_str(),
                    kst::FormatFixed(problem.stepDisplacement[step], 12, 6).c_str());
    }
    std::printf("%s\n", outcome == kst::AnalysisOutcome::Completed ? "completed" : "abandoned");
    return outcome == kst::AnalysisOutcome::Completed ? 0 : 1;
}
