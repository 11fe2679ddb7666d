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

// One kind of output file. `write` puts the whole output of `result` into
// `bytes`; `name` is the file name (without folder) the output will have once
// complete. It returns false when the output could not be made. Where the
// bytes go (a file replaced, a descriptor, a pipe, standard output) is the
// batch's business.
struct BatchOutputKind {
    const char* option;    // "--csv"; "--csv=OUT" is accepted too
    const char* suffix;    // in a folder, input NAME.kst gives NAME + suffix
    const char* argument;  // shown in the help: "OUT.csv"
    const char* help;      // one line for --help
    bool (*write)(const BatchFileResult& result, const std::string& name, std::string& bytes);
};

// -o (data file, as Save writes it), --csv (pile-top response), --profiles
// (displacement profile of every computed step).
std::vector<BatchOutputKind> StandardBatchOutputs();

// Runs kst99-batch on its arguments (without the program name) with the given
// output kinds. Writes the step tables (and the outputs sent to "-") to `out`,
// messages to `err`. Returns the exit status: 0 when every file was read and
// its analysis completed; 1 when every file was read and some analysis was
// abandoned; 2 for a usage error, before anything is read; 3 when some file
// could not be read, is not a data file or was refused under --strict, or
// some output (the step tables on `out` included) could not be written.
int RunBatch(std::span<const std::string> arguments, std::span<const BatchOutputKind> kinds, std::ostream& out,
             std::ostream& err);

}  // namespace kst
