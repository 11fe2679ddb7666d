// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "BatchOutputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <locale>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <utility>

#include "BatchOptions.h"
#include "datafile/DataFile.h"
#include "datafile/FileAccess.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// Returns the number as its own string, so that WriteResponseTable can join it with + where the
// other tables append straight to their buffer.
std::string Shortest(double value) {
    std::string text;
    AppendCsvNumber(text, value);
    return text;
}

// Rewrites the problem through WriteDataFile into memory. Nothing reaches the disk here: the
// caller gets the bytes and PutBatchOutput places them.
bool WriteAnalysedDataFile(const BatchFileResult& result, const std::string& name, std::string& bytes) {
    // A copy, so that writing (which zeroes the displacements of an
    // incomplete analysis) leaves the computed steps to the other outputs.
    Problem copy = result.problem;
    // The data file carries the name it is being written under, not the name of the input it came
    // from.
    SetText(copy.fileName, name);
    std::ostringstream stream;
    // The classic locale keeps the decimal point a period and leaves out digit grouping, whatever
    // the global locale is.
    stream.imbue(std::locale::classic());
    WriteDataFile(copy, stream);
    bytes = std::move(stream).str();
    // Moving the text out leaves the stream's error flags as they were, so a failed write is still
    // seen here.
    return static_cast<bool>(stream);
}

bool WriteResponseTable(const BatchFileResult& result, const std::string&, std::string& bytes) {
    bytes = "step,force_kN,displacement_m,passes\n";
    // Starts at 0 and includes lastStep, so a result whose last step is 0 still gives one row. The
    // profile and element tables start at step 1, as their arrays hold nothing for step 0.
    for (int step = 0; step <= result.summary.lastStep; ++step) {
        bytes += std::to_string(step) + ',' + Shortest(result.problem.stepForce[step]) + ',' +
                 Shortest(result.problem.stepDisplacement[step]) + ',' + std::to_string(result.summary.passes[step]) +
                 '\n';
    }
    return true;
}

bool WriteProfileTable(const BatchFileResult& result, const std::string&, std::string& bytes) {
    bytes = "step,depth_m,displacement_m,axial_force_kN\n";
    // An estimate of 48 bytes a row to avoid repeated growth; longer rows still fit. The cast
    // comes first so that the product is formed in std::size_t and not in int.
    bytes.reserve(bytes.size() + static_cast<std::size_t>(result.summary.lastStep) * result.nodeCount * 48);
    for (int step = 1; step <= result.summary.lastStep; ++step) {
        // Index of the step's first node in both arrays. With 11 nodes, step 3 starts at 22 and
        // its rows read 22 to 32.
        const std::size_t first = static_cast<std::size_t>(step - 1) * result.nodeCount;
        const std::string stepText = std::to_string(step);
        for (int node = 0; node < result.nodeCount; ++node) {
            bytes += stepText;
            bytes += ',';
            AppendCsvNumber(bytes, result.nodeDepth[node]);
            bytes += ',';
            AppendCsvNumber(bytes, result.profiles[first + node]);
            bytes += ',';
            AppendCsvNumber(bytes, result.axialForces[first + node]);
            bytes += '\n';
        }
    }
    return true;
}

bool WriteElementTable(const BatchFileResult& result, const std::string&, std::string& bytes) {
    bytes = "step,element,top_m,bottom_m,layer,axial_force_kN,shaft_force_kN,unit_friction_kPa,mobilised,state,set_m\n";
    const int elements = result.problem.elementCount;
    bytes.reserve(bytes.size() + static_cast<std::size_t>(result.summary.lastStep) * elements * 120);
    for (int step = 1; step <= result.summary.lastStep; ++step) {
        // Step 1 is the first block of the array. With 10 elements, step 2 starts at index 10, and
        // `row` then moves on together with `e`.
        const ElementResult* row = result.elements + static_cast<std::size_t>(step - 1) * elements;
        const std::string stepText = std::to_string(step);
        for (int e = 0; e < elements; ++e, ++row) {
            bytes += stepText;
            bytes += ',';
            // Elements are counted from 0 in the array but from 1 in the table.
            bytes += std::to_string(e + 1);
            bytes += ',';
            AppendCsvNumber(bytes, row->top);
            bytes += ',';
            AppendCsvNumber(bytes, row->bottom);
            bytes += ',';
            bytes += std::to_string(row->layer);
            for (const double value : {row->axialForce, row->shaftForce, row->unitFriction, row->mobilised}) {
                bytes += ',';
                AppendCsvNumber(bytes, value);
            }
            bytes += ',';
            bytes += SpringStateName(row->state);
            bytes += ',';
            AppendCsvNumber(bytes, row->set);
            bytes += '\n';
        }
    }
    return true;
}

}  // namespace

// A kind that reads the profiles or the elements must name that in `needs`, its last field; the
// first two kinds use only the problem and the summary and leave it 0. Requests refer to a kind by
// pointer, so the vector holding the kinds must outlive them and must not reallocate in the
// meantime.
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
         "the profile of every computed step, one row per node:\n"
         "step,depth_m,displacement_m,axial_force_kN; the axial\n"
         "force N is compression positive, N(0) the top force\n"
         "and N at the point the point force",
         WriteProfileTable, false, nullptr, nullptr, kNeedsProfiles},
        {"--elements", ".elements.csv", "OUT.csv",
         "the shaft springs of every computed step, one row per\n"
         "element: step,element,top_m,bottom_m,layer (1..),\n"
         "axial_force_kN (its normal force, compression\n"
         "positive), shaft_force_kN (positive resisting downward\n"
         "movement), unit_friction_kPa (kN/m2 on the shaft),\n"
         "mobilised (share of the capacity in the force's\n"
         "direction, -1..1), state (elastic, slipping down,\n"
         "slipping up), set_m (permanent set)",
         WriteElementTable, false, nullptr, nullptr, kNeedsElements},
    };
}

// For example, a,b becomes "a,b" in quotes, while an empty field adds nothing.
void AppendCsvField(std::string& row, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        row += field;
        return;
    }
    row += '"';
    for (const char c : field) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

// The result does not depend on the locale: 0.1 gives 0.1, and 100000 gives the shorter 1e+05. The
// shortest form of a double takes at most 24 characters, so the buffer cannot be too small and the
// error code needs no check.
void AppendCsvNumber(std::string& row, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    row.append(buffer, result.ptr);
}

std::string EscapedName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        // Plain char may be signed. As an unsigned value, a byte of 0x80 or more, such as part of
        // a UTF-8 letter, is not taken for a control byte and passes unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                // Doubled so that a backslash followed by n in a name stays distinct from an
                // escaped line end.
                shown += "\\\\";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\t':
                shown += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    // Always three octal digits, so a digit that follows in the name cannot be
                    // read as part of the escape: 0x1b gives \033 and 0x7f gives \177.
                    const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                          static_cast<char>('0' + ((byte >> 3) & 7)),
                                          static_cast<char>('0' + (byte & 7))};
                    // The array has no terminating zero, hence the explicit length.
                    shown.append(octal, sizeof octal);
                } else {
                    shown += c;
                }
        }
    }
    return shown;
}

// All line ends at the end go, not just one, and text made only of them becomes empty. Inside the
// text each one counts: a, LF, LF, b gives two blanks between a and b.
std::string OneLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Skips the LF of a CR LF pair, which would otherwise add a second blank.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += ' ';
        } else {
            line += text[i];
        }
    }
    return line;
}

// The columns must stay in the order in which AppendSummaryRow writes them. The extern declaration
// in the header gives this constant external linkage, which a const at namespace scope lacks by
// default.
const char* const kSummaryHeader =
    "file,outcome,last_step,message,warnings,elements,capacity_compression_kN,capacity_tension_kN,max_force_kN,"
    "displacement_at_max_force_m,max_displacement_m,final_force_kN,final_displacement_m,shaft_force_at_max_kN,"
    "point_force_at_max_kN,steps_not_converged,passes\n";

void AppendSummaryRow(std::string& csv, const std::string& file, const InputSummary& summary) {
    AppendCsvField(csv, file);
    csv += ',';
    // Added without quoting, which holds as long as the outcome is one of the fixed words that
    // contain no comma.
    csv += summary.outcome;
    csv += ',';
    // Left empty for an input that was not analysed, so that its default 0 is not read as a step.
    if (summary.analysed) csv += std::to_string(summary.lastStep);
    csv += ',';
    AppendCsvField(csv, summary.message);
    csv += ',';
    csv += std::to_string(summary.warnings);
    csv += ',';
    if (!summary.analysed) {
        // The comma before this opened the elements column. Twelve columns stay empty from there
        // on, so eleven more commas give the row as many fields as the header.
        csv += ",,,,,,,,,,,\n";
        return;
    }
    csv += std::to_string(summary.elements);
    // `values` must be filled in the order of the header's columns from capacity_compression_kN to
    // point_force_at_max_kN.
    for (const double value : summary.values) {
        csv += ',';
        AppendCsvNumber(csv, value);
    }
    csv += ',' + std::to_string(summary.stepsNotConverged) + ',' + std::to_string(summary.passes) + '\n';
}

fs::path CallOutputPath(const CallOutputRequest& request) {
    std::error_code ec;
    // "-" is tested first, so a folder of that name is not looked up. With `ec` a failed lookup
    // does not throw but counts as no folder, and the argument is then taken as a file name.
    if (request.argument != kStandardStream && fs::is_directory(request.argument, ec))
        return fs::path(request.argument) / request.folderName;
    return fs::path(request.argument);
}

// Relies on the `folder` flag of the request and does not look at the disk. Only the last
// extension is dropped: runs/pile.v2.kst with the suffix .csv gives pile.v2.csv. Inputs of the
// same stem from different folders therefore get the same path.
fs::path OutputPath(const BatchOutputRequest& request, const std::string& input) {
    if (!request.folder) return fs::path(request.argument);
    return fs::path(request.argument) / (fs::path(input).stem().string() + request.kind->suffix);
}

// Asks about the path as it is now; BatchOutputTarget keeps the answer from the beginning of the
// call.
bool IsSharedTarget(const fs::path& path) {
    return path == kStandardStream || PlaceOfOutput(path.string()) != OutputPlace::Replaced;
}

// Standard output has no file name, so the input's name stands in for it: in/pile.kst is passed to
// `write` as pile.kst. `error` is set only on failure.
bool MakeBatchOutput(const BatchOutputKind& kind, const BatchFileResult& result, const fs::path& target,
                     std::string& bytes, std::string& error) {
    const std::string name = target == kStandardStream ? result.input : target.filename().string();
    if (kind.write(result, fs::path(name).filename().string(), bytes)) return true;
    error = "the output could not be made";
    return false;
}

bool PutBatchOutput(const fs::path& target, std::string_view bytes, std::ostream& out, std::string& error,
                    std::string& warning) {
    // Cleared first so that a warning from an earlier output is not reported again; `error` is
    // left untouched on success.
    warning.clear();
    if (target == kStandardStream) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes may fail only when they are flushed, so the flush must come before the
        // stream is tested.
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
    if (ReplaceFile(target.string(), bytes, failure)) {
        warning = failure.warning;
        return true;
    }
    error = failure.reason;
    return false;
}

}  // namespace kst
