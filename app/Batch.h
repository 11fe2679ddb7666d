#pragma once
// kst99-batch: reads data files, analyses each and writes what was asked for,
// without any window. The program's main only hands its arguments over.

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "analysis/RunAnalysis.h"
#include "model/Problem.h"

namespace kst {

// What the analysis of one input file gave, as the outputs see it.
struct BatchFileResult {
    const std::string& input;        // the path as given on the command line
    const Problem& problem;          // after the analysis
    const AnalysisSummary& summary;  // outcome, last step computed and passes per step
    int nodeCount;                   // elementCount + 1
    const double* nodeDepth;         // m, nodeCount values
    const double* profiles;          // displacement of node i after step s at [(s - 1) * nodeCount + i], m
};

// One kind of output file. `write` writes `result` to `path`, a file of its
// own that it may replace; `name` is the file name (without folder) the output
// will have once complete. It returns false when the output could not be written.
struct BatchOutputKind {
    const char* option;    // "--csv"; "--csv=OUT" is accepted too
    const char* suffix;    // in a folder, input NAME.kst gives NAME + suffix
    const char* argument;  // shown in the help: "OUT.csv"
    const char* help;      // one line for --help
    bool (*write)(const BatchFileResult& result, const std::string& path, const std::string& name);
};

// -o (data file, as Save writes it), --csv (pile-top response), --profiles
// (displacement profile of every computed step).
std::vector<BatchOutputKind> StandardBatchOutputs();

// Runs kst99-batch on its arguments (without the program name) with the given
// output kinds. Writes the step tables to `out`, messages to `err`. Returns the
// exit status: 0 when every file was read, analysed to completion and written;
// 1 when a file could not be read, an analysis was abandoned or an output
// (the step tables on `out` included) could not be written; 2 for a usage
// error, before anything is read.
int RunBatch(std::span<const std::string> arguments, std::span<const BatchOutputKind> kinds, std::ostream& out,
             std::ostream& err);

}  // namespace kst
