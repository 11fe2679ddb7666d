// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "DataFile.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/InputRules.h"
#include "model/NumberText.h"

namespace kst {
namespace {

// A line is read at most this many characters at a time, its line end counted
// as one character; the rest of a longer line is read as a line of its own.
constexpr std::size_t kPieceLength = 139;

constexpr std::string_view kRuleLine = "##########################################################\n";

// ---------------------------------------------------------------- writing

void AppendText(std::string& out, const char (&field)[kTextCapacity]) {
    std::string_view text = FieldText(field);
    // A line feed would end the record early; the reader could never get past
    // it. A carriage return is a character of the line in a file with line
    // feeds, as every written file is, and is kept.
    text = text.substr(0, text.find('\n'));
    // A leading comma, which the reader skips, keeps a text that starts with
    // '#' from reading as a comment line.
    if (!text.empty() && text.front() == '#') out += ',';
    out.append(text);
    out += ",\n";
}

void AppendValue(std::string& out, const std::string& value) {
    out += value;
    out += ',';
}

// ---------------------------------------------------------------- reading

// Bytes one at a time from text in memory.
class TextSource {
public:
    explicit TextSource(std::string_view text) : text_(text) {}
    int Get() { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : -1; }
    int Peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; }
    std::size_t Position() const { return at_; }
    // The bytes not yet taken, and taking `count` of them at once.
    std::string_view Ahead() const { return text_.substr(at_); }
    void Skip(std::size_t count) { at_ += count; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// What stopped the reading of records before the end of the input.
enum class SourceFault { None, Nul, TooLarge };

template <typename Source>
class RecordReader {
public:
    // `crAlone`: a CR that no LF follows ends a line (a file saved with CR
    // line ends); otherwise it is a character of its line. Comment lines cut
    // by the length the reader takes are told to `notes`.
    RecordReader(Source& source, bool crAlone, std::vector<std::string>* notes)
        : source_(source), crAlone_(crAlone), notes_(notes) {
        // A byte-order mark that an editor put before the first line.
        if (source_.Peek() == 0xEF) {
            source_.Get();
            if (source_.Peek() == 0xBB) {
                source_.Get();
                if (source_.Peek() == 0xBF) {
                    source_.Get();
                    consumed_ = 3;
                    return;
                }
                pending_ = "\xEF\xBB";
            } else {
                pending_ = "\xEF";
            }
        }
    }

    // The next line that is not a comment line, an empty line included.
    // False at the end of the input and when the input is not a data file.
    bool NextRecord(std::string& record) {
        while (NextPiece(record)) {
            if (record.empty() || record.front() != '#') return true;
            if (cut_ && notes_ != nullptr && pieceLine_ != cutLineTold_) {
                cutLineTold_ = pieceLine_;
                notes_->push_back("line " + std::to_string(pieceLine_) + ": the comment line is longer than " +
                                  std::to_string(kPieceLength - 1) +
                                  " characters; the rest of it is read as a line of its own");
            }
        }
        return false;
    }

    // The line on which the last record began, counted from 1.
    int Line() const { return pieceLine_; }
    SourceFault Fault() const { return fault_; }

private:
    int Get() {
        if (fault_ != SourceFault::None) return -1;
        int c;
        if (!pending_.empty()) {
            c = static_cast<unsigned char>(pending_.front());
            pending_.erase(0, 1);
        } else {
            c = source_.Get();
        }
        if (c < 0) return -1;
        if (++consumed_ > kMaxDataFileBytes) {
            fault_ = SourceFault::TooLarge;
            return -1;
        }
        // The writer never writes a NUL byte: an input holding one is no data file.
        if (c == 0) {
            fault_ = SourceFault::Nul;
            return -1;
        }
        return c;
    }
    int Peek() {
        if (fault_ != SourceFault::None) return -1;
        if (!pending_.empty()) return static_cast<unsigned char>(pending_.front());
        return source_.Peek();
    }

    // One piece of a line, without its line end. A line ends in LF, CR LF or,
    // in a file without any LF, a CR alone; the line end counts as one
    // character of the piece. `cut_`: the piece ended without its line end.
    bool NextPiece(std::string& piece) {
        piece.clear();
        pieceLine_ = line_;
        cut_ = false;
        bool readAny = false;
        while (piece.size() < kPieceLength) {
            TakeOrdinaryBytes(piece, readAny);
            if (piece.size() >= kPieceLength) break;
            const int c = Get();
            if (c < 0) return readAny && fault_ == SourceFault::None;
            readAny = true;
            const char ch = static_cast<char>(c);
            if (ch == '\n') {
                ++line_;
                return true;
            }
            if (ch == '\r' && (crAlone_ || Peek() == '\n')) {
                if (Peek() == '\n') Get();
                ++line_;
                return true;
            }
            piece += ch;
        }
        cut_ = true;
        return true;
    }

    // Takes the bytes up to the next line end, NUL or the end of the piece in
    // one go, as Get would take them one by one: they are all of the piece.
    void TakeOrdinaryBytes(std::string& piece, bool& readAny) {
        if (fault_ != SourceFault::None || !pending_.empty() || consumed_ >= kMaxDataFileBytes) return;
        const std::string_view ahead = source_.Ahead();
        const std::size_t most = std::min({ahead.size(), kPieceLength - piece.size(), kMaxDataFileBytes - consumed_});
        std::size_t count = 0;
        while (count < most && ahead[count] != '\n' && ahead[count] != '\r' && ahead[count] != '\0') ++count;
        if (count == 0) return;
        piece.append(ahead.data(), count);
        source_.Skip(count);
        consumed_ += count;
        readAny = true;
    }

    Source& source_;
    bool crAlone_;
    std::vector<std::string>* notes_;
    bool cut_ = false;
    int cutLineTold_ = 0;
    std::string pending_;
    std::size_t consumed_ = 0;
    int line_ = 1;
    int pieceLine_ = 1;
    SourceFault fault_ = SourceFault::None;
};

// The text of records 1 to 3: leading commas skipped, then up to the next comma.
std::string_view RecordText(std::string_view record) {
    const std::size_t start = record.find_first_not_of(',');
    if (start == std::string_view::npos) return {};
    record.remove_prefix(start);
    return record.substr(0, record.find(','));
}

void StoreText(std::string_view record, char (&field)[kTextCapacity]) { SetText(field, RecordText(record)); }

// The file name record: a name without a folder, so that it can never steer
// a later save into another folder. Only what follows the last '/' or '\' is kept.
void StoreFileName(std::string_view record, char (&field)[kTextCapacity]) {
    SetText(field, BareFileName(RecordText(record)));
}

// Records 4 to 7: values separated by runs of comma, semicolon and blank.
// Each value read is checked, and what had to be corrected is told to `notes`.
class Values {
public:
    Values(std::string_view record, int line, std::vector<std::string>* notes)
        : rest_(record), line_(line), notes_(notes) {}

    std::int64_t NextInteger() {
        const std::string_view text = Unpadded(Next());
        const IntegerScan scan = ScanInteger(text);
        CheckNumber(text, scan.length, [&] { return FormatInteger(scan.value, 1); });
        return scan.value;
    }

    // The next real, corrected into its range by `rule`; a correction is
    // told as one of the `what`: a string, or what makes one, called only
    // when a correction is told.
    template <typename What>
    double NextReal(double (*rule)(double), What&& what) {
        const std::string_view text = Unpadded(Next());
        const RealScan scan = ScanReal(text);
        CheckNumber(text, scan.length, [&] { return FormatGeneral(scan.value); });
        const double corrected = rule(scan.value);
        if ((corrected == scan.value && !scan.beyond) || notes_ == nullptr) return corrected;
        const std::string_view number = text.substr(0, scan.length);
        const std::string named = Named(what);
        if (text.empty()) {
            Note(ValueCorrectionNote(named, {}, ValueFault::Missing, corrected));
        } else if (scan.beyond) {
            Note(ValueCorrectionNote(named, number, ValueFault::BeyondLimit, corrected));
        } else if (scan.underflow) {
            Note(ValueCorrectionNote(named, number, ValueFault::Underflow, corrected));
        } else {
            Note(ValueCorrectionNote(named, FormatGeneral(scan.value), ValueFault::BelowLeast, corrected));
        }
        return corrected;
    }

    // Tells `text` behind the record's line; held back while the record is held.
    void Note(const std::string& text) {
        if (notes_ == nullptr) return;
        std::string note = "line " + std::to_string(line_) + ": " + text;
        if (holding_) {
            held_.push_back(std::move(note));
        } else {
            notes_->push_back(std::move(note));
        }
    }

    // Corrections of values are held back until the record is known to be stored.
    void Hold() { holding_ = true; }
    void Release(bool keep) {
        if (keep && notes_ != nullptr) {
            for (std::string& note : held_) notes_->push_back(std::move(note));
        }
        held_.clear();
        holding_ = false;
    }

private:
    std::string_view Next() {
        constexpr std::string_view kSeparators = ", ;";
        const std::size_t start = rest_.find_first_not_of(kSeparators);
        if (start == std::string_view::npos) {
            rest_ = {};
            return {};
        }
        rest_.remove_prefix(start);
        const std::size_t end = std::min(rest_.find_first_of(kSeparators), rest_.size());
        const std::string_view value = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return value;
    }

    template <typename What>
    static std::string Named(const What& what) {
        if constexpr (std::is_invocable_v<const What&>) {
            return what();
        } else {
            return std::string(what);
        }
    }

    static std::string_view Unpadded(std::string_view value) {
        const std::size_t start = value.find_first_not_of(kFileLeading);
        return start == std::string_view::npos ? std::string_view{} : value.substr(start);
    }

    // A value followed by characters that cannot continue its number, or one
    // that holds no number, is read as the rule says but told.
    template <typename Read>
    void CheckNumber(std::string_view text, std::size_t length, Read read) {
        if (text.empty() || length == text.size() || notes_ == nullptr) return;
        std::string note = "the value '" + std::string(text) + "'";
        note += length == 0 ? " is not a number; it is read as 0" : " is read as " + read();
        Note(note);
    }

    std::string_view rest_;
    int line_;
    std::vector<std::string>* notes_;
    bool holding_ = false;
    std::vector<std::string> held_;
};

// "the file holds 12 layers; layers 11 to 12 are ignored" and its kin.
void NoteCount(std::vector<std::string>* notes, std::int64_t count, std::int32_t kept, const char* one,
               const char* many, std::int32_t last) {
    if (notes == nullptr || count == kept) return;
    std::string note = "the file holds " + std::to_string(count) + " " + (count == 1 ? one : many) + "; ";
    if (count > kept) {
        note += count == last + 1 ? std::string(one) + " " + std::to_string(count) + " is ignored"
                                  : std::string(many) + " " + std::to_string(last + 1) + " to " +
                                        std::to_string(count) + " are ignored";
    } else {
        note += std::to_string(kept) + " " + (kept == 1 ? one : many) + (kept == 1 ? " is" : " are") + " used";
    }
    notes->push_back(std::move(note));
}

// The counts record as the file wrote it, corrected only when stored.
struct Counts {
    std::int64_t layers = 0;
    std::int64_t steps = 0;
    std::int64_t elements = 0;
    std::int64_t version = 0;
};

Counts ReadCounts(Values record) {
    Counts counts;
    counts.layers = record.NextInteger();
    counts.steps = record.NextInteger();
    counts.elements = record.NextInteger();
    counts.version = record.NextInteger();
    return counts;
}

// Stores the counts corrected into their ranges; each correction is told to `notes`.
void StoreCounts(const Counts& counts, Problem& read, std::vector<std::string>* notes) {
    read.layerCount = ClampLayerCount(counts.layers);
    read.stepCount = ClampStepCount(counts.steps);
    read.elementCount = ClampElementCount(counts.elements);
    read.version = ClampVersion(counts.version);
    if (notes == nullptr) return;
    NoteCount(notes, counts.layers, read.layerCount, "layer", "layers", kMaxLayerCount);
    NoteCount(notes, counts.steps, read.stepCount, "step", "steps", kMaxStepCount);
    if (counts.elements != read.elementCount) {
        notes->push_back("the file asks for " + std::to_string(counts.elements) + " elements; " +
                         std::to_string(read.elementCount) + " are used");
    }
    if (counts.version != read.version) {
        notes->push_back("the version " + std::to_string(counts.version) + " is out of range; " +
                         std::to_string(read.version) + " is used");
    }
}

void ReadPile(Values record, Problem& read) {
    read.axialStiffness = record.NextReal(ClampAxialStiffness, "axial stiffness");
    read.circumference = record.NextReal(ClampCircumference, "circumference");
    read.pointResistance = record.NextReal(ClampPointResistance, "point resistance");
    read.pointQuake = record.NextReal(ClampPointQuake, "point quake");
}

// A step record: its number, then its force. A number that names no step
// drops the record and what it told; steps above the limit that the counts
// hold are told once, with the counts.
void ReadStep(Values record, std::int64_t stepCount, Problem& read) {
    record.Hold();
    const std::int64_t n = record.NextInteger();
    const double force = record.NextReal(ClampStepForce, [n] { return "force of step " + std::to_string(n); });
    const bool names = n >= 0 && n <= kMaxStepCount;
    record.Release(names);
    if (!names) {
        if (n < 0 || n > stepCount)
            record.Note("the step record numbered " + FormatInteger(n, 1) + " names no step; it is ignored");
        return;
    }
    read.stepForce[n] = force;
    read.stepDisplacement[n] = 0.0;
}

// A layer record: its number, then its values, read only when the number names a layer.
void ReadLayer(Values record, std::int64_t layerCount, Problem& read) {
    record.Hold();
    const std::int64_t number = record.NextInteger();
    const bool names = number >= 1 && number <= kMaxLayerCount;
    record.Release(names);
    if (!names) {
        if (number < 1 || number > layerCount)
            record.Note("the layer record numbered " + FormatInteger(number, 1) + " names no layer; it is ignored");
        return;
    }
    const std::int64_t n = number - 1;
    const auto of = [number](const char* value) {
        return [value, number] { return std::string(value) + " of layer " + std::to_string(number); };
    };
    read.layerThickness[n] = record.NextReal(ClampLayerThickness, of("thickness"));
    read.layerShearStrength[n] = record.NextReal(ClampLayerShearStrength, of("shear strength"));
    read.layerUnitWeight[n] = record.NextReal(ClampLayerUnitWeight, of("unit weight"));
    read.layerStressRatio[n] = record.NextReal(ClampLayerStressRatio, of("stress ratio"));
    read.layerQuake[n] = record.NextReal(ClampLayerQuake, of("quake"));
}

DataFileRead Ended(SourceFault fault) {
    switch (fault) {
        case SourceFault::Nul:
            return DataFileRead::HoldsNul;
        case SourceFault::TooLarge:
            return DataFileRead::TooLarge;
        case SourceFault::None:
            break;
    }
    return DataFileRead::EndedEarly;
}

template <typename Source>
DataFileRead ReadRecords(Source& source, bool crAlone, Problem& problem, std::vector<std::string>* corrections) {
    // Cut comment lines come first of all: what follows from them, the counts included, comes after.
    std::vector<std::string> cutLines;
    std::vector<std::string> notes;
    std::vector<std::string>* told = corrections != nullptr ? &notes : nullptr;
    RecordReader<Source> reader(source, crAlone, corrections != nullptr ? &cutLines : nullptr);
    std::string record;
    const auto values = [&reader, &record, told] { return Values(record, reader.Line(), told); };
    Problem read = problem;

    if (!reader.NextRecord(record)) return Ended(reader.Fault());  // identification: not used
    if (!reader.NextRecord(record)) return Ended(reader.Fault());
    StoreFileName(record, read.fileName);
    if (!reader.NextRecord(record)) return Ended(reader.Fault());
    StoreText(record, read.problemName);

    if (!reader.NextRecord(record)) return Ended(reader.Fault());
    const Counts counts = ReadCounts(values());
    // Counts that no data file can mean: refused before anything is read for them.
    if (counts.layers > kMaxDataFileRecords || counts.steps > kMaxDataFileRecords) return DataFileRead::TooManyRecords;

    if (!reader.NextRecord(record)) return Ended(reader.Fault());
    ReadPile(values(), read);
    // As many records as the counts in the file call for.
    for (std::int64_t remaining = counts.steps; remaining >= 0; --remaining) {
        if (!reader.NextRecord(record)) return Ended(reader.Fault());
        ReadStep(values(), counts.steps, read);
    }
    for (std::int64_t remaining = counts.layers; remaining > 0; --remaining) {
        if (!reader.NextRecord(record)) return Ended(reader.Fault());
        ReadLayer(values(), counts.layers, read);
    }

    std::vector<std::string> countNotes;
    StoreCounts(counts, read, told != nullptr ? &countNotes : nullptr);
    if (corrections != nullptr) {
        corrections->insert(corrections->end(), cutLines.begin(), cutLines.end());
        corrections->insert(corrections->end(), countNotes.begin(), countNotes.end());
        corrections->insert(corrections->end(), notes.begin(), notes.end());
    }
    ClearResults(read);
    problem = read;
    return DataFileRead::Read;
}

}  // namespace

void WriteDataFile(Problem& problem, std::ostream& output) {
    if (!problem.resultsValid) {
        for (int i = 0; i <= problem.stepCount; ++i) problem.stepDisplacement[i] = 0.0;
        // The zeros are no results of any analysis.
        ClearResults(problem);
    }
    std::string out;
    out.reserve(2048 + 64 * static_cast<std::size_t>(problem.stepCount + problem.layerCount));
    out += kRuleLine;
    out += "#  KST99 : Axially Loaded Pile\n";
    out += kRuleLine;
    out += "#  General Data\n";
    out += kRuleLine;
    out += "#  Licensed User\n";
    AppendText(out, problem.userIdentification);
    out += "#  File Name\n";
    AppendText(out, problem.fileName);
    out += "#  Problem Name\n";
    AppendText(out, problem.problemName);
    out += "#    Layers    Steps   Elements  Version\n";
    out += FormatInteger(problem.layerCount, 8) + ", " + FormatInteger(problem.stepCount, 8) + ", " +
           FormatInteger(problem.elementCount, 8) + ", " + FormatInteger(problem.version, 8) + ",\n";
    out += "#      EA            Circumf.  Point Resist.    Quake\n";
    out += "#      kN               m           kN            m\n";
    AppendValue(out, FormatFixed(problem.axialStiffness, 14, 1));
    AppendValue(out, FormatFixed(problem.circumference, 12, 3));
    AppendValue(out, FormatFixed(problem.pointResistance, 12, 3));
    AppendValue(out, FormatFixed(problem.pointQuake, 12, 3));
    out += '\n';
    out += kRuleLine;
    out += "#  Loading Steps\n";
    out += kRuleLine;
    out += "#  Step        F           u\n";
    out += "#              kN          m\n";
    for (int i = 0; i <= problem.stepCount; ++i) {
        out += StepRecordLine(problem, i);
        out += '\n';
    }
    out += kRuleLine;
    out += "#  Properties of Layers\n";
    out += kRuleLine;
    out += "#  Layer     h        c         w         f         q\n";
    out += "#            m       kN/m\xB2     kN/m\xB3      -         m\n";
    for (int i = 0; i < problem.layerCount; ++i) {
        AppendValue(out, FormatInteger(i + 1, 6));
        AppendValue(out, FormatFixed(problem.layerThickness[i], 9, 3));
        AppendValue(out, FormatFixed(problem.layerShearStrength[i], 9, 3));
        AppendValue(out, FormatFixed(problem.layerUnitWeight[i], 9, 3));
        AppendValue(out, FormatFixed(problem.layerStressRatio[i], 9, 3));
        AppendValue(out, FormatFixed(problem.layerQuake[i], 9, 3));
        out += '\n';
    }
    out += kRuleLine;
    output.write(out.data(), static_cast<std::streamsize>(out.size()));
}

std::string StepRecordLine(const Problem& problem, int step) {
    std::string line;
    AppendValue(line, FormatInteger(step, 6));
    AppendValue(line, FormatFixed(problem.stepForce[step], 12, 3));
    AppendValue(line, FormatFixed(problem.stepDisplacement[step], 12, 6));
    return line;
}

std::string BareFileName(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

std::string ValueCorrectionNote(std::string_view what, std::string_view value, ValueFault fault, double corrected) {
    std::string note = "the " + std::string(what) + " is ";
    switch (fault) {
        case ValueFault::Missing:
            note += "missing";
            break;
        case ValueFault::BeyondLimit:
            note += std::string(value) + ", beyond the limit of 1e12";
            break;
        case ValueFault::BelowLeast:
            note += std::string(value) + ", below its least value";
            break;
        case ValueFault::Underflow:
            note += std::string(value) + ", too small to be held, which reads as 0";
            break;
        case ValueFault::NotANumber:
            note += "not a number";
            break;
    }
    return note + "; " + FormatGeneral(corrected) + " is used";
}

namespace {

// ReadDataFileText, and how many bytes of `text` the records took.
DataFileRead ReadText(std::string_view text, Problem& problem, std::vector<std::string>* corrections,
                      std::size_t& taken) {
    taken = 0;
    if (text.size() > kMaxDataFileBytes) return DataFileRead::TooLarge;
    // Refused whole, also when the NUL stands after the records the reader needs.
    if (text.find('\0') != std::string_view::npos) return DataFileRead::HoldsNul;
    TextSource source(text);
    const DataFileRead read = ReadRecords(source, text.find('\n') == std::string_view::npos, problem, corrections);
    taken = source.Position();
    return read;
}

}  // namespace

DataFileRead ReadDataFileText(std::string_view text, Problem& problem, std::vector<std::string>* corrections) {
    std::size_t taken = 0;
    return ReadText(text, problem, corrections, taken);
}

bool ReadDataFile(std::istream& input, Problem& problem) {
    // Read whole (up to the limit), since whether a CR alone ends a line
    // depends on the whole file; a stream that can seek is then left just
    // after the last record, as if nothing more had been read.
    std::streambuf* buffer = input.rdbuf();
    if (buffer == nullptr) return false;
    const std::streampos start = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    std::string text;
    using Traits = std::streambuf::traits_type;
    for (Traits::int_type c = buffer->sbumpc(); !Traits::eq_int_type(c, Traits::eof()); c = buffer->sbumpc()) {
        text += Traits::to_char_type(c);
        if (text.size() > kMaxDataFileBytes) return false;
    }
    std::size_t taken = 0;
    const bool read = ReadText(text, problem, nullptr, taken) == DataFileRead::Read;
    if (read && start != std::streampos(-1))
        buffer->pubseekpos(start + static_cast<std::streamoff>(taken), std::ios::in);
    return read;
}

}  // namespace kst
