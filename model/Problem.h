// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The one problem record: everything the user describes about a pile, and the
// pile-top displacement computed for each loading step. Plain data of fixed
// capacity; every other module reads and writes its fields directly.

#include <cstdint>
#include <string_view>

namespace kst {

// Texts are NUL-terminated single-byte (Windows-1252) texts of at most 39 characters.
inline constexpr int kTextCapacity = 40;
inline constexpr int kMaxTextLength = kTextCapacity - 1;

inline constexpr int kMinLayerCount = 1;
inline constexpr int kMaxLayerCount = 10;
inline constexpr int kMinStepCount = 1;
inline constexpr int kMaxStepCount = 100;
inline constexpr int kMinElementCount = 10;
inline constexpr int kMaxElementCount = 1000;

// Lower bounds that every input path keeps (kN, m, kN/m², kN/m³).
inline constexpr double kMinAxialStiffness = 0.1;
inline constexpr double kMinCircumference = 0.001;
inline constexpr double kMinPointResistance = 0.0;
inline constexpr double kMinPointQuake = 0.001;
inline constexpr double kMinLayerThickness = 0.001;
inline constexpr double kMinLayerShearStrength = 0.0;
inline constexpr double kMinLayerUnitWeight = 0.0;
inline constexpr double kMinLayerStressRatio = 0.0;
inline constexpr double kMinLayerQuake = 0.001;

// Largest magnitude any real of the record may hold, forces included. Far
// beyond any pile, and small enough that every data-file record stays short
// and the analysis stays finite.
inline constexpr double kMaxMagnitude = 1e12;

inline constexpr int kNewProblemVersion = 1999;
inline constexpr const char* kNewFileName = "New.kst";

struct Problem {
    char fileName[kTextCapacity];
    char userIdentification[kTextCapacity];
    char problemName[kTextCapacity];
    std::int32_t layerCount;    // 1..10
    std::int32_t stepCount;     // 1..100; steps are numbered 0..stepCount
    std::int32_t elementCount;  // 10..1000
    std::int32_t version;
    double axialStiffness;                       // EA, kN
    double circumference;                        // m
    double pointResistance;                      // kN
    double pointQuake;                           // m
    double stepForce[kMaxStepCount + 1];         // kN, by step number
    double stepDisplacement[kMaxStepCount + 1];  // m, by step number
    double layerThickness[kMaxLayerCount];       // h, m; index i is layer i+1
    double layerShearStrength[kMaxLayerCount];   // c, kN/m²
    double layerUnitWeight[kMaxLayerCount];      // w, kN/m³
    double layerStressRatio[kMaxLayerCount];     // f
    double layerQuake[kMaxLayerCount];           // q, m
    // How many steps, counted from step 0, hold in stepDisplacement the results
    // of an analysis of the current input: 0 when none does, N after an analysis
    // abandoned at step N (step 0 is the unloaded pile every analysis starts
    // from), stepCount + 1 after a completed one. Cleared wherever resultsValid
    // is cleared for a change of the input; not part of the data file.
    std::int32_t resultStepCount;
    bool resultsValid;  // stepDisplacement holds a completed analysis of the current input
};

// What a field of the record holds, for the comparisons below.
enum class FieldKind {
    Input,         // what the user describes: texts, counts, version, pile, steps' forces, layers
    Displacement,  // stepDisplacement: the results a data file stores
    ResultFlag,    // resultStepCount and resultsValid
};

// Calls visit(name, kind, fieldOfA, fieldOfB) for every field of the record,
// in the record's order; texts and arrays are passed whole. A field added to
// the record stops this from compiling until it is visited here too.
template <class Visit>
void VisitFields(const Problem& a, const Problem& b, Visit&& visit) {
    // One name per field: the record and this list must have the same fields.
    [[maybe_unused]] const auto& [fileName, userIdentification, problemName, layerCount, stepCount, elementCount,
                                  version, axialStiffness, circumference, pointResistance, pointQuake, stepForce,
                                  stepDisplacement, layerThickness, layerShearStrength, layerUnitWeight,
                                  layerStressRatio, layerQuake, resultStepCount, resultsValid] = a;
    using enum FieldKind;
    visit("fileName", Input, a.fileName, b.fileName);
    visit("userIdentification", Input, a.userIdentification, b.userIdentification);
    visit("problemName", Input, a.problemName, b.problemName);
    visit("layerCount", Input, a.layerCount, b.layerCount);
    visit("stepCount", Input, a.stepCount, b.stepCount);
    visit("elementCount", Input, a.elementCount, b.elementCount);
    visit("version", Input, a.version, b.version);
    visit("axialStiffness", Input, a.axialStiffness, b.axialStiffness);
    visit("circumference", Input, a.circumference, b.circumference);
    visit("pointResistance", Input, a.pointResistance, b.pointResistance);
    visit("pointQuake", Input, a.pointQuake, b.pointQuake);
    visit("stepForce", Input, a.stepForce, b.stepForce);
    visit("stepDisplacement", Displacement, a.stepDisplacement, b.stepDisplacement);
    visit("layerThickness", Input, a.layerThickness, b.layerThickness);
    visit("layerShearStrength", Input, a.layerShearStrength, b.layerShearStrength);
    visit("layerUnitWeight", Input, a.layerUnitWeight, b.layerUnitWeight);
    visit("layerStressRatio", Input, a.layerStressRatio, b.layerStressRatio);
    visit("layerQuake", Input, a.layerQuake, b.layerQuake);
    visit("resultStepCount", ResultFlag, a.resultStepCount, b.resultStepCount);
    visit("resultsValid", ResultFlag, a.resultsValid, b.resultsValid);
}

// The name of the first field, among those of the kinds given, whose bytes
// differ between `a` and `b` (the slots beyond the counts included); empty
// when none does.
std::string_view FirstDifferentField(const Problem& a, const Problem& b, bool input, bool displacements,
                                     bool resultFlags);

// Whether two records hold the same input and displacements, bit for bit (the result flags aside).
inline bool SameValues(const Problem& a, const Problem& b) {
    return FirstDifferentField(a, b, true, true, false).empty();
}

// Whether stepDisplacement[step] is a result of an analysis of the current
// input. A record with resultsValid holds results in every step.
bool StepHoldsResult(const Problem& problem, int step);

// The input changed, or may have: no step holds a result any more
// (resultsValid false, resultStepCount 0). The displacements stay as they are.
void ClearResults(Problem& problem);

// The identification text of this installation, fixed when the program is built.
const char* InstallationIdentification();

// Gives every field of `problem` the value of a new problem, the slots beyond
// the counts included: 3 layers, 20 steps loading to 2000 kN and back, 1000 elements.
void InitNewProblem(Problem& problem);

// Stores `text` into a text field, cut to its first 39 characters.
void SetText(char (&field)[kTextCapacity], std::string_view text);

// Length of the terminated text held in a field (at most 39).
int TextLength(const char (&field)[kTextCapacity]);

// The text held in a field, without its terminator; valid while the field is.
std::string_view FieldText(const char (&field)[kTextCapacity]);

}  // namespace kst
