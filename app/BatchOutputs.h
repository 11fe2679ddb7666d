// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The output files of kst99-batch: what each kind holds, where the output of
// one input goes, and the check that no output of a call replaces an input or
// another output of the same call.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/PileResults.h"
#include "analysis/RunAnalysis.h"
#include "model/Problem.h"
#include "report/LoadTransfer.h"

namespace kst {

// One element at one computed step, as --elements writes it: the part of
// StepResults the batch keeps (StepResults itself is sized for 1000 elements).
struct ElementResult {
    double top;           // m
    double bottom;        // m
    int layer;            // 1..layerCount
    int state;            // 0 elastic, +1 slipping down, -1 slipping up
    double axialForce;    // kN, compression positive
    double shaftForce;    // kN, positive when it resists downward movement
    double unitFriction;  // kN/m²
    double mobilised;     // -1..1
    double set;           // m
};

// What an output kind needs the batch to keep of every computed step.
enum BatchResultNeeds : unsigned {
    kNeedsProfiles = 1,  // nodal displacements and axial forces
    kNeedsElements = 2,  // ElementResult of every element
    // N(z) of the step of the largest top force and of the last step
    // (BatchFileResult::loadTransfer, null without it)
    kNeedsLoadTransfer = 4,
};

// What the analysis of one input file gave, as the outputs see it.
struct BatchFileResult {
    const std::string& input;        // the path as given on the command line
    const Problem& problem;          // after the analysis
    const AnalysisSummary& summary;  // outcome, last step computed and passes per step
    int nodeCount;                   // elementCount + 1
    const double* nodeDepth;         // m, nodeCount values
    const double* profiles;          // displacement of node i after step s at [(s - 1) * nodeCount + i], m
    const double* axialForces;       // N of node i after step s, kN, laid out as `profiles`
    const ElementResult* elements;   // element e (0-based) after step s at [(s - 1) * elementCount + e]
    const LoadTransfer* loadTransfer =
        nullptr;  // kNeedsLoadTransfer: N(z) of the largest top force and of the last step
};

// One kind of output file. `write` puts the whole output of `result` into
// `bytes`; `name` is the file name (without folder) the output will have once
// complete. It returns false when the output could not be made. Where the
// bytes go (a file replaced, a descriptor, a pipe, standard output) is the
// batch's business. `write` and `takeSetting` may carry state of their own
// (the report's application, paper and date), which must outlive the call.
struct BatchOutputKind {
    const char* option;    // "--csv"; "--csv=OUT" is accepted too
    const char* suffix;    // in a folder, input NAME.kst gives NAME + suffix
    const char* argument;  // shown in the help: "OUT.csv"
    const char* help;      // one line for --help
    std::function<bool(const BatchFileResult& result, const std::string& name, std::string& bytes)> write;
    // False: `write` may run on any thread, several files at a time. True: it
    // runs on the batch's calling thread, one file after another in input order
    // (the printed report needs the thread of its application).
    bool madeInOrder = false;
    // An option that sets how this kind is made ("--paper" of the report),
    // taken as "--paper VALUE" or "--paper=VALUE" with the other options
    // (a long option). `takeSetting` returns false, with the reason in
    // `error`, for a value it refuses; it runs before any file is read.
    const char* settingOption = nullptr;
    std::function<bool(const std::string& value, std::string& error)> takeSetting = nullptr;
    // BatchResultNeeds: what `write` reads of `result` beyond the step table.
    unsigned needs = 0;
};

// -o (data file, as Save writes it), --csv (pile-top response), --profiles
// (displacement and axial force profile of every computed step), --elements
// (the shaft springs of every computed step).
std::vector<BatchOutputKind> StandardBatchOutputs();

// The argument "-": standard output as an output, standard input as an input.
inline constexpr std::string_view kStandardStream = "-";

// One output option of the call and its argument.
struct BatchOutputRequest {
    const BatchOutputKind* kind;
    std::string argument;
    bool folder;  // the argument is an existing folder: one file per input in it
};

// The output of `request` for `input`: the argument itself, or NAME + suffix in its folder.
std::filesystem::path OutputPath(const BatchOutputRequest& request, const std::string& input);

// An output written into rather than replaced (standard output, a descriptor,
// a pipe, a device): several outputs may share it, one after the other.
bool IsSharedTarget(const std::filesystem::path& path);

// Quotes `field` for a CSV file as RFC 4180 asks: in double quotes, with its
// own double quotes doubled, when it holds a comma, a double quote, CR or LF.
void AppendCsvField(std::string& row, std::string_view field);

// A number for the CSV outputs: the shortest text that reads back as the same double.
void AppendCsvNumber(std::string& row, double value);

// A file name as the batch shows it in '# NAME' lines and messages: C-style
// escapes for a backslash, line ends, tabs and other control bytes, so that a
// name is always one line.
std::string EscapedName(std::string_view name);

// `text` on one line: each line end (CR, LF or CR LF) becomes one blank, and
// a line end at its end goes.
std::string OneLine(std::string_view text);

// What --summary and --db tell of one input.
struct InputSummary {
    std::string outcome;       // "completed", "abandoned" or "not read"
    std::string message;       // why not read, or the analysis's messages, in one line
    std::size_t warnings = 0;  // corrections and mesh advice
    bool analysed = false;     // the fields below hold values
    int lastStep = 0;
    int elements = 0;
    // capacity_compression_kN, capacity_tension_kN, max_force_kN,
    // displacement_at_max_force_m, max_displacement_m, final_force_kN,
    // final_displacement_m, shaft_force_at_max_kN, point_force_at_max_kN
    static constexpr int kValues = 9;
    double values[kValues] = {};
    int stepsNotConverged = 0;
    long long passes = 0;
};

// The header of --summary and the row of input `file`.
extern const char* const kSummaryHeader;
void AppendSummaryRow(std::string& csv, const std::string& file, const InputSummary& summary);

// An output of the whole call rather than of one input (--summary, --table):
// its option and its argument.
struct CallOutputRequest {
    const char* option;
    std::string argument;
    const char* folderName;  // the file made when the argument is an existing folder
};

// Where a call output goes: its argument, or `folderName` in it when it is a folder.
std::filesystem::path CallOutputPath(const CallOutputRequest& request);

// Where one output of one input goes.
struct BatchOutputTarget {
    std::filesystem::path path;
    bool shared;  // IsSharedTarget(path) when the call began: written in input order
};

// Makes the output of `kind` for `result` into `bytes`, under the name the
// output will have at `target`. False, with the reason in `error`, when it
// could not be made.
bool MakeBatchOutput(const BatchOutputKind& kind, const BatchFileResult& result, const std::filesystem::path& target,
                     std::string& bytes, std::string& error);

// Puts `bytes` at `target`: into `out` for "-", otherwise through ReplaceFile,
// which writes descriptors, pipes and devices in place and replaces a file
// only once its new text is complete and on disk. False, with the reason in
// `error`, when it could not be written.
// `warning` gets what the user should hear of a replacement that worked (other
// names of the file keep the old text).
bool PutBatchOutput(const std::filesystem::path& target, std::string_view bytes, std::ostream& out, std::string& error,
                    std::string& warning);

}  // namespace kst
