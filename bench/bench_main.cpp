// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Runs the benchmarks and, for each pair "NAME/CASE" and "BaselineNAME/CASE"
// registered as ratio pairs, prints how many times slower NAME is than its
// baseline (from the medians when the runs are repeated).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchmarkMain.h"

namespace {

const std::vector<std::pair<std::string, std::string>> kRatioPairs = {
    {"RunAnalysis/", "FusedBaseline/"},
};

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                seconds_[run.run_name.args.empty() ? run.run_name.function_name
                                                   : run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, time] : seconds_) {
            for (const auto& [subject, baseline] : kRatioPairs) {
                if (name.rfind(subject, 0) != 0) continue;
                const std::string twin = baseline + name.substr(subject.size());
                const auto it = seconds_.find(twin);
                if (it != seconds_.end() && it->second > 0.0)
                    std::printf("ratio %-40s %.2fx of %s\n", name.c_str(), time / it->second, twin.c_str());
            }
        }
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return kst::RunBenchmarks(argc, argv, reporter);
}
