#pragma once
// The *.kst data file: a plain text file of comma-separated records between
// '#' comment lines. Free of any window; the caller opens and closes the streams.

#include <iosfwd>

#include "model/Problem.h"

namespace kst {

// Writes the whole file for `problem`. When resultsValid is false it first sets
// stepDisplacement[0..stepCount] to 0, and those zeros are written; it changes
// nothing else. Numbers use the point as decimal separator whatever the locale.
void WriteDataFile(Problem& problem, std::ostream& output);

// Reads a data file into `problem`, all or nothing: the records are read into a
// copy, which replaces `problem` only when the input held every record its
// counts call for. Returns false, leaving `problem` exactly as it was, when the
// input ends early. On success resultsValid is false and userIdentification
// keeps its value.
bool ReadDataFile(std::istream& input, Problem& problem);

}  // namespace kst
