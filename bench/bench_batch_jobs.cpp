// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// kst99-batch over a study of 10,000 generated files, one after another
// (-j 1) and with every available core, on standard output only and with
// -o and --csv into folders; beside the analysis alone of the same problems,
// on one core and on every core (the ceiling of any speed-up). After the runs
// it prints the speed-up and the cost of a file above its analysis, from the
// times of this one run.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "BenchmarkMain.h"
#include "analysis/RunAnalysis.h"
#include "app/Batch.h"
#include "app/BatchOptions.h"
#include "app/StudyDatabase.h"
#include "datafile/DataFile.h"

namespace {

using namespace kst;
namespace fs = std::filesystem;

constexpr int kStudyFiles = 10000;
constexpr int kDistinctProblems = 100;  // file i holds problem i % 100

// The new problem (1000 elements, 20 steps) under loads from 80 to 100 % of its own.
Problem StudyProblem(int index) {
    Problem problem;
    InitNewProblem(problem);
    const double scale = 1.0 - 0.002 * (index % kDistinctProblems);
    for (int s = 1; s <= problem.stepCount; ++s) problem.stepForce[s] *= scale;
    return problem;
}

// The study's files and output folders in a temporary folder, made once,
// removed at the end.
class Study {
public:
    Study() : folder_(fs::temp_directory_path() / ("kst99-bench-study-" + std::to_string(::getpid()))) {
        fs::create_directories(folder_ / "in");
        std::vector<std::string> texts;
        for (int i = 0; i < kDistinctProblems; ++i) {
            Problem problem = StudyProblem(i);
            std::ostringstream text;
            WriteDataFile(problem, text);
            texts.push_back(text.str());
        }
        for (int i = 0; i < kStudyFiles; ++i) {
            const fs::path path = folder_ / "in" / ("pile-" + std::to_string(i) + ".kst");
            std::ofstream(path, std::ios::binary) << texts[i % kDistinctProblems];
            inputs_.push_back(path.string());
        }
        // A null device of the study's own, so that a fault in the batch can
        // never replace the machine's /dev/null.
        hasNull_ = ::mknod((folder_ / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    ~Study() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    Study(const Study&) = delete;
    Study& operator=(const Study&) = delete;

    bool HasNull() const { return hasNull_; }

    // The arguments of one run: -j, the options ("OUT" a fresh empty folder,
    // "NULL" the study's null device), every file.
    std::vector<std::string> Arguments(int jobs, const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"-j", std::to_string(jobs)};
        const fs::path out = folder_ / "out";
        std::error_code ec;
        fs::remove_all(out, ec);
        fs::create_directories(out);
        for (const std::string& option : options) {
            arguments.push_back(option == "OUT"    ? out.string()
                                : option == "NULL" ? (folder_ / "null").string()
                                                   : option);
        }
        arguments.insert(arguments.end(), inputs_.begin(), inputs_.end());
        return arguments;
    }

private:
    fs::path folder_;
    std::vector<std::string> inputs_;
    bool hasNull_ = false;
};

Study& TheStudy() {
    static Study study;
    return study;
}

const int kCores = AvailableCores();  // the default of -j

void RunStudy(benchmark::State& state, int jobs, const std::vector<std::string>& options) {
    if (std::find(options.begin(), options.end(), "NULL") != options.end() && !TheStudy().HasNull()) {
        state.SkipWithError("no null device could be made in the study's folder");
        return;
    }
    const std::vector<std::string> arguments = TheStudy().Arguments(jobs, options);
    const std::vector<BatchOutputKind> kinds = StandardBatchOutputs();
    for (auto _ : state) {
        std::ostringstream out, err;
        if (RunBatch(arguments, kinds, out, err) != 0) state.SkipWithError("the batch run failed");
        benchmark::DoNotOptimize(out.tellp());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kStudyFiles);
    state.counters["jobs"] = jobs;
}

void BM_StudyAnalysisOnly(benchmark::State& state) {
    std::vector<std::unique_ptr<Problem>> problems;
    for (int i = 0; i < kDistinctProblems; ++i) problems.push_back(std::make_unique<Problem>(StudyProblem(i)));
    auto work = std::make_unique<AnalysisWork>();
    SilentObserver observer;
    for (auto _ : state) {
        for (int i = 0; i < kStudyFiles; ++i)
            benchmark::DoNotOptimize(RunAnalysis(*problems[i % kDistinctProblems], *work, observer));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kStudyFiles);
}
BENCHMARK(BM_StudyAnalysisOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same analyses on every core, each thread with a work record and
// problems of its own taking the next file from a shared counter: the
// speed-up that no batch can pass on this machine.
void BM_StudyAnalysisAllCores(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                std::vector<std::unique_ptr<Problem>> problems;
                for (int i = 0; i < kDistinctProblems; ++i)
                    problems.push_back(std::make_unique<Problem>(StudyProblem(i)));
                auto work = std::make_unique<AnalysisWork>();
                SilentObserver observer;
                for (int i = next++; i < kStudyFiles; i = next++)
                    benchmark::DoNotOptimize(RunAnalysis(*problems[i % kDistinctProblems], *work, observer));
            });
        }
        for (std::thread& thread : pool) thread.join();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kStudyFiles);
    state.counters["jobs"] = threads;
}

// -j 1, 2, 4, 8 (those below the number of cores) and every core.
std::vector<int> JobCounts() {
    std::vector<int> counts;
    for (const int jobs : {1, 2, 4, 8}) {
        if (jobs < kCores) counts.push_back(jobs);
    }
    counts.push_back(kCores);
    return counts;
}

void EveryJobCount(benchmark::internal::Benchmark* benchmark) {
    for (const int jobs : JobCounts()) benchmark->Arg(jobs);
}

BENCHMARK(BM_StudyAnalysisAllCores)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_StudyStdout(benchmark::State& state) { RunStudy(state, static_cast<int>(state.range(0)), {}); }
BENCHMARK(BM_StudyStdout)->Apply(EveryJobCount)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_StudyFiles(benchmark::State& state) {
    RunStudy(state, static_cast<int>(state.range(0)), {"-o", "OUT", "--csv", "OUT"});
}
BENCHMARK(BM_StudyFiles)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What the results of every step cost: --csv against --elements and
// --summary. The element tables (2 MB a file here) go to a null device, so that
// the comparison is the cost of making them, not of 20 GB on the disk.
void BM_StudyCsv(benchmark::State& state) { RunStudy(state, 1, {"--csv", "NULL"}); }
BENCHMARK(BM_StudyCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StudyElementsSummary(benchmark::State& state) {
    RunStudy(state, 1, {"--elements", "NULL", "--summary", "OUT"});
}
BENCHMARK(BM_StudyElementsSummary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StudySummary(benchmark::State& state) { RunStudy(state, 1, {"--csv", "NULL", "--summary", "OUT"}); }
BENCHMARK(BM_StudySummary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A study's own outputs: one table and the summary, or the study database,
// one after another and with every core.
void BM_StudyTable(benchmark::State& state) {
    RunStudy(state, static_cast<int>(state.range(0)), {"--table", "OUT", "--summary", "OUT"});
}
BENCHMARK(BM_StudyTable)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StudyDatabase(benchmark::State& state) { RunStudy(state, static_cast<int>(state.range(0)), {"--db", "OUT"}); }
BENCHMARK(BM_StudyDatabase)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The study database's writer alone, the one stage of --db that no job
// shares: 10,000 analysed inputs (20 steps each) added into a new database in
// transactions of 256, as the batch commits them.
void BM_StudyDatabaseWriter(benchmark::State& state) {
    auto problem = std::make_unique<Problem>(StudyProblem(0));
    auto work = std::make_unique<AnalysisWork>();
    AnalysisSummary summary{};
    SilentObserver observer;
    RunAnalysis(*problem, *work, observer, &summary);
    InputSummary inputSummary;
    inputSummary.outcome = "completed";
    inputSummary.analysed = true;
    inputSummary.lastStep = summary.lastStep;
    inputSummary.elements = problem->elementCount;
    const std::vector<double> depths(static_cast<std::size_t>(problem->elementCount) + 1);
    const std::string sha256(64, 'a');
    const std::vector<std::string> none;
    std::vector<std::string> names;
    for (int i = 0; i < kStudyFiles; ++i) names.push_back("in/pile-" + std::to_string(i) + ".kst");
    const fs::path folder = fs::temp_directory_path() / ("kst99-bench-db-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(folder / (std::string("study.sqlite") + suffix), ec);
        StudyDatabase database;
        std::string error;
        if (!database.Open((folder / "study.sqlite").string(), error)) state.SkipWithError(error.c_str());
        state.ResumeTiming();
        for (const std::string& name : names) {
            const BatchFileResult result{name,          *problem, summary, problem->elementCount + 1,
                                         depths.data(), nullptr,  nullptr, nullptr};
            const StudyInput input{name, sha256, inputSummary, none, none, &result, false};
            if (!database.Add(input, error)) state.SkipWithError(error.c_str());
            if (database.Pending() >= 256 && !database.Commit(error)) state.SkipWithError(error.c_str());
        }
        if (!database.Commit(error)) state.SkipWithError(error.c_str());
        database.Close();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kStudyFiles);
}
BENCHMARK(BM_StudyDatabaseWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps each run's time per iteration and prints the summary after the table.
class StudyReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds_[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto perFile = [&](const std::string& name) {
            const auto it = seconds_.find(name);
            return it == seconds_.end() ? -1.0 : it->second * 1000.0 / kStudyFiles;  // ms
        };
        const double analysis = perFile("BM_StudyAnalysisOnly");
        const double stdout1 = perFile("BM_StudyStdout/1");
        const double files1 = perFile("BM_StudyFiles/1");
        std::printf("\n%d files, %d available cores; ms per file (one run):\n", kStudyFiles, kCores);
        const double analysisAll = perFile("BM_StudyAnalysisAllCores/" + std::to_string(kCores));
        std::printf("  analysis alone, one core             %8.4f\n", analysis);
        std::printf("  analysis alone, %2d threads           %8.4f %8.2fx (the ceiling of every speed-up)\n", kCores,
                    analysisAll, analysis / analysisAll);
        std::printf("  overhead above the analysis, -j 1    %8.4f (aim < 0.2)\n", stdout1 - analysis);
        std::printf("  %-36s %8s %9s\n", "standard output only", "ms/file", "speed-up");
        for (const int jobs : JobCounts()) {
            const double time = perFile("BM_StudyStdout/" + std::to_string(jobs));
            std::printf("    -j %-31d %8.4f %8.2fx\n", jobs, time, stdout1 / time);
        }
        std::printf("  (aim at every core: %.1fx, 0.7 x min(cores, 8))\n", 0.7 * (kCores < 8 ? kCores : 8));
        const std::string filesAll = "BM_StudyFiles/" + std::to_string(kCores);
        std::printf("  %-36s %8s %9s\n", "-o and --csv into folders", "ms/file", "speed-up");
        std::printf("    -j 1                               %8.4f %8.2fx\n", files1, 1.0);
        std::printf("    -j %-31d %8.4f %8.2fx\n", kCores, perFile(filesAll), files1 / perFile(filesAll));
        const double csv = perFile("BM_StudyCsv");
        std::printf("  %-36s %8s %9s\n", "results of every step, -j 1", "ms/file", "vs --csv");
        std::printf("    --csv                              %8.4f %8.2fx\n", csv, 1.0);
        std::printf("    --csv --summary                    %8.4f %8.2fx\n", perFile("BM_StudySummary"),
                    perFile("BM_StudySummary") / csv);
        std::printf("    --elements --summary               %8.4f %8.2fx\n", perFile("BM_StudyElementsSummary"),
                    perFile("BM_StudyElementsSummary") / csv);
        // Above the analysis alone, and above the same run with standard output only.
        std::printf("  %-36s %8s %9s %10s %10s\n", "a study's own outputs", "ms/file", "speed-up", "above an.",
                    "above -j1");
        std::printf("  %-36s %8s %9s %10s %10s\n", "", "", "", "us", "stdout, us");
        for (const auto& [title, name, aim] :
             {std::tuple{"--table --summary", "BM_StudyTable", 50}, std::tuple{"--db", "BM_StudyDatabase", 100}}) {
            const double one = perFile(std::string(name) + "/1");
            const double all = perFile(std::string(name) + "/" + std::to_string(kCores));
            std::printf("    %-32s\n", title);
            std::printf("      -j 1                             %8.4f %8.2fx %10.1f %10.1f (aim < %d)\n", one, 1.0,
                        (one - analysis) * 1000.0, (one - stdout1) * 1000.0, aim);
            std::printf("      -j %-29d %8.4f %8.2fx\n", kCores, all, one / all);
        }
        std::printf("  (aim at every core: %.1fx, 0.7 x cores)\n", 0.7 * kCores);
        std::printf("  the study database's writer alone      %8.4f (the least time of --db at any -j)\n",
                    perFile("BM_StudyDatabaseWriter"));
        double load[3] = {};
        if (getloadavg(load, 3) == 3) std::printf("  load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    StudyReporter reporter;
    return kst::RunBenchmarks(argc, argv, reporter);
}
