// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "GridRules.h"

#include <cstdint>

#include "datafile/DataFile.h"
#include "model/InputRules.h"
#include "model/NumberText.h"

namespace kst {

// Translates between the text of the input grids' cells and the problem record. On commit, text is
// read as a number, clamped, stored and formatted again, so the caller gets back what the cell
// should now show. Reals pass through the decimal comma handling first, while counts are read as
// integers. Titles and cell texts for display come from the same row and column numbering that the
// commits use.
std::string DecimalCommaAsPoint(std::string_view text) {
    std::string read(text);
    const std::size_t start = read.find_first_not_of(kCellLeading);
    if (start == std::string::npos) return read;
    // The comma must follow the whole digits of the number and come before a digit.
    const std::size_t whole = ScanInteger(std::string_view(read).substr(start)).length;
    const std::size_t at = start + whole;
    // "3,5" has one whole digit, so the comma at index 1 becomes a point and 3.5 is read. ",5" and
    // "3," stay as they are. Only this one comma is replaced, and the size test comes first to
    // keep both index reads inside the text.
    if (whole > 0 && at + 1 < read.size() && read[at] == ',' && read[at + 1] >= '0' && read[at + 1] <= '9')
        read[at] = '.';
    return read;
}

double ReadCellReal(std::string_view text) { return ReadReal(DecimalCommaAsPoint(text), kCellLeading); }

namespace {

// The index is the row number used by the switches in GeneralCellText and CommitGeneralText, so a
// row moved here must move there too.
constexpr std::string_view kGeneralLabels[kGeneralRowCount] = {
    "Licensed User",
    "File Name",
    "Problem Name",
    "Number of soil layers (max. 10)",
    "Number of loading steps (max. 100)",
    "Number of elements (10..1000)",
    "Axial stiffness of pile EA (kN)",
    "Circumference of pile (m)",
    "Point Resistance (kN)",
    "Quake at point (m)",
};

// The superscript two and three are single Latin-1 bytes, which are not valid UTF-8; text taken
// from here has to be converted as Latin-1.
constexpr std::string_view kLayerTitles[kTitleRowCount][kLayerColumnCount] = {
    {"  Layer", "       h", "       c", "       w", "       f", "       q"},
    {"", "       m", "     kN/m\xB2", "     kN/m\xB3", "       -", "       m"},
};

constexpr std::string_view kStepTitles[kTitleRowCount][kStepColumnCount] = {
    {"   Step", "        F"},
    {"", "       kN"},
};

// Null marks a column without stored values, such as column 0 with the layer number. Callers test
// for it before they index.
double* LayerColumn(Problem& problem, int column) {
    switch (column) {
        case 1:
            return problem.layerThickness;
        case 2:
            return problem.layerShearStrength;
        case 3:
            return problem.layerUnitWeight;
        case 4:
            return problem.layerStressRatio;
        case 5:
            return problem.layerQuake;
        default:
            return nullptr;
    }
}

double ClampLayerValue(int column, double x) {
    switch (column) {
        case 1:
            return ClampLayerThickness(x);
        case 2:
            return ClampLayerShearStrength(x);
        case 3:
            return ClampLayerUnitWeight(x);
        case 4:
            return ClampLayerStressRatio(x);
        // Stands for column 5: CommitLayerText has already turned away columns that have no array.
        default:
            return ClampLayerQuake(x);
    }
}

}  // namespace

std::string_view GeneralRowLabel(int row) {
    return row >= 0 && row < kGeneralRowCount ? kGeneralLabels[row] : std::string_view();
}

std::string GeneralCellText(const Problem& problem, int row) {
    switch (row) {
        case 0:
            return std::string(FieldText(problem.userIdentification));
        case 1:
            return std::string(FieldText(problem.fileName));
        case 2:
            return std::string(FieldText(problem.problemName));
        case 3:
            return FormatInteger(problem.layerCount, 6);
        case 4:
            return FormatInteger(problem.stepCount, 6);
        case 5:
            return FormatInteger(problem.elementCount, 6);
        case 6:
            return FormatFixed(problem.axialStiffness, 12, 1);
        case 7:
            return FormatFixed(problem.circumference, 12, 3);
        case 8:
            return FormatFixed(problem.pointResistance, 12, 3);
        case 9:
            return FormatFixed(problem.pointQuake, 12, 3);
        default:
            return {};
    }
}

GeneralCommit CommitGeneralText(Problem& problem, int row, std::string_view text) {
    GeneralCommit result;
    // A file name never holds a folder, which could steer a later save elsewhere.
    std::string bareName;
    // The bare name lives outside this block because `text` is only a view and goes on pointing
    // into it until the end of the function.
    if (row == 1) {
        bareName = BareFileName(text);
        text = bareName;
    }
    // The cut comes after the folder is removed, so a long path does not use up the length allowed
    // for the name.
    if (text.size() > static_cast<std::size_t>(kMaxTextLength)) text = text.substr(0, kMaxTextLength);
    result.cellText = std::string(text);
    switch (row) {
        case 1:
            SetText(problem.fileName, text);
            break;
        case 2:
            SetText(problem.problemName, text);
            break;
        case 3: {
            const std::int32_t old = problem.layerCount;
            problem.layerCount = ClampLayerCount(ReadInteger(text, kCellLeading));
            // Compared after clamping: an entry that is clamped back to the old count reports no
            // change.
            result.layerCountChanged = problem.layerCount != old;
            break;
        }
        case 4: {
            const std::int32_t old = problem.stepCount;
            problem.stepCount = ClampStepCount(ReadInteger(text, kCellLeading));
            result.stepCountChanged = problem.stepCount != old;
            break;
        }
        case 5:
            problem.elementCount = ClampElementCount(ReadInteger(text, kCellLeading));
            break;
        case 6:
            problem.axialStiffness = ClampAxialStiffness(ReadCellReal(text));
            break;
        case 7:
            problem.circumference = ClampCircumference(ReadCellReal(text));
            break;
        case 8:
            problem.pointResistance = ClampPointResistance(ReadCellReal(text));
            break;
        case 9:
            problem.pointQuake = ClampPointQuake(ReadCellReal(text));
            break;
        // Row 0 and unknown rows store nothing; the cell keeps the text as given, cut to the
        // maximum length.
        default:
            return result;
    }
    // The cell shows the stored value in the row's format; a value with more
    // decimals than that is stored as typed and rounded at its next commit.
    result.cellText = GeneralCellText(problem, row);
    return result;
}

std::string_view LayerTitle(int column, int titleRow) {
    if (column < 0 || column >= kLayerColumnCount || titleRow < 0 || titleRow >= kTitleRowCount) return {};
    return kLayerTitles[titleRow][column];
}

std::string LayerCellText(const Problem& problem, int column, int layer) {
    // The bound is the capacity, not the current layer count, so values of layers beyond the count
    // can still be read.
    if (layer < 0 || layer >= kMaxLayerCount) return {};
    if (column == 0) return FormatInteger(layer + 1, 6);
    // The cast only lets the reading side share LayerColumn; nothing is written through the
    // pointer here.
    const double* values = LayerColumn(const_cast<Problem&>(problem), column);
    return values != nullptr ? FormatFixed(values[layer], 9, 3) : std::string();
}

std::string CommitLayerText(Problem& problem, int column, int layer, std::string_view text) {
    double* values = LayerColumn(problem, column);
    // A cell that cannot be stored gives its text back unchanged and leaves the record alone.
    if (values == nullptr || layer < 0 || layer >= kMaxLayerCount) return std::string(text);
    values[layer] = ClampLayerValue(column, ReadCellReal(text));
    // The array keeps the full value while the cell shows three decimals: a stored 1.23456 appears
    // as 1.235.
    return FormatFixed(values[layer], 9, 3);
}

std::string_view StepTitle(int column, int titleRow) {
    if (column < 0 || column >= kStepColumnCount || titleRow < 0 || titleRow >= kTitleRowCount) return {};
    return kStepTitles[titleRow][column];
}

std::string StepCellText(const Problem& problem, int column, int step) {
    // Steps run from 0 up to and including the maximum, so the force array needs one element more
    // than the maximum count. Layers, by contrast, stop one below theirs.
    if (step < 0 || step > kMaxStepCount) return {};
    return column == 0 ? FormatInteger(step, 6) : FormatFixed(problem.stepForce[step], 12, 3);
}

std::string CommitStepText(Problem& problem, int step, std::string_view text) {
    if (step < 0 || step > kMaxStepCount) return std::string(text);
    // No column is passed, since the force is the only value stored for a step; the caller must
    // not send text from the step number column here.
    problem.stepForce[step] = ClampStepForce(ReadCellReal(text));
    return FormatFixed(problem.stepForce[step], 12, 3);
}

}  // namespace kst
