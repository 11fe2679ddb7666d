// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Reading and writing the largest data file, and kst99-batch over 1,000
// files beside the analysis of the same problem 1,000 times.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/RunAnalysis.h"
#include "app/Batch.h"
#include "datafile/DataFile.h"

namespace {

using namespace kst;
namespace fs = std::filesystem;

// 100 steps and 10 layers, with results: the longest file the writer makes.
Problem LargestProblem() {
    Problem problem;
    InitNewProblem(problem);
    problem.layerCount = kMaxLayerCount;
    problem.stepCount = kMaxStepCount;
    // Both arrays are filled from index 0 through kMaxStepCount, so the upper bound is inclusive.
    // The forces start at -1000.0 and rise by 23.456 a step, so the text holds negative and
    // positive numbers with decimals: step 42 gives -14.848 and step 43 gives 8.608.
    for (int i = 0; i <= kMaxStepCount; ++i) {
        problem.stepForce[i] = 23.456 * i - 1000.0;
        problem.stepDisplacement[i] = 0.000123 * i;
    }
    for (int i = 0; i < kMaxLayerCount; ++i) problem.layerThickness[i] = 1.25 + i;
    // No analysis runs here. The flag is set by hand so that the made-up displacements above count
    // as results.
    problem.resultsValid = true;
    return problem;
}

void BM_WriteLargestDataFile(benchmark::State& state) {
    Problem problem = LargestProblem();
    std::ostringstream out;
    for (auto _ : state) {
        // Emptying the stream makes each pass write one file from the start. Without it the text
        // would grow with each iteration, and both tellp and the byte count below would cover all
        // the passes so far.
        out.str(std::string());
        WriteDataFile(problem, out);
        benchmark::DoNotOptimize(out.tellp());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(out.str().size()));
}
BENCHMARK(BM_WriteLargestDataFile)->Unit(benchmark::kMicrosecond);

void BM_ReadLargestDataFile(benchmark::State& state) {
    Problem problem = LargestProblem();
    std::ostringstream out;
    WriteDataFile(problem, out);
    std::istringstream in(out.str());
    for (auto _ : state) {
        // The order matters: a read that ran into the end can leave the stream in a failed state,
        // and seekg does not move a failed stream, so the flags are cleared first.
        in.clear();
        in.seekg(0);
        if (!ReadDataFile(in, problem)) state.SkipWithError("the file did not read");
        benchmark::DoNotOptimize(problem.stepForce[kMaxStepCount]);
    }
    // The output stream still holds the text that was read, so its size is the bytes of one pass.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(out.str().size()));
}
BENCHMARK(BM_ReadLargestDataFile)->Unit(benchmark::kMicrosecond);

constexpr int kBatchFiles = 1000;

// A folder of 1,000 copies of the new problem (1000 elements, 20 steps).
class BatchFolder {
public:
    // The process id keeps the folders of benchmarks running at the same time apart. The text is
    // made once and written to each file.
    BatchFolder() : folder_(fs::temp_directory_path() / ("kst99-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(folder_ / "out");
        Problem problem;
        InitNewProblem(problem);
        std::ostringstream text;
        WriteDataFile(problem, text);
        for (int i = 0; i < kBatchFiles; ++i) {
            const std::string path = (folder_ / ("pile" + std::to_string(i) + ".kst")).string();
            // The unnamed stream is closed at the end of this statement, so each file is complete
            // before the batch opens it.
            std::ofstream(path, std::ios::binary) << text.str();
            inputs_.push_back(path);
        }
    }
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    ~BatchFolder() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // A copy would remove the same folder a second time, while the other object still needs it.
    BatchFolder(const BatchFolder&) = delete;
    BatchFolder& operator=(const BatchFolder&) = delete;

    std::vector<std::string> Arguments(std::vector<std::string> options) const {
        options.insert(options.end(), inputs_.begin(), inputs_.end());
        return options;
    }
    std::string Out() const { return (folder_ / "out").string(); }

private:
    fs::path folder_;
    std::vector<std::string> inputs_;
};

void RunBatchBenchmark(benchmark::State& state, const std::vector<std::string>& options) {
    const BatchFolder folder;
    // One file after another: the cost of a file on one core.
    std::vector<std::string> withFolder = {"-j", "1"};
    // The word OUT stands for the output folder, whose path is known only once the folder exists:
    // "--csv", "OUT" becomes "--csv" and the path of "out".
    for (const std::string& option : options) withFolder.push_back(option == "OUT" ? folder.Out() : option);
    const std::vector<std::string> arguments = folder.Arguments(withFolder);
    const std::vector<BatchOutputKind> kinds = StandardBatchOutputs();
    for (auto _ : state) {
        std::ostringstream out, err;
        if (RunBatch(arguments, kinds, out, err) != 0) state.SkipWithError("the batch run failed");
        benchmark::DoNotOptimize(out.tellp());
    }
    // Items are files, so 3 iterations count as 3000 and the rate reads as files per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBatchFiles);
}

void BM_Batch1000Files(benchmark::State& state) { RunBatchBenchmark(state, {}); }
BENCHMARK(BM_Batch1000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Batch1000FilesWithDataFileAndCsv(benchmark::State& state) {
    RunBatchBenchmark(state, {"-o", "OUT", "--csv", "OUT"});
}
BENCHMARK(BM_Batch1000FilesWithDataFileAndCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

// The analysis alone, of the same problem, as many times as the batch runs it.
void BM_Analysis1000Times(benchmark::State& state) {
    auto problem = std::make_unique<Problem>();
    auto work = std::make_unique<AnalysisWork>();
    InitNewProblem(*problem);
    SilentObserver observer;
    for (auto _ : state) {
        // One iteration covers kBatchFiles analyses, so its time compares directly with one
        // iteration of BM_Batch1000Files.
        for (int i = 0; i < kBatchFiles; ++i) {
            benchmark::DoNotOptimize(RunAnalysis(*problem, *work, observer));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBatchFiles);
}
BENCHMARK(BM_Analysis1000Times)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
