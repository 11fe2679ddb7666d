// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "Batch.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "BatchOptions.h"
#include "CallOutput.h"
#include "FileFlow.h"
#include "InputList.h"
#include "OutputPlan.h"
#include "ProgressLine.h"
#include "Sha256.h"
#include "SignalWatch.h"
#include "StudyDatabase.h"
#include "SyncGroup.h"
#include "analysis/AnalysisWork.h"
#include "analysis/PileResults.h"
#include "datafile/DataFile.h"
#include "datafile/FileAccess.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// One output of one input, made by the worker that analysed it.
struct PreparedOutput {
    std::string bytes;           // what a shared target gets
    PendingReplacement pending;  // a file replaced: written, waiting for its sync and rename
    std::string error;           // not empty: it could not be made or written
};

// Everything the batch keeps for one input between reading it and writing
// what it gave: the problem, its analysis and the text for the two streams.
struct FileRun {
    std::string input;  // the name as given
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
    bool read = false;                       // read, and not refused
    bool abandoned = false;

    BatchFileResult Result() const {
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
void MakeBatchOutputs(const BatchOptions& options, FileRun& run) {
    const std::span<const BatchOutputTarget> targets = run.targets;
    run.outputs.resize(options.requests.size());
    for (std::size_t r = 0; r < options.requests.size(); ++r) {
        PreparedOutput& output = run.outputs[r];
        output.bytes.clear();
        output.pending = {};
        output.error.clear();
        const BatchOutputKind& kind = *options.requests[r].kind;
        if (run.read && !kind.madeInOrder)
            MakeBatchOutput(kind, run.Result(), targets[r].path, output.bytes, output.error);
    }
}

// Whether output `r` of a file replaces a file that the writing thread
// prepares and syncs with the rest of its group: neither written in place nor
// made in input order.
bool ReplacedInGroup(const BatchOptions& options, std::span<const BatchOutputTarget> targets, std::size_t r) {
    return !targets[r].shared && !options.requests[r].kind->madeInOrder;
}

// Writes the files that the outputs of `run` replace up to their renames,
// to be synced with the rest of `syncs`. Done by the one writing thread:
// files made in one folder by several threads at once only wait for each
// other in the file system.
void PrepareReplacements(const BatchOptions& options, FileRun& run, SyncGroup& syncs) {
    if (!run.read) return;
    const std::span<const BatchOutputTarget> targets = run.targets;
    for (std::size_t r = 0; r < options.requests.size(); ++r) {
        PreparedOutput& output = run.outputs[r];
        if (!output.error.empty() || !ReplacedInGroup(options, targets, r)) continue;
        FileError failure;
        if (!syncs.Prepare(targets[r].path, output.bytes, output.pending, failure)) output.error = failure.reason;
        output.bytes.clear();
    }
}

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
                if (MakeBatchOutput(kind, run.Result(), targets[r].path, output.bytes, output.error))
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

// The flow of a call's files with the run of each file in flight: a file has
// the run of its place from its taking until it is written, and its outputs
// are planned into the run as it is taken.
class RunFlow : public FileFlow {
public:
    RunFlow(const InputList& inputs, std::size_t window, OutputPlan& plan)
        : FileFlow(inputs.Count(), window,
                   [this, &plan](std::size_t file, bool& stream) {
                       FileRun& run = Run(file);
                       if (!names_.Next(run.input)) return false;
                       return plan.Plan(file, run.input, run.targets, &stream);
                   }),
          names_(inputs.Begin()),
          runs_(window) {}

    FileRun& Run(std::size_t file) { return runs_[Place(file)]; }

    // For the writer: the run of file `file` once it is ready; null when the
    // flow ended before the file was taken.
    FileRun* Await(std::size_t file) { return FileFlow::Await(file) ? &Run(file) : nullptr; }

    // Once the flow has ended: the list of inputs held fewer names than it
    // was counted with, and the flow ended there.
    bool Shortened() const { return names_.Shortened(); }

private:
    InputList::Cursor names_;  // the name of each file taken, read under the take lock
    std::vector<FileRun> runs_;
};

// A worker: reads, analyses and prepares the outputs of one file after
// another, with a work record of its own.
void AnalyseFiles(RunFlow& flow, const BatchOptions& options) {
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
        FileRun& run = flow.Run(*file);
        const std::string& input = run.input;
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
        MakeBatchOutputs(options, run);
        flow.Done(*file);
    }
}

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
};

// The study database, written on a thread of its own one step behind the
// writing thread, so that its inserts run beside the writing of the outputs:
// the files come in input order, and a file's place in the flow is freed once
// it is in the database. Transactions hold many inputs: every kCommitInputs
// inputs or every second. After a failure nothing more is written into it.
class StudyWriter {
public:
    // `batch`: the files handed over that wake the study writer, at most a
    // quarter of the flow's window (the places it frees).
    StudyWriter(StudyDatabase& database, RunFlow& flow, bool detail, std::size_t batch)
        : database_(database), flow_(flow), detail_(detail), batch_(batch), thread_([this] { Write(); }) {}
    ~StudyWriter() { Finish(); }
    StudyWriter(const StudyWriter&) = delete;
    StudyWriter& operator=(const StudyWriter&) = delete;

    // For the writing thread: file `file`, the one after the last handed
    // over, is written; it goes into the database next. The study writer is
    // woken for several files at a time, not for each.
    void Add(std::size_t file) {
        bool wake;
        {
            std::lock_guard lock(mutex_);
            handed_ = file + 1;
            wake = awaited_ != kNone && handed_ >= awaited_;
        }
        if (wake) handedChanged_.notify_one();
    }

    // Waits until every file handed over is in the database. The first
    // failure, empty when none.
    const std::string& Finish() {
        {
            std::lock_guard lock(mutex_);
            over_ = true;
        }
        handedChanged_.notify_one();
        if (thread_.joinable()) thread_.join();
        return error_;
    }

private:
    void Write() {
        auto committed = std::chrono::steady_clock::now();
        for (std::size_t file = 0;; ++file) {
            {
                std::unique_lock lock(mutex_);
                if (file >= handed_) {
                    awaited_ = file + batch_;
                    handedChanged_.wait(lock, [&] { return over_ || handed_ >= awaited_; });
                    awaited_ = kNone;
                }
                if (file >= handed_) return;
            }
            FileRun& run = flow_.Run(file);
            if (error_.empty() && !run.stored) {
                const BatchFileResult result = run.Result();
                const StudyInput input{run.input,       run.sha256, run.inputSummary,
                                       run.corrections, run.advice, run.read ? &result : nullptr,
                                       detail_};
                database_.Add(input, error_);
            }
            flow_.Written(file);
            if (error_.empty() && (database_.Pending() >= kCommitInputs ||
                                   std::chrono::steady_clock::now() - committed > std::chrono::seconds(1))) {
                database_.Commit(error_);
                committed = std::chrono::steady_clock::now();
            }
        }
    }

    StudyDatabase& database_;
    RunFlow& flow_;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const bool detail_;
    const std::size_t batch_;
    std::string error_;  // the first failure: written by the thread, read after Finish
    std::mutex mutex_;
    std::condition_variable handedChanged_;
    std::size_t handed_ = 0;       // files handed over
    std::size_t awaited_ = kNone;  // the study writer sleeps until this many are handed over
    bool over_ = false;            // no more files come
    std::thread thread_;
};

// The writing thread: takes the files from `flow` in input order, in groups
// of `group` that share their syncs, and writes each one's messages, table
// and outputs.
BatchTally WriteFilesInOrder(RunFlow& flow, std::size_t files, const BatchOptions& options, std::size_t group,
                             CallWriters& calls, std::ostream& out, std::ostream& err, BatchTerminals terminals) {
    ProgressLine progress(err, files, terminals.err);
    std::optional<StudyWriter> study;
    if (calls.database)
        study.emplace(*calls.database, flow, options.databaseDetail, std::clamp<std::size_t>(flow.Window() / 4, 1, 16));
    std::vector<FileRun*> runs;
    std::set<std::string> renamed;  // folders whose new names are not yet synced
    BatchTally tally;
    std::string row;
    std::size_t end = 0;
    for (std::size_t first = 0; first < flow.Count(); first = end) {
        // The first file on its own, so that its output does not wait for the syncs of a whole group.
        end = std::min(flow.Count(), first + (first == 0 ? 1 : group));
        runs.clear();
        SyncGroup syncs;
        for (std::size_t f = first; f < end; ++f) {
            FileRun* run = flow.Await(f);
            // An interrupt ends the group at the last file taken.
            if (run == nullptr) {
                end = f;
                break;
            }
            runs.push_back(run);
            PrepareReplacements(options, *run, syncs);
        }
        syncs.Sync();
        for (std::size_t f = first; f < end; ++f) {
            FileRun& run = *runs[f - first];
            tally.written = f + 1;
            if (!ReportBatchFile(run.input, run, options, renamed, out, err, progress, terminals.out))
                tally.failed = true;
            tally.failed = tally.failed || (run.stored ? *run.stored == "not read" : !run.read);
            tally.abandoned = tally.abandoned || run.abandoned;
            if (calls.summary) {
                row.clear();
                AppendSummaryRow(row, run.input, run.inputSummary);
                calls.summary->Append(row);
            }
            if (calls.table) calls.table->Append(run.tableRows);
            // The run is the study writer's from here on.
            if (study) {
                study->Add(f);
            } else {
                flow.Written(f);
            }
            progress.Update(f + 1);
        }
        SyncRenamedFolders(renamed);
    }
    progress.Clear();
    if (study) {
        if (const std::string& error = study->Finish(); !error.empty()) {
            // Told once, at the end, so that standard error is the same for every -j.
            err << kBatchProgram << ": --db '" << calls.databasePath << "' not written: " << error << '\n';
            calls.database = nullptr;
            tally.failed = true;
        }
    }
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

}  // namespace

int RunBatch(std::span<const std::string> arguments, std::span<const BatchOutputKind> kinds, std::ostream& out,
             std::ostream& err, BatchTerminals terminals) {
    BatchOptions options;
    if (const std::optional<int> status = ParseBatchOptions(arguments, kinds, options, out, err)) return *status;
    // The inputs given, then those of --files-from, read as the run goes.
    InputList inputs;
    if (std::string error; !inputs.Open(options.inputs, options.filesFrom, options.nullSeparated, error)) {
        err << kBatchProgram << ": --files-from '" << options.filesFrom << "' cannot be read: " << error << '\n';
        return 2;
    }
    const std::size_t files = inputs.Count();
    std::vector<CallOutputRequest> calls;
    if (!options.summary.empty()) calls.push_back({"--summary", options.summary, "summary.csv"});
    if (!options.table.empty()) calls.push_back({"--table", options.table, "table.csv"});
    if (!options.database.empty()) calls.push_back({"--db", options.database, "study.sqlite"});
    // Every output of the call, checked against every input and every other
    // output: for the first inputs before anything is read or written, for
    // the others as they are taken.
    OutputPlan plan(inputs, options.requests, calls);
    {
        std::vector<BatchOutputTarget> targets;
        InputList::Cursor first = inputs.Begin();
        std::string input;
        for (std::size_t f = 0; f < kPlannedFirst && first.Next(input); ++f) plan.Plan(f, input, targets);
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
    const std::size_t workers = std::min(files, static_cast<std::size_t>(options.jobs));
    const std::size_t group = plan.ReplacesFiles() ? kSyncGroup : 1;
    // Enough files in flight that a writer which falls behind for a moment
    // (it shares the cores with the workers) does not stop them; fewer when
    // it makes an output itself (the report), which no worker can outrun.
    const bool writerMakes = std::any_of(options.requests.begin(), options.requests.end(),
                                         [](const BatchOutputRequest& request) { return request.kind->madeInOrder; });
    const std::size_t window = std::max((writerMakes ? 4 : 16) * workers, 2 * group);
    RunFlow flow(inputs, window, plan);
    BatchTally tally;
    std::optional<SignalWatch> watch;
    if (terminals.signals) watch.emplace(flow);
    {
        std::vector<std::jthread> threads;
        for (std::size_t w = 0; w < workers; ++w) threads.emplace_back([&] { AnalyseFiles(flow, options); });
        tally = WriteFilesInOrder(flow, files, options, group, writers, out, err, terminals);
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
        err << kBatchProgram << ": interrupted after " << tally.written << " of " << files << " files\n" << std::flush;
        watch->Raise(signal);
    }
    if (!plan.Refusals().empty() || flow.Shortened()) {
        // An output of a later input was refused, or the list of inputs came
        // to an end early: the files before are written, the outputs of the
        // whole call keep their old text.
        std::string error;
        if (writers.database && !database.Commit(error))
            err << kBatchProgram << ": --db '" << writers.databasePath << "' not written: " << error << '\n';
        out.flush();
        err << plan.Refusals();
        if (flow.Shortened())
            err << kBatchProgram << ": --files-from '" << options.filesFrom
                << "' holds fewer names than when the run began\n";
        err << kBatchProgram << ": stopped after " << tally.written << " of " << files << " files\n";
        return plan.Refusals().empty() ? 3 : 2;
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
