#include "Batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string_view>
#include <system_error>
#include <utility>

#include "analysis/AnalysisWork.h"
#include "datafile/DataFile.h"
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

// Opens `path` for writing, lets `fill` write, and reports whether all of it reached the file.
template <typename Fill>
bool WriteFile(const std::string& path, Fill fill) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream) return false;
    fill(stream);
    stream.flush();
    const bool good = stream.good();
    stream.close();
    return good && !stream.fail();
}

bool WriteAnalysedDataFile(const BatchFileResult& result, const std::string& path, const std::string& name) {
    // A copy, so that writing (which zeroes the displacements of an
    // incomplete analysis) leaves the computed steps to the other outputs.
    Problem copy = result.problem;
    SetText(copy.fileName, name);
    return WriteFile(path, [&](std::ostream& stream) { WriteDataFile(copy, stream); });
}

bool WriteResponseTable(const BatchFileResult& result, const std::string& path, const std::string&) {
    return WriteFile(path, [&](std::ostream& stream) {
        stream << "step,force_kN,displacement_m,passes\n";
        for (int step = 0; step <= result.summary.lastStep; ++step) {
            stream << step << ',' << Shortest(result.problem.stepForce[step]) << ','
                   << Shortest(result.problem.stepDisplacement[step]) << ',' << result.summary.passes[step] << '\n';
        }
    });
}

bool WriteProfileTable(const BatchFileResult& result, const std::string& path, const std::string&) {
    return WriteFile(path, [&](std::ostream& stream) {
        stream << "step,depth_m,displacement_m\n";
        std::string line;
        for (int step = 1; step <= result.summary.lastStep; ++step) {
            const double* profile = result.profiles + static_cast<std::size_t>(step - 1) * result.nodeCount;
            for (int node = 0; node < result.nodeCount; ++node) {
                line = std::to_string(step);
                line += ',';
                line += Shortest(result.nodeDepth[node]);
                line += ',';
                line += Shortest(profile[node]);
                line += '\n';
                stream << line;
            }
        }
    });
}

// ---------------------------------------------------------------- the analysis

class BatchObserver final : public AnalysisObserver {
public:
    BatchObserver(const std::string& input, const Problem& problem, const AnalysisWork& work, std::ostream& err,
                  std::vector<double>& profiles)
        : input_(input), problem_(problem), work_(work), err_(err), profiles_(profiles) {}

    void ShowAnalysisMessage(const char* text) override {
        std::string_view message(text);
        err_ << input_ << ": " << message;
        if (message.empty() || message.back() != '\n') err_ << '\n';
    }

    // Keeps the profile of each step made, for --profiles.
    void StepSolved(int) override {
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

// An existing device or pipe (/dev/null, /dev/stdout, a FIFO): written into,
// never replaced, so several outputs may share it.
bool IsDeviceOrPipe(const fs::path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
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

// Writes through a temporary file beside the target, then renames it over
// the target, so that a failed write never leaves a half-written output.
bool WriteOutput(const BatchOutputKind& kind, const BatchFileResult& result, const fs::path& target,
                 std::string& error) {
    // A rename would replace the device node itself.
    if (IsDeviceOrPipe(target)) {
        if (kind.write(result, target.string(), target.filename().string())) return true;
        error = "the file could not be written";
        return false;
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // Hidden, and ending in the output's own name, so that its suffix is kept.
    const std::string name = "-" + target.filename().string();
    std::string temporary = (folder / (".kst99-XXXXXX" + name)).string();
    const int fd = mkstemps(temporary.data(), static_cast<int>(name.size()));
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    if (!kind.write(result, temporary, target.filename().string())) {
        error = "the file could not be written";
        std::remove(temporary.c_str());
        return false;
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        error = ec.message();
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void PrintHelp(std::ostream& out, std::span<const BatchOutputKind> kinds) {
    out << "Usage: " << kProgram << " [options] FILE.kst...\n"
        << "Analyses each pile data file without a window, one after the other.\n"
        << "Each file is read into a new problem, so no file inherits values from another.\n"
        << "\n"
        << "Standard output, for each file: a line '# FILE', one line per step from step 0\n"
        << "to the last computed step in the data file's step format (step, force kN,\n"
        << "pile-top displacement m), then 'completed' or 'abandoned at step N'.\n"
        << "Messages of the analysis and errors go to standard error.\n"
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
    out << "  --help                this text\n"
        << "  --version             the version and the installation's identification\n"
        << "Options of two dashes also take their argument as --csv=OUT.csv; '--' ends\n"
        << "the options.\n"
        << "\n"
        << "An option whose argument is an existing folder writes one file per input into\n"
        << "it, named after the input (NAME.kst gives NAME) with the option's suffix:\n"
        << "  ";
    for (std::size_t i = 0; i < kinds.size(); ++i) out << (i ? ", " : "") << "NAME" << kinds[i].suffix;
    out << ".\n"
        << "With several input files every argument must be such a folder. An output that\n"
        << "would replace an input or another output of the same call is refused. Every\n"
        << "output is written to a temporary file in its folder and then renamed; a device\n"
        << "or a pipe, such as /dev/stdout, is written directly.\n"
        << "\n"
        << "Exit status: 0 when every file was read, analysed to completion and written;\n"
        << "1 when a file could not be read, an analysis was abandoned or an output could\n"
        << "not be written (the other files still run); 2 for a usage error.\n";
}

int UsageError(std::ostream& err, const std::string& message) {
    err << kProgram << ": " << message << '\n' << "Try '" << kProgram << " --help'.\n";
    return 2;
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
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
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
        requests.push_back({found, value, fs::is_directory(value, ec)});
    }
    if (inputs.empty()) return UsageError(err, "no data file given");

    for (const Request& request : requests) {
        if (request.folder) continue;
        if (inputs.size() > 1) {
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
    for (const std::string& input : inputs) inputFiles.Add(input, "the input '" + input + "'");
    FileSet outputFiles;
    bool refused = false;
    for (std::size_t f = 0; f < inputs.size(); ++f) {
        for (const Request& request : requests) {
            const fs::path output = OutputPath(request, inputs[f]);
            outputs[f].push_back(output);
            if (IsDeviceOrPipe(output)) continue;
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
    int status = 0;
    for (std::size_t f = 0; f < inputs.size(); ++f) {
        const std::string& input = inputs[f];
        InitNewProblem(*problem);
        std::error_code ec;
        if (fs::is_directory(input, ec)) {
            err << kProgram << ": " << input << ": is a folder, not a data file\n";
            status = 1;
            continue;
        }
        std::ifstream stream(input, std::ios::binary);
        if (!stream) {
            err << kProgram << ": " << input << ": cannot be opened: " << std::strerror(errno) << '\n';
            status = 1;
            continue;
        }
        if (!ReadDataFile(stream, *problem)) {
            err << kProgram << ": " << input
                << ": not a complete data file (it ends before the last record its counts call for); not analysed\n";
            status = 1;
            continue;
        }
        stream.close();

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
            status = 1;
        }
        out << table << std::flush;

        const BatchFileResult result{input,           *problem,       *summary, problem->elementCount + 1,
                                     work->nodeDepth, profiles.data()};
        for (std::size_t r = 0; r < requests.size(); ++r) {
            std::string error;
            if (!WriteOutput(*requests[r].kind, result, outputs[f][r], error)) {
                err << kProgram << ": " << input << ": " << requests[r].kind->option << " output '"
                    << outputs[f][r].string() << "' not written: " << error << '\n';
                status = 1;
            }
        }
    }
    out.flush();
    // A step table that did not reach standard output (a full disk, a closed
    // pipe) is a failure like an output file that could not be written.
    if (!out) {
        err << kProgram << ": standard output could not be written\n";
        status = 1;
    }
    return status;
}

}  // namespace kst
