// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "Batch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "BatchOptions.h"
#include "Sha256.h"
#include "StudyDatabase.h"
#include "analysis/AnalysisWork.h"
#include "analysis/PileResults.h"
#include "datafile/DataFile.h"
#include "datafile/FileAccess.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// Files whose replaced outputs share one sync of their file system before
// their renames, and one sync of each folder after.
constexpr std::size_t kSyncGroup = 32;

// One output of one input, made by the worker that analysed it.
struct PreparedOutput {
    std::string bytes;           // what a shared target gets
    PendingReplacement pending;  // a file replaced: written, waiting for its sync and rename
    std::string error;           // not empty: it could not be made or written
};

// Everything the batch keeps for one input between reading it and writing
// what it gave: the problem, its analysis and the text for the two streams.
struct FileRun {
    std::unique_ptr<Problem> problem = std::make_unique<Problem>();
    std::unique_ptr<AnalysisSummary> summary = std::make_unique<AnalysisSummary>();
    std::unique_ptr<LoadTransferKeeper> loadTransfer;  // made for the first file an output needs it of
    std::vector<double> nodeDepth;                     // m, of each node
    std::vector<double> profiles;                      // --profiles: each computed step's displacements
    std::vector<double> axialForces;                   // --profiles: each computed step's axial forces
    std::vector<ElementResult> elements;               // --elements: each computed step's elements
    // kN, of steps 1..lastStep; without --profiles and --elements (and the
    // database's detail) only those of the step the summary reads, the others 0.
    std::vector<double> shaftForces;
    std::vector<double> pointForces;  // kN, likewise
    std::vector<std::string> corrections;
    std::vector<std::string> advice;         // on the element count
    std::string analysisMessages;            // the analysis's messages in one line, for the summary
    InputSummary inputSummary;               // --summary and --db: what the input came to
    std::string tableRows;                   // --table: the steps of this input
    std::string sha256;                      // --db: of the bytes read; empty when none were
    std::optional<std::string> stored;       // --resume: the outcome the database holds; not analysed again
    std::string bytes;                       // the input as read
    std::string messages;                    // for standard error: warnings, refusal, analysis messages
    std::string table;                       // for standard output: '# FILE', the steps and the outcome
    std::vector<PreparedOutput> outputs;     // one per request
    std::vector<BatchOutputTarget> targets;  // where each request's output goes, planned when taken
    std::size_t streamTurn = 0;              // 1, 2, ... for stream inputs in input order; 0 for files
    bool read = false;                       // read, and not refused
    bool abandoned = false;

    BatchFileResult Result(const std::string& input) const {
        return {input,
                *problem,
                *summary,
                problem->elementCount + 1,
                nodeDepth.data(),
                profiles.data(),
                axialForces.data(),
                elements.data(),
                loadTransfer ? &loadTransfer->Kept() : nullptr};
    }
};

// What the batch keeps of every step: the outputs' needs, and the step
// forces when a summary is made.
struct StepKeeping {
    unsigned needs = 0;  // BatchResultNeeds
    bool forces = false;
    bool Any() const { return needs != 0 || forces; }
};

// The first step of the largest top force among steps 0..last, as the
// summary takes it; 0 when no computed step has a larger force than step 0.
int FirstStepOfLargestForce(const Problem& problem, int last) {
    int atMax = 0;
    for (int step = 1; step <= last; ++step) {
        if (problem.stepForce[step] > problem.stepForce[atMax]) atMax = step;
    }
    return atMax;
}

// Takes the springs' forces of one step into a scratch, and nothing else.
class SpringForcesOfStep final : public AnalysisObserver {
public:
    SpringForcesOfStep(const Problem& problem, const AnalysisWork& work, int step, StepResults& scratch)
        : problem_(problem), work_(work), step_(step), scratch_(scratch) {}
    void ShowAnalysisMessage(const char*) override {}
    void StepSolved(int step) override {
        if (step == step_) TakeSpringForces(problem_, work_, scratch_.shaftSpringForce, scratch_.pointForce);
    }
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}

private:
    const Problem& problem_;
    const AnalysisWork& work_;
    int step_;
    StepResults& scratch_;
};

// Keeps the analysis's messages, each behind its file and step, and what the
// outputs need of each step made. Every buffer is reserved beforehand, so that
// the analysis allocates nothing.
class BatchObserver final : public AnalysisObserver {
public:
    BatchObserver(const std::string& shown, const AnalysisWork& work, FileRun& run, StepKeeping keeping,
                  StepResults& scratch)
        : shown_(shown), work_(work), run_(run), keeping_(keeping), scratch_(scratch) {}

    // Each message names the step it arose in: the one after the last stored,
    // which the record counts among its results while the analysis runs.
    void ShowAnalysisMessage(const char* text) override {
        const std::string message = OneLine(text);
        run_.messages += kBatchProgram;
        run_.messages += ": ";
        run_.messages += shown_;
        run_.messages += ": step ";
        run_.messages += std::to_string(run_.problem->resultStepCount);
        run_.messages += ": ";
        run_.messages += message;
        run_.messages += '\n';
        if (keeping_.forces) {
            if (!run_.analysisMessages.empty()) run_.analysisMessages += "; ";
            run_.analysisMessages += "step ";
            run_.analysisMessages += std::to_string(run_.problem->resultStepCount);
            run_.analysisMessages += ": ";
            run_.analysisMessages += message;
        }
    }

    // Keeps what the outputs need of each step made, and the axial forces of
    // the report's load-transfer page.
    void StepSolved(int step) override {
        if (keeping_.needs & kNeedsLoadTransfer) run_.loadTransfer->StepSolved(*run_.problem, work_, step);
        if (!(keeping_.needs & (kNeedsProfiles | kNeedsElements))) {
            // The forces alone, and only those the summary reads: of the first
            // step of the largest top force of all (see KeepSummaryForces).
            if (keeping_.forces) {
                if (step == largestStep_)
                    TakeSpringForces(*run_.problem, work_, scratch_.shaftSpringForce, scratch_.pointForce);
                run_.shaftForces.push_back(0.0);
                run_.pointForces.push_back(0.0);
            }
            return;
        }
        TakeStepResults(*run_.problem, work_, step, scratch_);
        const StepResults& r = scratch_;
        if (keeping_.forces) {
            run_.shaftForces.push_back(r.shaftForce);
            run_.pointForces.push_back(r.pointForce);
        }
        if (keeping_.needs & kNeedsProfiles) {
            const int nodes = r.elementCount + 1;
            run_.profiles.insert(run_.profiles.end(), r.nodeDisplacement, r.nodeDisplacement + nodes);
            run_.axialForces.insert(run_.axialForces.end(), r.nodeAxialForce, r.nodeAxialForce + nodes);
        }
        if (keeping_.needs & kNeedsElements) {
            for (int e = 0; e < r.elementCount; ++e) {
                run_.elements.push_back({r.elementTop[e], r.elementBottom[e], r.elementLayer[e], r.state[e],
                                         r.elementAxialForce[e], r.shaftSpringForce[e], r.unitFriction[e],
                                         r.mobilised[e], r.set[e]});
            }
        }
    }

    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}

private:
    const std::string& shown_;  // the input's name as messages show it
    const AnalysisWork& work_;
    FileRun& run_;
    StepKeeping keeping_;
    StepResults& scratch_;
    int largestStep_ = FirstStepOfLargestForce(*run_.problem, run_.problem->stepCount);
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
        good = ReadWholeFile(input, kMaxDataFileBytes + 1, bytes, error);
        // Only an input that could not be read is asked whether it is a folder.
        std::error_code ec;
        if (!good && fs::is_directory(input, ec)) {
            reason = "is a folder, not a data file";
            bytes.clear();
            return false;
        }
    }
    if (good) return true;
    reason = error.fault == FileFault::TooLarge ? RefusalOf(DataFileRead::TooLarge) : "cannot be read: " + error.reason;
    return false;
}

// The summary of an analysed input. The largest top force is that of the
// first step that reaches it (step 0 included).
InputSummary SummaryOf(const FileRun& run, const PileCapacity& capacity) {
    const Problem& problem = *run.problem;
    const AnalysisSummary& summary = *run.summary;
    const int last = summary.lastStep;
    InputSummary result;
    result.outcome = summary.outcome == AnalysisOutcome::Completed ? "completed" : "abandoned";
    result.message = run.analysisMessages;
    result.warnings = run.corrections.size() + run.advice.size();
    result.analysed = true;
    result.lastStep = last;
    result.elements = problem.elementCount;
    int atMax = 0;
    double maxDisplacement = problem.stepDisplacement[0];
    for (int step = 0; step <= last; ++step) {
        if (problem.stepForce[step] > problem.stepForce[atMax]) atMax = step;
        maxDisplacement = std::max(maxDisplacement, problem.stepDisplacement[step]);
        if (StepNotConverged(summary, step)) ++result.stepsNotConverged;
        result.passes += summary.passes[step];
    }
    // Step 0 is not computed: no spring carries anything.
    const auto forceAt = [](const std::vector<double>& forces, int step) {
        return step >= 1 && static_cast<std::size_t>(step) <= forces.size() ? forces[step - 1] : 0.0;
    };
    const double values[InputSummary::kValues] = {capacity.compression,
                                                  capacity.tension,
                                                  problem.stepForce[atMax],
                                                  problem.stepDisplacement[atMax],
                                                  maxDisplacement,
                                                  problem.stepForce[last],
                                                  problem.stepDisplacement[last],
                                                  forceAt(run.shaftForces, atMax),
                                                  forceAt(run.pointForces, atMax)};
    std::copy(std::begin(values), std::end(values), result.values);
    return result;
}

// Reads the text read from `input` (or the reason it could not be read) into
// a new problem. Its corrections and the advice on its mesh become warnings; a
// file that could not be read, is no data file or is refused under `strict`
// gets its reason and the 'not read' table, so that the output still lines up.
void ReadBatchFile(const std::string& input, std::string reason, bool strict, FileRun& run) {
    InitNewProblem(*run.problem);
    run.corrections.clear();
    run.advice.clear();
    run.messages.clear();
    run.analysisMessages.clear();
    run.inputSummary = {};
    run.read = false;
    run.abandoned = false;
    if (reason.empty()) reason = RefusalOf(ReadDataFileText(run.bytes, *run.problem, &run.corrections));
    const std::string shown = EscapedName(input);
    const std::string warning = std::string(kBatchProgram) + ": " + shown + ": warning: ";
    for (const std::string& correction : run.corrections) run.messages += warning + OneLine(correction) + '\n';
    if (reason.empty() && strict && !run.corrections.empty())
        reason = "not analysed: the file needed corrections and --strict is given";
    if (!reason.empty()) {
        run.messages += std::string(kBatchProgram) + ": " + shown + ": " + OneLine(reason) + '\n';
        run.table = "# " + shown + "\nnot read\n";
        run.inputSummary = {"not read", reason, run.corrections.size()};
        return;
    }
    // Advice, never a correction: --strict does not refuse for it.
    run.advice = MeshAdvice(*run.problem);
    for (const std::string& advice : run.advice) run.messages += warning + advice + '\n';
    run.read = true;
}

// Analyses the problem read and makes its step table, keeping of every step
// what `keeping` asks for; `scratch` takes the results of one step.
void AnalyseBatchFile(const std::string& input, AnalysisWork& work, StepKeeping keeping, bool summarised,
                      StepResults& scratch, FileRun& run) {
    const Problem& problem = *run.problem;
    const std::size_t steps = static_cast<std::size_t>(problem.stepCount);
    const std::size_t nodes = static_cast<std::size_t>(problem.elementCount) + 1;
    run.profiles.clear();
    run.axialForces.clear();
    run.elements.clear();
    run.shaftForces.clear();
    run.pointForces.clear();
    if (keeping.needs & kNeedsProfiles) {
        run.profiles.reserve(steps * nodes);
        run.axialForces.reserve(steps * nodes);
    }
    if (keeping.needs & kNeedsElements) run.elements.reserve(steps * (nodes - 1));
    if (keeping.forces) {
        run.shaftForces.reserve(steps);
        run.pointForces.reserve(steps);
        run.analysisMessages.reserve((steps + 2) * 160);
    }
    // Room for one message per step and the last one, each behind its file and step.
    run.messages.reserve(run.messages.size() + (problem.stepCount + 2) * (input.size() + 160));
    const std::string shown = EscapedName(input);
    BatchObserver observer(shown, work, run, keeping, scratch);
    if (keeping.needs & kNeedsLoadTransfer) {
        if (!run.loadTransfer) run.loadTransfer = std::make_unique<LoadTransferKeeper>();
        run.loadTransfer->Start();
    }
    const AnalysisOutcome outcome = RunAnalysis(*run.problem, work, observer, run.summary.get());
    run.nodeDepth.assign(work.nodeDepth, work.nodeDepth + problem.elementCount + 1);
    const int lastStep = run.summary->lastStep;
    if (keeping.forces && !(keeping.needs & (kNeedsProfiles | kNeedsElements))) {
        // The summary reads the springs' forces of the first step of the
        // largest top force the analysis reached. The observer took those of
        // the largest of all steps; an analysis abandoned before that step is
        // made again up to the step it reached, taking them there.
        const int atMax = FirstStepOfLargestForce(problem, lastStep);
        if (atMax >= 1) {
            if (atMax != FirstStepOfLargestForce(problem, problem.stepCount)) {
                const auto again = std::make_unique<Problem>(problem);
                again->stepCount = atMax;
                SpringForcesOfStep taker(*again, work, atMax, scratch);
                RunAnalysis(*again, work, taker);
            }
            const auto at = static_cast<std::size_t>(atMax - 1);
            run.shaftForces[at] = SumOfShaftForces(scratch.shaftSpringForce, problem.elementCount);
            run.pointForces[at] = scratch.pointForce;
        }
    }

    run.table = "# " + shown + "\n";
    for (int step = 0; step <= lastStep; ++step) run.table += StepRecordLine(problem, step) + "\n";
    if (outcome == AnalysisOutcome::Completed) {
        run.table += "completed\n";
    } else {
        run.table += "abandoned at step " + std::to_string(lastStep + 1) + "\n";
        run.abandoned = true;
    }
    if (summarised) run.inputSummary = SummaryOf(run, CapacityOfDiscretised(problem, work));
}

// The rows of --table for an analysed input: file,step,force_kN,displacement_m,passes.
void TableRows(const std::string& input, FileRun& run) {
    run.tableRows.clear();
    if (!run.read) return;
    std::string file;
    AppendCsvField(file, input);
    for (int step = 0; step <= run.summary->lastStep; ++step) {
        run.tableRows += file;
        run.tableRows += ',';
        run.tableRows += std::to_string(step);
        run.tableRows += ',';
        AppendCsvNumber(run.tableRows, run.problem->stepForce[step]);
        run.tableRows += ',';
        AppendCsvNumber(run.tableRows, run.problem->stepDisplacement[step]);
        run.tableRows += ',';
        run.tableRows += std::to_string(run.summary->passes[step]);
        run.tableRows += '\n';
    }
}

// An input that the study database holds completely with the same bytes
// (--resume): it is not analysed again, and its table says so.
void SkipStoredFile(const std::string& input, FileRun& run) {
    run.read = false;
    run.abandoned = *run.stored == "abandoned";
    run.messages.clear();
    run.tableRows.clear();
    run.table = "# " + EscapedName(input) + "\nin the study database: " + *run.stored + "\n";
    run.inputSummary = {*run.stored, "in the study database already"};
}

// Makes the outputs of an analysed file that may be made on any thread.
void MakeBatchOutputs(const std::string& input, const BatchOptions& options, FileRun& run) {
    const std::span<const BatchOutputTarget> targets = run.targets;
    run.outputs.resize(options.requests.size());
    for (std::size_t r = 0; r < options.requests.size(); ++r) {
        PreparedOutput& output = run.outputs[r];
        output.bytes.clear();
        output.pending = {};
        output.error.clear();
        const BatchOutputKind& kind = *options.requests[r].kind;
        if (run.read && !kind.madeInOrder)
            MakeBatchOutput(kind, run.Result(input), targets[r].path, output.bytes, output.error);
    }
}

// Whether output `r` of a file replaces a file that the writing thread
// prepares and syncs with the rest of its group: neither written in place nor
// made in input order.
bool ReplacedInGroup(const BatchOptions& options, std::span<const BatchOutputTarget> targets, std::size_t r) {
    return !targets[r].shared && !options.requests[r].kind->madeInOrder;
}

// Writes the files that the outputs of `run` replace up to their renames.
// Done by the one writing thread: files made in one folder by several threads
// at once only wait for each other in the file system.
void PrepareReplacements(const BatchOptions& options, FileRun& run) {
    if (!run.read) return;
    const std::span<const BatchOutputTarget> targets = run.targets;
    for (std::size_t r = 0; r < options.requests.size(); ++r) {
        PreparedOutput& output = run.outputs[r];
        if (!output.error.empty() || !ReplacedInGroup(options, targets, r)) continue;
        FileError failure;
        if (!PrepareReplacement(targets[r].path.string(), output.bytes, ReplacementSync::Later, output.pending,
                                failure))
            output.error = failure.reason;
        output.bytes.clear();
    }
}

// The line on a terminal that tells how far a long run has come.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, std::size_t total, bool shown)
        : err_(err), total_(total), shown_(shown && total > kLeastFiles), start_(Clock::now()) {}

    // Shows `done` files of all: after the first file, then at most a few
    // times a second, at once when it made way for other text, and at the end.
    void Update(std::size_t done) {
        if (!shown_) return;
        const Clock::time_point now = Clock::now();
        if (done > 1 && done < total_ && !cleared_ && now - shown_at_ < std::chrono::milliseconds(200)) return;
        cleared_ = false;
        shown_at_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
        std::string line = std::string(kBatchProgram) + ": " + std::to_string(done) + "/" + std::to_string(total_) +
                           " files, " + std::to_string(static_cast<long long>(rate + 0.5)) + " files/s";
        if (rate > 0) {
            const auto left = static_cast<long long>(static_cast<double>(total_ - done) / rate + 0.5);
            const std::string secondsText = std::to_string(left % 60);
            line +=
                ", " + std::to_string(left / 60) + ":" + (secondsText.size() < 2 ? "0" : "") + secondsText + " left";
        }
        Clear();
        err_ << line << std::flush;
        width_ = line.size();
    }

    // Takes the line away, before a message or at the end.
    void Clear() {
        if (width_ == 0) return;
        err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
        width_ = 0;
        cleared_ = true;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kLeastFiles = 20;  // shorter runs need no progress
    std::ostream& err_;
    std::size_t total_;
    bool shown_;
    Clock::time_point start_;
    Clock::time_point shown_at_ = start_;  // when the line was last shown
    std::size_t width_ = 0;                // of the line shown, 0 when none is
    bool cleared_ = false;                 // taken away for other text, to be shown again
};

// Writes the file's messages and table, then puts its outputs in place, and
// adds the folders of the files renamed to `renamed`. The progress line makes
// way for anything written to `err`. False when an output could not be written.
bool ReportBatchFile(const std::string& input, FileRun& run, const BatchOptions& options,
                     std::set<std::string>& renamed, std::ostream& out, std::ostream& err, ProgressLine& progress,
                     bool outOnTerminal) {
    const std::span<const BatchOutputTarget> targets = run.targets;
    if (!run.messages.empty() || outOnTerminal) progress.Clear();
    err << run.messages;
    out << run.table << std::flush;
    if (!run.read) return true;
    bool written = true;
    std::string warning;
    for (std::size_t r = 0; r < options.requests.size(); ++r) {
        const BatchOutputKind& kind = *options.requests[r].kind;
        PreparedOutput& output = run.outputs[r];
        if (output.error.empty()) {
            if (kind.madeInOrder) {
                if (MakeBatchOutput(kind, run.Result(input), targets[r].path, output.bytes, output.error))
                    PutBatchOutput(targets[r].path, output.bytes, out, output.error, warning);
            } else if (targets[r].shared) {
                PutBatchOutput(targets[r].path, output.bytes, out, output.error, warning);
            } else {
                FileError failure;
                if (CompleteReplacement(output.pending, failure)) {
                    renamed.insert(output.pending.folder);
                    warning = output.pending.warning;
                } else {
                    output.error = failure.reason;
                }
            }
        }
        if (!warning.empty()) {
            progress.Clear();
            err << kBatchProgram << ": " << targets[r].path.string() << ": warning: " << warning << '\n';
            warning.clear();
        }
        if (!output.error.empty()) {
            progress.Clear();
            err << kBatchProgram << ": " << EscapedName(input) << ": " << kind.option << " output '"
                << EscapedName(targets[r].path.string()) << "' not written: " << output.error << '\n';
            written = false;
        }
        output.bytes.clear();
    }
    return written;
}

// Adds one sync for each file system that the replaced outputs of `run` go
// to and that `syncs` does not hold yet; made before any of them is written.
void AddSyncsOfFile(const BatchOptions& options, const FileRun& run, std::set<std::string>& folders,
                    std::vector<std::unique_ptr<FileSystemSync>>& syncs) {
    for (std::size_t r = 0; r < run.targets.size(); ++r) {
        if (!ReplacedInGroup(options, run.targets, r)) continue;
        const std::string folder = run.targets[r].path.parent_path().string();
        if (!folders.insert(folder).second) continue;
        const bool known = std::any_of(syncs.begin(), syncs.end(),
                                       [&](const auto& sync) { return sync->Holds(folder.empty() ? "." : folder); });
        if (!known) syncs.push_back(std::make_unique<FileSystemSync>(folder));
    }
}

// Forces the prepared outputs of `runs` to disk with one sync per file system;
// an output that this leaves in doubt is synced on its own before its rename.
void SyncPreparedOutputs(std::span<const std::unique_ptr<FileSystemSync>> syncs, std::span<FileRun* const> runs) {
    std::vector<const FileSystemSync*> good;
    for (const auto& sync : syncs) {
        if (sync->Sync()) good.push_back(sync.get());
    }
    for (FileRun* run : runs) {
        for (PreparedOutput& output : run->outputs) {
            if (output.pending.temporary.empty()) continue;
            output.pending.synced = std::any_of(good.begin(), good.end(), [&](const FileSystemSync* sync) {
                return sync->Holds(output.pending.folder);
            });
        }
    }
}

// Makes the renames of `renamed` durable, one sync per folder.
void SyncRenamedFolders(std::set<std::string>& renamed) {
    for (const std::string& folder : renamed) SyncFolder(folder);
    renamed.clear();
}

// An input read from a stream (standard input, a pipe, a device) rather than a
// file: two of them may be the same stream, so they are read in input order.
bool IsStreamInput(const std::string& input) { return input == kStandardStream || IsStream(input); }

// The files of one call on their way from the workers, which read and analyse
// them several at a time, to the one thread that writes them in input order.
// At most `window` files are analysed and not yet written, so memory does not
// grow with the number of files. Each file's outputs are planned as it is
// taken, in input order.
class FileFlow {
public:
    FileFlow(std::span<const std::string> inputs, std::size_t window, OutputPlan& plan)
        : inputs_(inputs), count_(inputs.size()), window_(window), runs_(window), ready_(window, false), plan_(plan) {}

    // For a worker: the next file to analyse, once its place is free; nothing
    // when all are taken, or when the plan refuses an output of the next file
    // (which ends the flow there).
    std::optional<std::size_t> Take() {
        std::unique_lock lock(mutex_);
        ++takersWaiting_;
        free_.wait(lock, [&] { return next_ >= count_ || next_ < written_ + window_; });
        --takersWaiting_;
        if (next_ >= count_) return std::nullopt;
        const std::size_t file = next_;
        FileRun& run = runs_[file % window_];
        if (!plan_.Plan(file, run.targets)) {
            count_ = next_;
            lock.unlock();
            free_.notify_all();
            readyChanged_.notify_all();
            return std::nullopt;
        }
        run.streamTurn = IsStreamInput(inputs_[file]) ? ++streams_ : 0;
        ++next_;
        // The last file is taken: the workers still waiting for a place end.
        if (next_ == count_) free_.notify_all();
        return file;
    }
    FileRun& Run(std::size_t file) { return runs_[file % window_]; }

    // After an interrupt: no file is taken any more; those taken are still
    // analysed and written.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            count_ = next_;
        }
        free_.notify_all();
        readyChanged_.notify_all();
    }
    // The files that are to be written: all of the call, or those taken before Stop.
    std::size_t Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

    // Reads file `file` through `read`, after every earlier stream input when it is one.
    template <typename Read>
    void ReadInTurn(std::size_t file, Read read) {
        const std::size_t turn = Run(file).streamTurn;
        if (turn == 0) return read();
        {
            std::unique_lock lock(mutex_);
            streamRead_.wait(lock, [&] { return streamsRead_ + 1 == turn; });
        }
        read();
        {
            std::lock_guard lock(mutex_);
            ++streamsRead_;
        }
        streamRead_.notify_all();
    }

    // For a worker: file `file` is ready to be written. Wakes the writer when
    // it waits for a file that is ready now and has enough to write: a few
    // files in a row, the last ones, or a full window.
    void Done(std::size_t file) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            ready_[file % window_] = true;
            if (awaited_ != kNone && ready_[awaited_ % window_]) {
                std::size_t inRow = 0;
                while (inRow < kWriterBatch && awaited_ + inRow < next_ && ready_[(awaited_ + inRow) % window_])
                    ++inRow;
                wake = inRow == kWriterBatch || (next_ == count_ && awaited_ + inRow == next_) ||
                       next_ == written_ + window_;
            }
        }
        if (wake) readyChanged_.notify_one();
    }

    // For the writer: waits for file `file`; null when an interrupt stopped
    // the flow before the file was taken. A file that is ready waits for the
    // wake of Done at most kWriterPause.
    FileRun* Await(std::size_t file) {
        std::unique_lock lock(mutex_);
        awaited_ = file;
        const auto arrived = [&] { return file >= count_ || ready_[file % window_]; };
        while (!arrived()) readyChanged_.wait_for(lock, kWriterPause);
        awaited_ = kNone;
        return file < count_ ? &runs_[file % window_] : nullptr;
    }

    // For the writer: file `file`, the one after the last written, is written
    // and its place free. Waiting workers are woken once a few places are.
    void Written(std::size_t file) {
        bool wake;
        {
            std::lock_guard lock(mutex_);
            ready_[file % window_] = false;
            written_ = file + 1;
            wake = takersWaiting_ > 0 && written_ + window_ - next_ >= std::min(kTakerBatch, window_);
        }
        if (wake) free_.notify_all();
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // Each wake of a sleeping thread costs as much as writing a file: the
    // writer is woken for several files, the workers for several places.
    static constexpr std::size_t kWriterBatch = 8;
    static constexpr std::size_t kTakerBatch = 8;
    static constexpr std::chrono::milliseconds kWriterPause{50};
    std::span<const std::string> inputs_;
    std::size_t count_;
    std::size_t window_;
    std::vector<FileRun> runs_;
    std::vector<bool> ready_;
    OutputPlan& plan_;
    std::size_t streams_ = 0;  // stream inputs taken
    std::mutex mutex_;
    std::condition_variable free_;          // a place freed, or the last file taken
    std::condition_variable readyChanged_;  // the file the writer waits for is analysed
    std::condition_variable streamRead_;    // a stream input read
    std::size_t next_ = 0;                  // the next file to take
    std::size_t written_ = 0;               // files written
    std::size_t awaited_ = kNone;           // the file the writer waits for
    std::size_t takersWaiting_ = 0;         // workers waiting for a place
    std::size_t streamsRead_ = 0;
};

// A worker: reads, analyses and prepares the outputs of one file after
// another, with a work record of its own.
void AnalyseFiles(FileFlow& flow, const BatchOptions& options) {
    auto work = std::make_unique<AnalysisWork>();
    auto scratch = std::make_unique<StepResults>();
    const bool inDatabase = !options.database.empty();
    const bool summarised = !options.summary.empty() || inDatabase;
    StepKeeping keeping{options.databaseDetail ? kNeedsProfiles | kNeedsElements : 0u, summarised};
    for (const BatchOutputRequest& request : options.requests) keeping.needs |= request.kind->needs;
    // The database was made by the writing thread before the workers began.
    std::optional<StudyLookup> lookup;
    if (options.resume) {
        std::string error;
        lookup.emplace();
        if (!lookup->Open(options.database, error)) lookup.reset();
    }
    while (const std::optional<std::size_t> file = flow.Take()) {
        const std::string& input = options.inputs[*file];
        FileRun& run = flow.Run(*file);
        std::string reason;
        flow.ReadInTurn(*file, [&] { ReadInput(input, run.bytes, reason); });
        run.sha256 = inDatabase && reason.empty() ? Sha256Hex(run.bytes) : std::string();
        run.stored.reset();
        if (lookup && !run.sha256.empty())
            run.stored = lookup->StoredOutcome(input, run.sha256, options.databaseDetail);
        if (run.stored) {
            SkipStoredFile(input, run);
        } else {
            ReadBatchFile(input, reason, options.strict, run);
            if (run.read) AnalyseBatchFile(input, *work, keeping, summarised, *scratch, run);
            if (!options.table.empty()) TableRows(input, run);
        }
        MakeBatchOutputs(input, options, run);
        flow.Done(*file);
    }
}

// An output of the whole call (--summary, --table): its rows come from the
// writing thread in input order. A file it replaces gets them in its
// temporary file as they come, which replaces the file at the end; an output
// written into (standard output, a descriptor, a pipe) gets them all at the end.
class CallOutput {
public:
    CallOutput(const CallOutputRequest& request, std::string header)
        : option_(request.option), target_(CallOutputPath(request)), bytes_(std::move(header)) {
        if (IsSharedTarget(target_)) return;
        FileError failure;
        if (!PrepareReplacement(target_.string(), bytes_, ReplacementSync::Later, pending_, failure)) {
            error_ = failure.reason;
        } else if (!pending_.temporary.empty()) {
            descriptor_ = ::open(pending_.temporary.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (descriptor_ < 0) error_ = std::strerror(errno);
        }
        bytes_.clear();
    }
    ~CallOutput() { Discard(); }
    CallOutput(const CallOutput&) = delete;
    CallOutput& operator=(const CallOutput&) = delete;

    void Append(std::string_view row) {
        if (!error_.empty()) return;
        bytes_ += row;
        if (descriptor_ >= 0 && bytes_.size() >= kFlushBytes) Flush();
    }

    // Puts the output in place; false, told on `err`, when it could not be written.
    bool Finish(std::ostream& out, std::ostream& err) {
        std::string warning;
        if (error_.empty()) {
            if (descriptor_ < 0 && pending_.temporary.empty()) {
                PutBatchOutput(target_, bytes_, out, error_, warning);
            } else {
                Flush();
                if (error_.empty() && ::close(std::exchange(descriptor_, -1)) != 0) error_ = std::strerror(errno);
                FileError failure;
                if (error_.empty()) {
                    // What went to standard output before must stand before this.
                    out.flush();
                    if (CompleteReplacement(pending_, failure)) {
                        warning = pending_.warning;
                        SyncFolder(pending_.folder);
                    } else {
                        error_ = failure.reason;
                    }
                }
            }
        }
        Discard();
        if (error_.empty()) {
            if (!warning.empty()) err << kBatchProgram << ": " << target_.string() << ": warning: " << warning << '\n';
            return true;
        }
        err << kBatchProgram << ": " << option_ << " output '" << target_.string() << "' not written: " << error_
            << '\n';
        return false;
    }

    // Removes the temporary file: the target keeps its old text.
    void Discard() {
        if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
        if (!pending_.temporary.empty()) DiscardReplacement(pending_);
    }

private:
    static constexpr std::size_t kFlushBytes = 1 << 16;

    // Writes the rows kept into the temporary file.
    void Flush() {
        if (descriptor_ < 0 || !error_.empty()) return;
        FileError failure;
        if (!WriteAllToDescriptor(descriptor_, bytes_, failure)) error_ = failure.reason;
        bytes_.clear();
    }

    const char* option_;
    fs::path target_;
    std::string bytes_;           // the rows not yet in the temporary file; all of them for a shared target
    PendingReplacement pending_;  // the temporary file that replaces a file target
    int descriptor_ = -1;         // open on the temporary file
    std::string error_;           // not empty: it cannot be written
};

// What the files of a call came to, for the exit status.
struct BatchTally {
    bool abandoned = false;   // some analysis was abandoned
    bool failed = false;      // some file was not read or some output not written
    std::size_t written = 0;  // files written
};

// Inputs whose outputs are planned before anything is read or written; the
// others are planned as they are taken.
constexpr std::size_t kPlannedFirst = 1024;

// Inputs of the study database per transaction, at most.
constexpr std::size_t kCommitInputs = 256;

// The outputs of the whole call that the writing thread fills; null when not asked for.
struct CallWriters {
    CallOutput* summary = nullptr;
    CallOutput* table = nullptr;
    StudyDatabase* database = nullptr;
    std::string databasePath;

    // Tells that the database could not be written, once, and writes no more into it.
    void DatabaseFailed(const std::string& error, std::ostream& err, ProgressLine& progress, BatchTally& tally) {
        progress.Clear();
        err << kBatchProgram << ": --db '" << databasePath << "' not written: " << error << '\n';
        database = nullptr;
        tally.failed = true;
    }
};

// The writing thread: takes the files from `flow` in input order, in groups
// of `group` that share their syncs, and writes each one's messages, table
// and outputs.
BatchTally WriteFilesInOrder(FileFlow& flow, const BatchOptions& options, std::size_t group, CallWriters& calls,
                             std::ostream& out, std::ostream& err, BatchTerminals terminals) {
    const std::size_t files = options.inputs.size();
    auto committed = std::chrono::steady_clock::now();
    ProgressLine progress(err, files, terminals.err);
    std::vector<FileRun*> runs;
    std::set<std::string> renamed;  // folders whose new names are not yet synced
    BatchTally tally;
    std::string row;
    std::size_t end = 0;
    for (std::size_t first = 0; first < flow.Count(); first = end) {
        // The first file on its own, so that its output does not wait for the syncs of a whole group.
        end = std::min(flow.Count(), first + (first == 0 ? 1 : group));
        runs.clear();
        std::vector<std::unique_ptr<FileSystemSync>> syncs;
        std::set<std::string> folders;
        for (std::size_t f = first; f < end; ++f) {
            FileRun* run = flow.Await(f);
            // An interrupt ends the group at the last file taken.
            if (run == nullptr) {
                end = f;
                break;
            }
            runs.push_back(run);
            AddSyncsOfFile(options, *run, folders, syncs);
            PrepareReplacements(options, *run);
        }
        SyncPreparedOutputs(syncs, runs);
        for (std::size_t f = first; f < end; ++f) {
            FileRun& run = *runs[f - first];
            tally.written = f + 1;
            if (!ReportBatchFile(options.inputs[f], run, options, renamed, out, err, progress, terminals.out))
                tally.failed = true;
            tally.failed = tally.failed || (run.stored ? *run.stored == "not read" : !run.read);
            tally.abandoned = tally.abandoned || run.abandoned;
            if (calls.summary) {
                row.clear();
                AppendSummaryRow(row, options.inputs[f], run.inputSummary);
                calls.summary->Append(row);
            }
            if (calls.table) calls.table->Append(run.tableRows);
            if (calls.database && !run.stored) {
                const BatchFileResult result = run.Result(options.inputs[f]);
                const StudyInput input{options.inputs[f],     run.sha256, run.inputSummary,
                                       run.corrections,       run.advice, run.read ? &result : nullptr,
                                       options.databaseDetail};
                std::string error;
                if (!calls.database->Add(input, error)) calls.DatabaseFailed(error, err, progress, tally);
            }
            flow.Written(f);
            progress.Update(f + 1);
        }
        SyncRenamedFolders(renamed);
        // Transactions of many inputs: every kCommitInputs inputs or every second.
        if (calls.database && (calls.database->Pending() >= kCommitInputs ||
                               std::chrono::steady_clock::now() - committed > std::chrono::seconds(1))) {
            std::string error;
            if (!calls.database->Commit(error)) calls.DatabaseFailed(error, err, progress, tally);
            committed = std::chrono::steady_clock::now();
        }
    }
    progress.Clear();
    return tally;
}

// The exit status of a call whose files came to `tally`, once standard
// output is flushed: a step table that did not reach it (a full disk, a
// closed pipe) is a failure like an output file that could not be written.
int ExitStatus(BatchTally tally, std::ostream& out, std::ostream& err) {
    out.flush();
    if (!out) {
        err << kBatchProgram << ": standard output could not be written\n";
        tally.failed = true;
    }
    if (tally.failed) return 3;
    return tally.abandoned ? 1 : 0;
}

// Watches for SIGINT, SIGTERM and SIGHUP while a call runs: they are blocked
// in every thread and taken by a thread of their own, which stops the flow
// of files.
class SignalWatch {
public:
    explicit SignalWatch(FileFlow& flow) {
        sigemptyset(&set_);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, signal);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
        thread_ = std::thread([this, &flow] {
            const timespec pause{0, 50'000'000};
            while (!over_) {
                const int signal = sigtimedwait(&set_, nullptr, &pause);
                if (signal > 0) {
                    caught_ = signal;
                    flow.Stop();
                    return;
                }
            }
        });
    }
    ~SignalWatch() {
        End();
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Ends the watch; the signal caught, 0 when none was.
    int End() {
        over_ = true;
        if (thread_.joinable()) thread_.join();
        return caught_;
    }

    // Ends the process as `signal` asks: its default action, raised once the
    // signals are no longer blocked.
    [[noreturn]] void Raise(int signal) {
        std::signal(signal, SIG_DFL);
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        std::raise(signal);
        std::_Exit(128 + signal);
    }

private:
    sigset_t set_{};
    sigset_t old_{};
    std::atomic<bool> over_{false};
    std::atomic<int> caught_{0};
    std::thread thread_;
};

// Appends the names of the list of --files-from to the inputs: one per line,
// or separated by NUL bytes with --null; empty names are skipped. False, told
// on `err`, when the list cannot be read.
bool ReadFileList(BatchOptions& options, std::ostream& err) {
    std::string list;
    FileError error;
    const bool good = options.filesFrom == kStandardStream
                          ? ReadWholeDescriptor(0, std::string::npos, list, error)
                          : ReadWholeFile(options.filesFrom, std::string::npos, list, error);
    if (!good) {
        err << kBatchProgram << ": --files-from '" << options.filesFrom << "' cannot be read: " << error.reason << '\n';
        return false;
    }
    const char separator = options.nullSeparated ? '\0' : '\n';
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(separator, start);
        if (end == std::string::npos) end = list.size();
        if (end > start) options.inputs.emplace_back(list, start, end - start);
        start = end + 1;
    }
    return true;
}

}  // namespace

int RunBatch(std::span<const std::string> arguments, std::span<const BatchOutputKind> kinds, std::ostream& out,
             std::ostream& err, BatchTerminals terminals) {
    BatchOptions options;
    if (const std::optional<int> status = ParseBatchOptions(arguments, kinds, options, out, err)) return *status;
    if (!options.filesFrom.empty() && !ReadFileList(options, err)) return 2;
    std::vector<CallOutputRequest> calls;
    if (!options.summary.empty()) calls.push_back({"--summary", options.summary, "summary.csv"});
    if (!options.table.empty()) calls.push_back({"--table", options.table, "table.csv"});
    if (!options.database.empty()) calls.push_back({"--db", options.database, "study.sqlite"});
    // Every output of the call, checked against every input and every other
    // output: for the first inputs before anything is read or written, for
    // the others as they are taken.
    OutputPlan plan(options.inputs, options.requests, calls);
    {
        std::vector<BatchOutputTarget> targets;
        for (std::size_t f = 0; f < std::min(options.inputs.size(), kPlannedFirst); ++f) plan.Plan(f, targets);
        if (!plan.Refusals().empty()) {
            err << plan.Refusals();
            return 2;
        }
    }
    std::optional<CallOutput> summary, table;
    CallWriters writers;
    if (!options.summary.empty()) writers.summary = &summary.emplace(calls.front(), kSummaryHeader);
    if (!options.table.empty())
        writers.table = &table.emplace(CallOutputRequest{"--table", options.table, "table.csv"},
                                       "file,step,force_kN,displacement_m,passes\n");
    StudyDatabase database;
    if (!options.database.empty()) {
        std::string error;
        writers.databasePath = CallOutputPath(calls.back()).string();
        if (!database.Open(writers.databasePath, error)) {
            err << kBatchProgram << ": --db '" << writers.databasePath << "' cannot be used: " << error << '\n';
            return 3;
        }
        writers.database = &database;
    }

    // Workers read, analyse and make the outputs of up to `window` files ahead
    // of the one thread that writes them in input order.
    const std::size_t workers = std::min(options.inputs.size(), static_cast<std::size_t>(options.jobs));
    const std::size_t group = plan.ReplacesFiles() ? kSyncGroup : 1;
    // Enough files in flight that a writer which falls behind for a moment
    // (it shares the cores with the workers) does not stop them; fewer when
    // it makes an output itself (the report), which no worker can outrun.
    const bool writerMakes = std::any_of(options.requests.begin(), options.requests.end(),
                                         [](const BatchOutputRequest& request) { return request.kind->madeInOrder; });
    const std::size_t window = std::max((writerMakes ? 4 : 16) * workers, 2 * group);
    FileFlow flow(options.inputs, window, plan);
    BatchTally tally;
    std::optional<SignalWatch> watch;
    if (terminals.signals) watch.emplace(flow);
    {
        std::vector<std::jthread> threads;
        for (std::size_t w = 0; w < workers; ++w) threads.emplace_back([&] { AnalyseFiles(flow, options); });
        tally = WriteFilesInOrder(flow, options, group, writers, out, err, terminals);
    }
    const int signal = watch ? watch->End() : 0;
    if (signal != 0) {
        // The files written are whole, and so is the database with them; the
        // outputs of the whole call would hold only some inputs: they keep
        // their old text.
        std::string error;
        if (writers.database && !database.Commit(error))
            err << kBatchProgram << ": --db '" << writers.databasePath << "' not written: " << error << '\n';
        database.Close();
        for (std::optional<CallOutput>* call : {&summary, &table}) {
            if (*call) (*call)->Discard();
        }
        out.flush();
        err << kBatchProgram << ": interrupted after " << tally.written << " of " << options.inputs.size() << " files\n"
            << std::flush;
        watch->Raise(signal);
    }
    if (!plan.Refusals().empty()) {
        // An output of a later input was refused: the files before it are
        // written, the outputs of the whole call keep their old text.
        std::string error;
        if (writers.database && !database.Commit(error))
            err << kBatchProgram << ": --db '" << writers.databasePath << "' not written: " << error << '\n';
        out.flush();
        err << plan.Refusals() << kBatchProgram << ": stopped after " << tally.written << " of "
            << options.inputs.size() << " files\n";
        return 2;
    }
    if (writers.database) {
        std::string error;
        if (!database.Commit(error)) {
            err << kBatchProgram << ": --db '" << writers.databasePath << "' not written: " << error << '\n';
            tally.failed = true;
        }
    }
    for (std::optional<CallOutput>* call : {&summary, &table}) {
        if (*call && !(*call)->Finish(out, err)) tally.failed = true;
    }
    return ExitStatus(tally, out, err);
}

}  // namespace kst
