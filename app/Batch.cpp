#include "Batch.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string_view>
#include <system_error>
#include <vector>

#include "BatchOptions.h"
#include "analysis/AnalysisWork.h"
#include "datafile/DataFile.h"
#include "datafile/FileAccess.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// Everything the batch keeps for one input between reading it and writing
// what it gave: the problem, its analysis and the text for the two streams.
struct FileRun {
    std::unique_ptr<Problem> problem = std::make_unique<Problem>();
    std::unique_ptr<AnalysisWork> work = std::make_unique<AnalysisWork>();
    std::unique_ptr<AnalysisSummary> summary = std::make_unique<AnalysisSummary>();
    std::vector<double> profiles;  // --profiles: each computed step's displacements
    std::vector<std::string> corrections;
    std::string bytes;     // the input as read
    std::string messages;  // for standard error: warnings, refusal, analysis messages
    std::string table;     // for standard output: '# FILE', the steps and the outcome
    bool read = false;     // read, and not refused
    bool abandoned = false;
};

// Keeps the analysis's messages, each behind its file and step, and the
// profile of each step made. Both buffers are reserved beforehand, so that the
// analysis allocates nothing.
class BatchObserver final : public AnalysisObserver {
public:
    BatchObserver(const std::string& input, FileRun& run) : input_(input), run_(run) {}

    // Each message names the step it arose in: the one after the last solved.
    void ShowAnalysisMessage(const char* text) override {
        std::string_view message(text);
        run_.messages += input_;
        run_.messages += ": step ";
        run_.messages += std::to_string(lastStep_ + 1);
        run_.messages += ": ";
        run_.messages += message;
        if (message.empty() || message.back() != '\n') run_.messages += '\n';
    }

    // Keeps the profile of each step made, for --profiles.
    void StepSolved(int step) override {
        lastStep_ = step;
        const int nodes = run_.problem->elementCount + 1;
        run_.profiles.insert(run_.profiles.end(), run_.work->nodeDisplacement, run_.work->nodeDisplacement + nodes);
    }

    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}

private:
    const std::string& input_;
    FileRun& run_;
    int lastStep_ = 0;  // the last step solved
};

// Why a data file was refused, after the input's name.
std::string RefusalOf(DataFileRead read) {
    switch (read) {
        case DataFileRead::Read:
            break;
        case DataFileRead::EndedEarly:
            return "not a complete data file (it ends before the last record its counts call for); not analysed";
        case DataFileRead::HoldsNul:
            return "not a KST99 data file";
        case DataFileRead::TooLarge:
            return "not a KST99 data file: it is larger than 64 MiB";
        case DataFileRead::TooManyRecords:
            return "not a KST99 data file: its counts call for more than one million records";
    }
    return {};
}

// Reads the input named on the command line ("-": standard input) into `bytes`.
// False, with the reason after the input's name, when it cannot be read.
bool ReadInput(const std::string& input, std::string& bytes, std::string& reason) {
    FileError error;
    bool good;
    if (input == kStandardStream) {
        good = ReadWholeDescriptor(0, kMaxDataFileBytes + 1, bytes, error);
    } else {
        std::error_code ec;
        if (fs::is_directory(input, ec)) {
            reason = "is a folder, not a data file";
            return false;
        }
        good = ReadWholeFile(input, kMaxDataFileBytes + 1, bytes, error);
    }
    if (good) return true;
    reason = error.fault == FileFault::TooLarge ? RefusalOf(DataFileRead::TooLarge) : "cannot be read: " + error.reason;
    return false;
}

// Reads `input` into a new problem. Its corrections become warnings; a file
// that cannot be read, is no data file or is refused under `strict` gets its
// reason and the 'not read' table, so that the output still lines up.
void ReadBatchFile(const std::string& input, bool strict, FileRun& run) {
    InitNewProblem(*run.problem);
    run.corrections.clear();
    run.messages.clear();
    run.read = false;
    run.abandoned = false;
    std::string reason;
    if (ReadInput(input, run.bytes, reason))
        reason = RefusalOf(ReadDataFileText(run.bytes, *run.problem, &run.corrections));
    for (const std::string& correction : run.corrections) run.messages += input + ": warning: " + correction + '\n';
    if (reason.empty() && strict && !run.corrections.empty())
        reason = "not analysed: the file needed corrections and --strict is given";
    if (!reason.empty()) {
        run.messages += std::string(kBatchProgram) + ": " + input + ": " + reason + '\n';
        run.table = "# " + input + "\nnot read\n";
        return;
    }
    run.read = true;
}

// Analyses the problem read and makes its step table.
void AnalyseBatchFile(const std::string& input, FileRun& run) {
    const Problem& problem = *run.problem;
    run.profiles.clear();
    run.profiles.reserve(static_cast<std::size_t>(problem.stepCount) * (problem.elementCount + 1));
    // Room for one message per step and the last one, each behind its file and step.
    run.messages.reserve(run.messages.size() + (problem.stepCount + 2) * (input.size() + 160));
    BatchObserver observer(input, run);
    const AnalysisOutcome outcome = RunAnalysis(*run.problem, *run.work, observer, run.summary.get());
    const int lastStep = run.summary->lastStep;

    run.table = "# " + input + "\n";
    for (int step = 0; step <= lastStep; ++step) run.table += StepRecordLine(problem, step) + "\n";
    if (outcome == AnalysisOutcome::Completed) {
        run.table += "completed\n";
    } else {
        run.table += "abandoned at step " + std::to_string(lastStep + 1) + "\n";
        run.abandoned = true;
    }
}

// Writes the file's messages and table, then its outputs. False when an output
// could not be written.
bool ReportBatchFile(const std::string& input, const FileRun& run, const BatchOptions& options,
                     std::span<const fs::path> outputs, std::ostream& out, std::ostream& err) {
    err << run.messages;
    out << run.table << std::flush;
    if (!run.read) return true;
    const BatchFileResult result{
        input, *run.problem, *run.summary, run.problem->elementCount + 1, run.work->nodeDepth, run.profiles.data()};
    bool written = true;
    for (std::size_t r = 0; r < options.requests.size(); ++r) {
        std::string error;
        if (!WriteBatchOutput(*options.requests[r].kind, result, outputs[r], out, error)) {
            err << kBatchProgram << ": " << input << ": " << options.requests[r].kind->option << " output '"
                << outputs[r].string() << "' not written: " << error << '\n';
            written = false;
        }
    }
    return written;
}

}  // namespace

int RunBatch(std::span<const std::string> arguments, std::span<const BatchOutputKind> kinds, std::ostream& out,
             std::ostream& err) {
    BatchOptions options;
    if (const std::optional<int> status = ParseBatchOptions(arguments, kinds, options, out, err)) return *status;
    // Every output of the call, checked against every input and every other
    // output before anything is read or written.
    std::vector<std::vector<fs::path>> outputs;
    if (!PlanBatchOutputs(options.inputs, options.requests, outputs, err)) return 2;

    FileRun run;
    bool abandoned = false;
    bool failed = false;
    for (std::size_t f = 0; f < options.inputs.size(); ++f) {
        const std::string& input = options.inputs[f];
        ReadBatchFile(input, options.strict, run);
        if (run.read) AnalyseBatchFile(input, run);
        if (!ReportBatchFile(input, run, options, outputs[f], out, err)) failed = true;
        failed = failed || !run.read;
        abandoned = abandoned || run.abandoned;
    }

    out.flush();
    // A step table that did not reach standard output (a full disk, a closed
    // pipe) is a failure like an output file that could not be written.
    if (!out) {
        err << kBatchProgram << ": standard output could not be written\n";
        failed = true;
    }
    if (failed) return 3;
    return abandoned ? 1 : 0;
}

}  // namespace kst
