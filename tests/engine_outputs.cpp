// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Prints, for each of COUNT random problems (tests/RandomProblems.h, seed 14),
// one line: its number, the outcome and a hash of the exact bits of every
// computed displacement and axial force. Two builds of the engine agree to
// the last bit exactly when their lines agree.
//
// Usage: engine_outputs [COUNT]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "RandomProblems.h"
#include "analysis/PileResults.h"
#include "analysis/RunAnalysis.h"

namespace {

// FNV-1a over the bytes of the values.
class Hash {
public:
    void Add(double x) {
        unsigned char bytes[sizeof x];
        std::memcpy(bytes, &x, sizeof x);
        for (unsigned char b : bytes) value_ = (value_ ^ b) * 0x100000001b3u;
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325u;
};

class HashingObserver final : public kst::AnalysisObserver {
public:
    HashingObserver(const kst::Problem& problem, const kst::AnalysisWork& work) : problem_(problem), work_(work) {}
    void ShowAnalysisMessage(const char*) override {}
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}
    void StepSolved(int step) override {
        kst::TakeStepResults(problem_, work_, step, *results_);
        for (int i = 0; i <= results_->elementCount; ++i) {
            hash.Add(results_->nodeDisplacement[i]);
            hash.Add(results_->nodeAxialForce[i]);
        }
        hash.Add(results_->pointForce);
    }
    Hash hash;

private:
    const kst::Problem& problem_;
    const kst::AnalysisWork& work_;
    std::unique_ptr<kst::StepResults> results_ = std::make_unique<kst::StepResults>();
};

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    kst_random::Random random(14u);
    auto problem = std::make_unique<kst::Problem>();
    auto work = std::make_unique<kst::AnalysisWork>();
    for (int index = 0; index < count; ++index) {
        kst_random::MakeProblem(random, *problem, index);
        HashingObserver observer(*problem, *work);
        const kst::AnalysisOutcome outcome = kst::RunAnalysis(*problem, *work, observer);
        std::printf("%d %s %016llx\n", index, outcome == kst::AnalysisOutcome::Completed ? "completed" : "abandoned",
                    static_cast<unsigned long long>(observer.hash.value()));
    }
    return 0;
}
