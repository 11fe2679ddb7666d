#include "DataFile.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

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
    // A line feed would end the record early; the reader could never get past it.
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

class RecordReader {
public:
    explicit RecordReader(std::streambuf* buffer) : buffer_(buffer) {}

    // The next line that is not a comment line, an empty line included.
    // False at the end of the input.
    bool NextRecord(std::string& record) {
        while (NextPiece(record)) {
            if (record.empty() || record.front() != '#') return true;
        }
        return false;
    }

private:
    // One piece of a line, without its line end. A line ending in CR LF is
    // taken like one ending in LF: the CR is dropped before the piece is counted.
    bool NextPiece(std::string& piece) {
        piece.clear();
        if (buffer_ == nullptr) return false;
        using Traits = std::streambuf::traits_type;
        bool readAny = false;
        while (piece.size() < kPieceLength) {
            const Traits::int_type c = buffer_->sbumpc();
            if (Traits::eq_int_type(c, Traits::eof())) return readAny;
            readAny = true;
            const char ch = Traits::to_char_type(c);
            if (ch == '\n') return true;
            if (ch == '\r') {
                const Traits::int_type next = buffer_->sgetc();
                if (Traits::eq_int_type(next, Traits::eof())) return true;
                if (Traits::to_char_type(next) == '\n') {
                    buffer_->sbumpc();
                    return true;
                }
            }
            piece += ch;
        }
        return true;
    }

    std::streambuf* buffer_;
};

// Records 1 to 3: leading commas skipped, the text up to the next comma.
void StoreText(std::string_view record, char (&field)[kTextCapacity]) {
    const std::size_t start = record.find_first_not_of(',');
    if (start == std::string_view::npos) {
        SetText(field, "");
        return;
    }
    record.remove_prefix(start);
    record = record.substr(0, record.find(','));
    record = record.substr(0, record.find('\0'));  // the record's texts are terminated
    SetText(field, record);
}

// Records 4 to 7: values separated by runs of comma, semicolon and blank.
class Values {
public:
    explicit Values(std::string_view record) : rest_(record) {}

    // The next value; empty once the record holds no more.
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

    std::int64_t NextInteger() { return ReadInteger(Next(), kFileLeading); }
    double NextReal() { return ReadReal(Next(), kFileLeading); }

private:
    std::string_view rest_;
};

}  // namespace

void WriteDataFile(Problem& problem, std::ostream& output) {
    if (!problem.resultsValid) {
        for (int i = 0; i <= problem.stepCount; ++i) problem.stepDisplacement[i] = 0.0;
        // The zeros are no results of any analysis.
        problem.resultStepCount = 0;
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
        AppendValue(out, FormatInteger(i, 6));
        AppendValue(out, FormatFixed(problem.stepForce[i], 12, 3));
        AppendValue(out, FormatFixed(problem.stepDisplacement[i], 12, 6));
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

bool ReadDataFile(std::istream& input, Problem& problem) {
    Problem read = problem;
    RecordReader reader(input.rdbuf());
    std::string record;

    if (!reader.NextRecord(record)) return false;  // identification: not used
    if (!reader.NextRecord(record)) return false;
    StoreText(record, read.fileName);
    if (!reader.NextRecord(record)) return false;
    StoreText(record, read.problemName);

    if (!reader.NextRecord(record)) return false;
    Values counts(record);
    const std::int64_t layerCount = counts.NextInteger();
    const std::int64_t stepCount = counts.NextInteger();
    const std::int64_t elementCount = counts.NextInteger();
    const std::int64_t version = counts.NextInteger();

    if (!reader.NextRecord(record)) return false;
    Values pile(record);
    read.axialStiffness = ClampAxialStiffness(pile.NextReal());
    read.circumference = ClampCircumference(pile.NextReal());
    read.pointResistance = ClampPointResistance(pile.NextReal());
    read.pointQuake = ClampPointQuake(pile.NextReal());

    // As many records as the counts in the file call for; a count far beyond
    // the record's limits runs into the end of the input.
    for (std::int64_t remaining = stepCount; remaining >= 0; --remaining) {
        if (!reader.NextRecord(record)) return false;
        Values step(record);
        const std::int64_t n = step.NextInteger();
        const double force = step.NextReal();
        if (n < 0 || n > kMaxStepCount) continue;
        read.stepForce[n] = ClampStepForce(force);
        read.stepDisplacement[n] = 0.0;
    }
    for (std::int64_t remaining = layerCount; remaining > 0; --remaining) {
        if (!reader.NextRecord(record)) return false;
        Values layer(record);
        const std::int64_t number = layer.NextInteger();
        const double thickness = layer.NextReal();
        const double shearStrength = layer.NextReal();
        const double unitWeight = layer.NextReal();
        const double stressRatio = layer.NextReal();
        const double quake = layer.NextReal();
        if (number < 1 || number > kMaxLayerCount) continue;
        const std::int64_t n = number - 1;
        read.layerThickness[n] = ClampLayerThickness(thickness);
        read.layerShearStrength[n] = ClampLayerShearStrength(shearStrength);
        read.layerUnitWeight[n] = ClampLayerUnitWeight(unitWeight);
        read.layerStressRatio[n] = ClampLayerStressRatio(stressRatio);
        read.layerQuake[n] = ClampLayerQuake(quake);
    }

    read.layerCount = ClampLayerCount(layerCount);
    read.stepCount = ClampStepCount(stepCount);
    read.elementCount = ClampElementCount(elementCount);
    read.version = ClampVersion(version);
    read.resultStepCount = 0;
    read.resultsValid = false;
    problem = read;
    return true;
}

}  // namespace kst
