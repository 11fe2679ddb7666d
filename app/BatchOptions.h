// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The command line of kst99-batch: its options, their checks and the help text.

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BatchOutputs.h"

namespace kst {

inline constexpr const char* kBatchProgram = "kst99-batch";

// The most files analysed at a time: -j takes 1..kMaxBatchJobs.
inline constexpr int kMaxBatchJobs = 1024;

// The processor cores this process may run on (at least 1): the default of -j.
int AvailableCores();

// What one call asks for.
struct BatchOptions {
    std::vector<std::string> inputs;           // in the order given; "-" is standard input
    std::vector<BatchOutputRequest> requests;  // in the order of the kinds, as the help lists them
    bool strict = false;                       // a file that needed corrections is refused
    int jobs = 1;                              // files analysed at a time, 1..kMaxBatchJobs
    std::string summary;                       // --summary: one row per input; empty when not asked for
    std::string table;                         // --table: the steps of every input in one table
    std::string database;                      // --db: the study database
    bool databaseDetail = false;               // --db-detail: nodes and elements in the database too
    bool resume = false;                       // --resume: inputs complete in the database are not analysed again
    std::string filesFrom;                     // --files-from: a list of inputs after those given
    bool nullSeparated = false;                // --null, -0: the list is separated by NUL bytes
};

// Reads the arguments (without the program name) into `options`. Returns the
// exit status when the call ends here: 0 after --help or --version (written to
// `out`), 2 after a usage error (told on `err`); nothing when the files are to
// be analysed. Nothing is read or written besides `out` and `err`.
std::optional<int> ParseBatchOptions(std::span<const std::string> arguments, std::span<const BatchOutputKind> kinds,
                                     BatchOptions& options, std::ostream& out, std::ostream& err);

// The text of --help for the given output kinds.
void PrintBatchHelp(std::ostream& out, std::span<const BatchOutputKind> kinds);

}  // namespace kst
