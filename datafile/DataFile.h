// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The *.kst data file: a plain text file of comma-separated records between
// '#' comment lines. Free of any window; the caller opens and closes the streams.
// Lines end in "\n" when written. When read, a line ends in LF or CR LF, and
// in a file that holds no LF at all (saved with CR line ends) in a CR alone;
// anywhere else a CR is a character of its line. A UTF-8 byte-order mark
// before the first line is skipped, so that files edited in other editors
// read as written.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "model/Problem.h"

namespace kst {

// Writes the whole file for `problem`. When resultsValid is false it first sets
// stepDisplacement[0..stepCount] to 0, and those zeros are written, and sets
// resultStepCount to 0, since the zeros are no results; it changes nothing
// else. Numbers use the point as decimal separator whatever the locale. A text
// that starts with '#' is written behind a comma so that it does not read as a
// comment; a text is written only up to a line feed it may hold.
void WriteDataFile(Problem& problem, std::ostream& output);

// The record of loading step `step` (0..kMaxStepCount) as the file holds it,
// without its line end: number, force in kN and pile-top displacement in m, in
// "%6d,%12.3f,%12.6f," with the point as decimal separator.
std::string StepRecordLine(const Problem& problem, int step);

// Reads a data file into `problem`, all or nothing: the records are read into a
// copy, which replaces `problem` only when the input held every record its
// counts call for. Returns false, leaving `problem` exactly as it was, when the
// input ends early (an unopened stream reads as an empty one). On success
// resultsValid is false and resultStepCount 0, userIdentification keeps its value, the counts and
// every real are corrected into the ranges the record keeps (as the grids do),
// step records numbered outside 0..100 and layer records numbered outside
// 1..10 are ignored, and the slots no record names keep their values. The file
// name record keeps only what follows its last '/' or '\': a name, never a folder.
// The reading stops, changing nothing, at a NUL byte (the writer never writes
// one) and after kMaxDataFileBytes, so that an endless input ends too.
bool ReadDataFile(std::istream& input, Problem& problem);

// No data file is larger, and none calls for more step or layer records.
inline constexpr std::size_t kMaxDataFileBytes = std::size_t{64} * 1024 * 1024;
inline constexpr std::int64_t kMaxDataFileRecords = 1000000;

// How a reading ended. Only Read changed the problem.
enum class DataFileRead {
    Read,            // every record was read
    EndedEarly,      // the input ends before the last record its counts call for
    HoldsNul,        // a NUL byte: not a data file
    TooLarge,        // more than kMaxDataFileBytes
    TooManyRecords,  // a layer or step count above kMaxDataFileRecords
};

// Reads the whole data file held in `text` into `problem`, by the same rules as
// ReadDataFile; the text is refused before anything is read when it holds a NUL
// byte anywhere or is larger than kMaxDataFileBytes. When `corrections` is
// given and the file is read, one line is appended to it for every correction
// the reading made: counts out of range, records whose number names no entry,
// values corrected into their range or to the magnitude limit (a value too
// small for a double reads as 0, and its correction says so), values
// followed by characters that cannot continue a number (read up to them), and
// comment lines longer than the reader takes at a time (told once each, before
// what follows from them).
// Counts come first ("the file holds 12 layers; layers 11 to 12 are ignored"),
// then the rest in file order, each behind the line it stands on ("line 23: ...").
DataFileRead ReadDataFileText(std::string_view text, Problem& problem, std::vector<std::string>* corrections);

// Why a real was not kept as given.
enum class ValueFault {
    Missing,      // no value at all
    BeyondLimit,  // beyond the magnitude limit kMaxMagnitude
    BelowLeast,   // below the least value its field keeps
    NotANumber,   // NaN
    Underflow,    // not zero but too small for a double: it reads as 0
};

// The words in which a correction of a real is told, without the line it
// stands on: "the WHAT is VALUE, below its least value; CORRECTED is used"
// and its kin ("the WHAT is missing; ...", "the WHAT is VALUE, beyond the
// limit of 1e12; ...", "the WHAT is not a number; ...", "the WHAT is VALUE,
// too small to be held, which reads as 0; ..."). `value` is the value
// as the input gave it; it is not used for Missing and NotANumber.
std::string ValueCorrectionNote(std::string_view what, std::string_view value, ValueFault fault, double corrected);

// The name part of a file name: what follows its last '/' or '\'; the whole
// text when it holds neither.
std::string BareFileName(std::string_view name);

}  // namespace kst
