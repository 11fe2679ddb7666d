#pragma once
// The *.kst data file: a plain text file of comma-separated records between
// '#' comment lines. Free of any window; the caller opens and closes the streams.
// Lines end in "\n" when written; a CR before the LF is dropped when read, so
// the streams may be opened in binary mode.

#include <iosfwd>

#include "model/Problem.h"

namespace kst {

// Writes the whole file for `problem`. When resultsValid is false it first sets
// stepDisplacement[0..stepCount] to 0, and those zeros are written, and sets
// resultStepCount to 0, since the zeros are no results; it changes nothing else. Numbers use the point as decimal
// separator whatever the locale. A text that starts with '#' is written behind a comma so that it does not read as a
// comment; a text is written only up to a line feed it may hold.
void WriteDataFile(Problem& problem, std::ostream& output);

// Reads a data file into `problem`, all or nothing: the records are read into a
// copy, which replaces `problem` only when the input held every record its
// counts call for. Returns false, leaving `problem` exactly as it was, when the
// input ends early (an unopened stream reads as an empty one). On success
// resultsValid is false and resultStepCount 0, userIdentification keeps its value, the counts and
// every real are corrected into the ranges the record keeps (as the grids do),
// step records numbered outside 0..100 and layer records numbered outside
// 1..10 are ignored, and the slots no record names keep their values.
bool ReadDataFile(std::istream& input, Problem& problem);

}  // namespace kst
