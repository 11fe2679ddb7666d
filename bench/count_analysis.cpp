// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Runs one analysis, for counting its instructions under callgrind
// (bench/count_instructions.sh): `count_analysis compact|thomas default|cyclic`.
// Each analysis runs inside a function of its own, which callgrind is told to
// count in.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ThomasBaseline.h"
#include "analysis/RunAnalysis.h"

namespace kst {
namespace {

void MakeProblem(Problem& p, bool cyclic) {
    InitNewProblem(p);
    if (!cyclic) return;
    p.stepCount = 100;
    for (int i = 0; i <= 100; ++i) p.stepForce[i] = 2200.0 * std::sin(i * 3.14159265358979 / 25.0);
}

[[gnu::noinline]] void CountedThomasAnalysis(Problem& p, AnalysisWork& w, ThomasWork& t) { ThomasAnalysis(p, w, t); }

}  // namespace
}  // namespace kst

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s compact|thomas default|cyclic\n", argv[0]);
        return 2;
    }
    auto p = std::make_unique<kst::Problem>();
    auto w = std::make_unique<kst::AnalysisWork>();
    auto t = std::make_unique<kst::ThomasWork>();
    kst::MakeProblem(*p, std::strcmp(argv[2], "cyclic") == 0);
    if (std::strcmp(argv[1], "thomas") == 0) {
        kst::CountedThomasAnalysis(*p, *w, *t);
    } else {
        kst::SilentObserver observer;
        kst::RunAnalysis(*p, *w, observer);
    }
    std::printf("%.9f\n", p->stepDisplacement[p->stepCount]);
    return 0;
}
