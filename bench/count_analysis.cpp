// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Runs one analysis, for counting its instructions under callgrind
// (bench/count_instructions.sh):
//   count_analysis run|fused default|cyclic [ELEMENTS]
// `run` is RunAnalysis, `fused` the fused pass of the benchmark's baseline.
// Each analysis runs inside a function of its own, which callgrind is told to
// count in. Prints the last step's displacement to the last bit, so that the
// two can be seen to agree.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FusedBaseline.h"
#include "analysis/RunAnalysis.h"

namespace kst {
namespace {

void MakeProblem(Problem& p, bool cyclic, int elements) {
    InitNewProblem(p);
    p.elementCount = elements;
    if (!cyclic) return;
    p.stepCount = 100;
    for (int i = 0; i <= 100; ++i) p.stepForce[i] = 2200.0 * std::sin(i * 3.14159265358979 / 25.0);
}

[[gnu::noinline]] void CountedFusedAnalysis(Problem& p, AnalysisWork& w, FusedWork& t) { FusedAnalysis(p, w, t); }

}  // namespace
}  // namespace kst

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s run|fused default|cyclic [ELEMENTS]\n", argv[0]);
        return 2;
    }
    const int elements = argc == 4 ? std::atoi(argv[3]) : kst::kMaxElementCount;
    if (elements < 1 || elements > kst::kMaxElementCount) {
        std::fprintf(stderr, "%s: elements must lie in 1..%d\n", argv[0], kst::kMaxElementCount);
        return 2;
    }
    auto p = std::make_unique<kst::Problem>();
    auto w = std::make_unique<kst::AnalysisWork>();
    auto t = std::make_unique<kst::FusedWork>();
    kst::MakeProblem(*p, std::strcmp(argv[2], "cyclic") == 0, elements);
    if (std::strcmp(argv[1], "fused") == 0) {
        kst::CountedFusedAnalysis(*p, *w, *t);
    } else {
        kst::SilentObserver observer;
        kst::RunAnalysis(*p, *w, observer);
    }
    std::printf("%a\n", p->stepDisplacement[p->stepCount]);
    return 0;
}
