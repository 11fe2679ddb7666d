// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// kst99-batch: reads data files, analyses each and writes what was asked for,
// without any window. The program's main only hands its arguments over.
// BatchOptions.h holds the command line, BatchOutputs.h the output kinds.

#include <iosfwd>
#include <span>
#include <string>

#include "BatchOutputs.h"

namespace kst {

// Runs kst99-batch on its arguments (without the program name) with the given
// output kinds. Writes the step tables (and the outputs sent to "-") to `out`,
// messages to `err`. Returns the exit status: 0 when every file was read and
// its analysis completed; 1 when every file was read and some analysis was
// abandoned; 2 for a usage error, before anything is read; 3 when some file
// could not be read, is not a data file or was refused under --strict, or
// some output (the step tables on `out` included) could not be written.
// Files are analysed several at a time (-j), and everything is written in
// input order, byte for byte as one after the other would write it. When
// `terminals.err` and there are more than 20 files, one line on `err` that is
// rewritten in place tells how far the run has come.
struct BatchTerminals {
    bool err = false;  // `err` is a terminal: the progress line may be shown
    bool out = false;  // `out` is a terminal as well: the line makes way for each step table
    // SIGINT, SIGTERM and SIGHUP end the call cleanly: no new file is taken,
    // the files taken are written, the outputs of the whole call keep their
    // old text, the study database keeps every input written, and
    // "kst99-batch: interrupted after N of M files" is told; then the signal
    // is raised again, so that the process ends as the signal asks. For the
    // program's main only: it blocks the three signals while the call runs.
    bool signals = false;
};
int RunBatch(std::span<const std::string> arguments, std::span<const BatchOutputKind> kinds, std::ostream& out,
             std::ostream& err, BatchTerminals terminals = {});

}  // namespace kst
