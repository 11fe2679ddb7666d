// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "Problem.h"

#include <cstring>

#include "UserIdentification.h"

namespace kst {

// The visit cannot be stopped early, so every field is passed and `first`, once set, keeps the
// earliest name in record order.
std::string_view FirstDifferentField(const Problem& a, const Problem& b, bool input, bool displacements,
                                     bool resultFlags) {
    std::string_view first;
    VisitFields(a, b, [&](std::string_view name, FieldKind kind, const auto& x, const auto& y) {
        const bool compared = (kind == FieldKind::Input && input) ||
                              (kind == FieldKind::Displacement && displacements) ||
                              (kind == FieldKind::ResultFlag && resultFlags);
        static_assert(sizeof x == sizeof y);
        // Arrays arrive by reference, so sizeof covers all their elements. Comparing bytes makes
        // 0.0 and -0.0 differ and a NaN equal to its own bit pattern; in texts, the bytes after
        // the terminator count too.
        if (first.empty() && compared && std::memcmp(&x, &y, sizeof x) != 0) first = name;
    });
    return first;
}

const char* InstallationIdentification() { return reinterpret_cast<const char*>(kInstallationIdentificationBytes); }

void SetText(char (&field)[kTextCapacity], std::string_view text) {
    const std::size_t n = text.size() < static_cast<std::size_t>(kMaxTextLength) ? text.size() : kMaxTextLength;
    if (n > 0) std::memcpy(field, text.data(), n);  // an empty view may hold no pointer at all
    // `n` is at most 39, so at least one zero is written and the text is terminated. Clearing the
    // whole rest makes equal texts equal byte for byte, as FirstDifferentField needs.
    std::memset(field + n, 0, kTextCapacity - n);
}

std::string_view FieldText(const char (&field)[kTextCapacity]) {
    return std::string_view(field, static_cast<std::size_t>(TextLength(field)));
}

int TextLength(const char (&field)[kTextCapacity]) {
    // The bound ends the count at 39 even if the field holds no terminator.
    int n = 0;
    while (n < kMaxTextLength && field[n] != '\0') ++n;
    return n;
}

void InitNewProblem(Problem& problem) {
    SetText(problem.fileName, kNewFileName);
    SetText(problem.userIdentification, InstallationIdentification());
    SetText(problem.problemName, "New Problem");
    problem.layerCount = 3;
    problem.stepCount = 20;
    problem.elementCount = 1000;
    problem.version = kNewProblemVersion;
    problem.axialStiffness = 2000000.0;
    problem.circumference = 3.0;
    problem.pointResistance = 100.0;
    problem.pointQuake = 0.02;
    for (int i = 0; i <= kMaxStepCount; ++i) {
        problem.stepForce[i] = 0.0;
        problem.stepDisplacement[i] = 0.0;
    }
    // The load rises in equal steps of 200 kN to its peak at the middle step
    // and falls back to zero at the last.
    const int n = problem.stepCount;
    for (int i = 0; i <= n; ++i) {
        // With n = 20, step 10 gives 2000, step 11 gives 200 * 9 = 1800 and step 20 gives 0.
        const int force = (2 * i <= n) ? 200 * i : 200 * (n - i);
        problem.stepForce[i] = static_cast<double>(force);
    }
    for (int i = 0; i < kMaxLayerCount; ++i) {
        problem.layerThickness[i] = 10.0;
        problem.layerShearStrength[i] = 10.0;
        problem.layerUnitWeight[i] = 10.0;
        problem.layerStressRatio[i] = 0.1;
        problem.layerQuake[i] = 0.02;
    }
    // Sets the two result flags, the only fields not yet given a value above.
    ClearResults(problem);
}

void ClearResults(Problem& problem) {
    // Both flags go together: StepHoldsResult accepts a step if either one vouches for it.
    problem.resultsValid = false;
    problem.resultStepCount = 0;
}

bool StepHoldsResult(const Problem& problem, int step) {
    if (step < 0 || step > problem.stepCount) return false;
    // After an analysis abandoned at step 5, resultStepCount is 5 and steps 0 to 4 hold results.
    return problem.resultsValid || step < problem.resultStepCount;
}

}  // namespace kst
