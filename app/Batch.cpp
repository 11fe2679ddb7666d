#include "Batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "analysis/AnalysisWork.h"
#include "datafile/DataFile.h"
#include "datafile/FileAccess.h"
#include "model/CodePage.h"
#include "model/NumberText.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "kst99-batch";

// ---------------------------------------------------------------- output writers

std::string Shortest(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string StepLine(const Problem& problem, int step) {
    return FormatInteger(step, 6) + "," + FormatFixed(problem.stepForce[step], 12, 3) + "," +
           FormatFixed(problem.stepDisplacement[step], 12, 6) + ",";
}

bool WriteAnalysedDataFile(const BatchFileResult& result, const std::string& name, std::string& bytes) {
    // A copy, so that writing (which zeroes the displacements of an
    // incomplete analysis) leaves the computed steps to the other outputs.
    Problem copy = result.problem;
    SetText(copy.fileName, name);
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    WriteDataFile(copy, stream);
    bytes = std::move(stream).str();
    return static_cast<bool>(stream);
}

bool WriteResponseTable(const BatchFileResult& result, const std::string&, std::string& bytes) {
    bytes = "step,force_kN,displacement_m,passes\n";
    for (int step = 0; step <= result.summary.lastStep; ++step) {
        bytes += std::to_string(step) + ',' + Shortest(result.problem.stepForce[step]) + ',' +
                 Shortest(result.problem.stepDisplacement[step]) + ',' + std::to_string(result.summary.passes[step]) +
                 '\n';
    }
    return true;
}

bool WriteProfileTable(const BatchFileResult& result, const std::string&, std::string& bytes) {
    bytes = "step,depth_m,displacement_m\n";
    for (int step = 1; step <= result.summary.lastStep; ++step) {
        const double* profile = result.profiles + static_cast<std::size_t>(step - 1) * result.nodeCount;
        for (int node = 0; node < result.nodeCount; ++node) {
            bytes += std::to_string(step);
            bytes += ',';
            bytes += Shortest(result.nodeDepth[node]);
            bytes += ',';
            bytes += Shortest(profile[node]);
            bytes += '\n';
        }
    }
    return true;
}

// ---------------------------------------------------------------- the analysis

class BatchObserver final : public AnalysisObserver {
public:
    BatchObserver(const std::string& input, const Problem& problem, const AnalysisWork& work, std::ostream& err,
                  std::vector<double>& profiles)
        : input_(input), problem_(problem), work_(work), err_(err), profiles_(profiles) {}

    // Each message names the step it arose in: the one after the last solved.
    void ShowAnalysisMessage(const char* text) override {
        std::string_view message(text);
        err_ << input_ << ": step " << (lastStep + 1) << ": " << message;
        if (message.empty() || message.back() != '\n') err_ << '\n';
    }

    // Keeps the profile of each step made, for --profiles.
    void StepSolved(int step) override {
        lastStep = step;
        const int nodes = problem_.elementCount + 1;
        profiles_.insert(profiles_.end(), work_.nodeDisplacement, work_.nodeDisplacement + nodes);
    }

    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}

private:
    const std::string& input_;
    const Problem& problem_;
    const AnalysisWork& work_;
    std::ostream& err_;
    std::vector<double>& profiles_;
    int lastStep = 0;  // the last step solved
};

// ---------------------------------------------------------------- outputs on disk

struct Request {
    const BatchOutputKind* kind;
    std::string argument;
    bool folder;
};

// The output of `request` for `input`: the argument itself, or NAME + suffix in its folder.
fs::path OutputPath(const Request& request, const std::string& input) {
    if (!request.folder) return fs::path(request.argument);
    return fs::path(request.argument) / (fs::path(input).stem().string() + request.kind->suffix);
}

// Standard output, for an output argument or an input.
constexpr std::string_view kStandardStream = "-";

// An output written into rather than replaced (standard output, a descriptor,
// a pipe, a device): several outputs may share it, one after the other.
bool IsSharedTarget(const fs::path& path) {
    return path == kStandardStream || PlaceOfOutput(path.string()) != OutputPlace::Replaced;
}

fs::path Canonical(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(path, ec);
    if (ec) canonical = fs::absolute(path, ec).lexically_normal();
    return canonical;
}

// The files of one call, known by canonical path and, when they exist, by
// device and inode, which also catches hard links.
class FileSet {
public:
    // The description of a file already in the set that `path` names, or null.
    const std::string* Find(const fs::path& path) const {
        const auto byPath = byPath_.find(Canonical(path));
        if (byPath != byPath_.end()) return &byPath->second;
        struct stat status;
        if (::stat(path.c_str(), &status) != 0) return nullptr;
        const auto byNode = byNode_.find({status.st_dev, status.st_ino});
        return byNode != byNode_.end() ? &byNode->second : nullptr;
    }

    void Add(const fs::path& path, const std::string& description) {
        byPath_.emplace(Canonical(path), description);
        struct stat status;
        if (::stat(path.c_str(), &status) == 0) byNode_.emplace(std::pair{status.st_dev, status.st_ino}, description);
    }

private:
    std::map<fs::path, std::string> byPath_;
    std::map<std::pair<dev_t, ino_t>, std::string> byNode_;
};

// Makes the output of `kind` and puts it at `target`: into `out` for "-",
// otherwise through ReplaceFile, which writes descriptors, pipes and devices in
// place and replaces a file only once its new text is complete and on disk.
bool WriteOutput(const BatchOutputKind& kind, const BatchFileResult& result, const fs::path& target, std::ostream& out,
                 std::string& error) {
    std::string bytes;
    const std::string name = target == kStandardStream ? result.input : target.filename().string();
    if (!kind.write(result, fs::path(name).filename().string(), bytes)) {
        error = "the output could not be made";
        return false;
    }
    if (target == kStandardStream) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            error = "standard output could not be written";
            return false;
        }
        return true;
    }
    // What went to standard output before must stand before this, should the
    // target be standard output reached by another name.
    out.flush();
    FileError failure;
    if (ReplaceFile(target.string(), bytes, failure)) return true;
    error = failure.reason;
    return false;
}

void PrintHelp(std::ostream& out, std::span<const BatchOutputKind> kinds) {
    out << "Usage: " << kProgram << " [options] FILE.kst...\n"
        << "Analyses each pile data file without a window, one after the other.\n"
        << "Each file is read into a new problem, so no file inherits values from another.\n"
        << "The input '-' is standard input; its '# FILE' line says '-'.\n"
        << "\n"
        << "Standard output, for each file: a line '# FILE', one line per step from step 0\n"
        << "to the last computed step in the data file's step format (step, force kN,\n"
        << "pile-top displacement m), then 'completed' or 'abandoned at step N'; a file\n"
        << "that could not be read or was refused gets '# FILE' and 'not read'.\n"
        << "Messages of the analysis ('FILE: step N: ...'), warnings and errors go to\n"
        << "standard error.\n"
        << "\n"
        << "Options:\n";
    constexpr std::size_t kIndent = 24;
    for (const BatchOutputKind& kind : kinds) {
        std::string head = std::string("  ") + kind.option + " " + kind.argument;
        head.append(head.size() < kIndent ? kIndent - head.size() : 1, ' ');
        for (const char* c = kind.help; *c != '\0'; ++c) {
            head += *c;
            if (*c == '\n') head.append(kIndent, ' ');
        }
        out << head << '\n';
    }
    out << "  --strict              refuse a file that needed any correction when read:\n"
        << "                        it is not analysed and the exit status is 3\n"
        << "  --help                this text\n"
        << "  --version             the version and the installation's identification\n"
        << "Options of two dashes also take their argument as --csv=OUT.csv; '--' ends\n"
        << "the options.\n"
        << "\n"
        << "An option whose argument is an existing folder writes one file per input into\n"
        << "it, named after the input (NAME.kst gives NAME) with the option's suffix:\n"
        << "  ";
    for (std::size_t i = 0; i < kinds.size(); ++i) out << (i ? ", " : "") << "NAME" << kinds[i].suffix;
    out << ".\n"
        << "The argument '-' writes to standard output. An output that would replace an\n"
        << "input or another output of the same call is refused. A file is replaced only\n"
        << "once its new text is complete: it is written to a temporary file in the\n"
        << "folder of the file, forced to disk and renamed over it, keeping its\n"
        << "permissions; through a link, the file the link names is replaced and the link\n"
        << "stays. Standard output, a descriptor (/dev/stdout, /dev/fd/N), a pipe or a\n"
        << "device is written into in place, and several outputs may share it: for each\n"
        << "file its step table comes first, then its outputs in the order listed above.\n"
        << "With several input files every other output argument must be a folder, '-',\n"
        << "a descriptor, a pipe or a device.\n"
        << "\n"
        << "A file is read with the corrections the program's window makes: counts and\n"
        << "values are corrected into their ranges, records whose number names no step or\n"
        << "layer are ignored, and a value is read up to the first character that cannot\n"
        << "continue its number. Each correction is told on standard error as\n"
        << "'FILE: warning: ...'.\n"
        << "\n"
        << "Exit status:\n"
        << "  0  every file was read and its analysis completed\n"
        << "  1  every file was read, and some analysis was abandoned (the pile's answer)\n"
        << "  2  usage error; nothing was read or written\n"
        << "  3  some file could not be read, is not a data file or was refused under\n"
        << "     --strict, or some output could not be written; 3 wins over 1, and the\n"
        << "     other files still run\n";
}

int UsageError(std::ostream& err, const std::string& message) {
    err << kProgram << ": " << message << '\n' << "Try '" << kProgram << " --help'.\n";
    return 2;
}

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

}  // namespace

std::vector<BatchOutputKind> StandardBatchOutputs() {
    return {
        {"-o", ".kst", "OUT.kst",
         "the analysed problem as a data file, as Save writes\n"
         "it (displacements only when the analysis completed)",
         WriteAnalysedDataFile},
        {"--csv", ".csv", "OUT.csv",
         "the pile-top response: step,force_kN,displacement_m,\n"
         "passes from step 0, which is not computed (passes 0);\n"
         "passes 1001: the step did not converge",
         WriteResponseTable},
        {"--profiles", ".profiles.csv", "OUT.csv",
         "the displacement profile of every computed step:\n"
         "step,depth_m,displacement_m, one row per node",
         WriteProfileTable},
    };
}

int RunBatch(std::span<const std::string> arguments, std::span<const BatchOutputKind> kinds, std::ostream& out,
             std::ostream& err) {
    std::vector<Request> requests;
    std::vector<std::string> inputs;
    bool optionsEnded = false;
    bool strict = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == kStandardStream) {
            inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            PrintHelp(out, kinds);
            return 0;
        }
        if (argument == "--version") {
            out << kProgram << ' ' << KST99_VERSION_TEXT << '\n'
                << "Licensed User: " << CodePageToUtf8(InstallationIdentification()) << '\n';
            return 0;
        }
        if (argument == "--strict") {
            strict = true;
            continue;
        }
        const BatchOutputKind* found = nullptr;
        std::string value;
        bool hasValue = false;
        for (const BatchOutputKind& kind : kinds) {
            const std::string_view option(kind.option);
            if (argument == option) {
                found = &kind;
            } else if (argument.size() > option.size() + 1 && argument.starts_with(option) &&
                       argument[option.size()] == '=' && option.starts_with("--")) {
                found = &kind;
                value = argument.substr(option.size() + 1);
                hasValue = true;
            }
        }
        if (found == nullptr) return UsageError(err, "unknown option '" + argument + "'");
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return UsageError(err, std::string("option ") + found->option + " needs an argument");
            value = arguments[++i];
        }
        if (value.empty()) return UsageError(err, std::string("option ") + found->option + " needs an argument");
        for (const Request& request : requests) {
            if (request.kind == found) return UsageError(err, std::string("option ") + found->option + " given twice");
        }
        std::error_code ec;
        requests.push_back({found, value, value != kStandardStream && fs::is_directory(value, ec)});
    }
    if (inputs.empty()) return UsageError(err, "no data file given");
    // The outputs of each file in the order of the kinds, as the help lists them.
    std::stable_sort(requests.begin(), requests.end(),
                     [](const Request& a, const Request& b) { return a.kind < b.kind; });

    for (const Request& request : requests) {
        if (request.folder) continue;
        if (inputs.size() > 1 && !IsSharedTarget(request.argument)) {
            return UsageError(err, std::string("with several data files the argument of ") + request.kind->option +
                                       " must be an existing folder: '" + request.argument + "'");
        }
        const char last = request.argument.back();
        if (last == '/') return UsageError(err, "no such folder: '" + request.argument + "'");
    }

    // Every output of the call, checked against every input and every other
    // output before anything is read or written.
    std::vector<std::vector<fs::path>> outputs(inputs.size());
    FileSet inputFiles;
    for (const std::string& input : inputs) {
        if (input != kStandardStream) inputFiles.Add(input, "the input '" + input + "'");
    }
    FileSet outputFiles;
    bool refused = false;
    for (std::size_t f = 0; f < inputs.size(); ++f) {
        for (const Request& request : requests) {
            const fs::path output = OutputPath(request, inputs[f]);
            outputs[f].push_back(output);
            if (IsSharedTarget(output)) continue;
            const std::string* taken = inputFiles.Find(output);
            if (taken == nullptr) taken = outputFiles.Find(output);
            if (taken != nullptr) {
                err << kProgram << ": refused: " << request.kind->option << " output '" << output.string()
                    << "' would overwrite " << *taken << '\n';
                refused = true;
            } else {
                outputFiles.Add(output, std::string("the ") + request.kind->option + " output of '" + inputs[f] + "'");
            }
        }
    }
    if (refused) return 2;

    auto problem = std::make_unique<Problem>();
    auto work = std::make_unique<AnalysisWork>();
    auto summary = std::make_unique<AnalysisSummary>();
    std::vector<double> profiles;
    std::vector<std::string> corrections;
    std::string bytes;
    bool abandoned = false;
    bool failed = false;
    for (std::size_t f = 0; f < inputs.size(); ++f) {
        const std::string& input = inputs[f];
        InitNewProblem(*problem);
        corrections.clear();
        std::string reason;
        if (ReadInput(input, bytes, reason)) {
            const DataFileRead read = ReadDataFileText(bytes, *problem, &corrections);
            reason = RefusalOf(read);
        }
        for (const std::string& correction : corrections) err << input << ": warning: " << correction << '\n';
        if (reason.empty() && strict && !corrections.empty())
            reason = "not analysed: the file needed corrections and --strict is given";
        if (!reason.empty()) {
            err << kProgram << ": " << input << ": " << reason << '\n';
            // The output still lines up with the inputs.
            out << "# " << input << "\nnot read\n" << std::flush;
            failed = true;
            continue;
        }

        profiles.clear();
        profiles.reserve(static_cast<std::size_t>(problem->stepCount) * (problem->elementCount + 1));
        BatchObserver observer(input, *problem, *work, err, profiles);
        const AnalysisOutcome outcome = RunAnalysis(*problem, *work, observer, summary.get());
        const int lastStep = summary->lastStep;

        std::string table = "# " + input + "\n";
        for (int step = 0; step <= lastStep; ++step) table += StepLine(*problem, step) + "\n";
        if (outcome == AnalysisOutcome::Completed) {
            table += "completed\n";
        } else {
            table += "abandoned at step " + std::to_string(lastStep + 1) + "\n";
            abandoned = true;
        }
        out << table << std::flush;

        const BatchFileResult result{input,           *problem,       *summary, problem->elementCount + 1,
                                     work->nodeDepth, profiles.data()};
        for (std::size_t r = 0; r < requests.size(); ++r) {
            std::string error;
            if (!WriteOutput(*requests[r].kind, result, outputs[f][r], out, error)) {
                err << kProgram << ": " << input << ": " << requests[r].kind->option << " output '"
                    << outputs[f][r].string() << "' not written: " << error << '\n';
                failed = true;
            }
        }
    }
    out.flush();
    // A step table that did not reach standard output (a full disk, a closed
    // pipe) is a failure like an output file that could not be written.
    if (!out) {
        err << kProgram << ": standard output could not be written\n";
        failed = true;
    }
    if (failed) return 3;
    return abandoned ? 1 : 0;
}

}  // namespace kst
