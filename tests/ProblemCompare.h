// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Field-by-field comparison of two problem records for the tests.

#include <cstring>
#include <sstream>
#include <string>

#include "model/Problem.h"

namespace kst::testing {

// Empty when every field is equal (texts compared up to their terminator),
// otherwise the first differing field with both values.
inline std::string FirstDifference(const Problem& a, const Problem& b) {
    std::ostringstream out;
    out.precision(17);
    auto text = [&](const char* name, const char(&x)[kTextCapacity], const char(&y)[kTextCapacity]) {
        if (out.tellp() == 0 && std::strncmp(x, y, kTextCapacity) != 0)
            out << name << ": '" << x << "' vs '" << y << "'";
    };
    auto value = [&](const std::string& name, auto x, auto y) {
        if (out.tellp() == 0 && !(x == y)) out << name << ": " << x << " vs " << y;
    };
    text("fileName", a.fileName, b.fileName);
    text("userIdentification", a.userIdentification, b.userIdentification);
    text("problemName", a.problemName, b.problemName);
    value("layerCount", a.layerCount, b.layerCount);
    value("stepCount", a.stepCount, b.stepCount);
    value("elementCount", a.elementCount, b.elementCount);
    value("version", a.version, b.version);
    value("axialStiffness", a.axialStiffness, b.axialStiffness);
    value("circumference", a.circumference, b.circumference);
    value("pointResistance", a.pointResistance, b.pointResistance);
    value("pointQuake", a.pointQuake, b.pointQuake);
    for (int i = 0; i <= kMaxStepCount; ++i) {
        value("stepForce[" + std::to_string(i) + "]", a.stepForce[i], b.stepForce[i]);
        value("stepDisplacement[" + std::to_string(i) + "]", a.stepDisplacement[i], b.stepDisplacement[i]);
    }
    for (int i = 0; i < kMaxLayerCount; ++i) {
        const std::string n = "[" + std::to_string(i) + "]";
        value("layerThickness" + n, a.layerThickness[i], b.layerThickness[i]);
        value("layerShearStrength" + n, a.layerShearStrength[i], b.layerShearStrength[i]);
        value("layerUnitWeight" + n, a.layerUnitWeight[i], b.layerUnitWeight[i]);
        value("layerStressRatio" + n, a.layerStressRatio[i], b.layerStressRatio[i]);
        value("layerQuake" + n, a.layerQuake[i], b.layerQuake[i]);
    }
    value("resultStepCount", a.resultStepCount, b.resultStepCount);
    value("resultsValid", a.resultsValid, b.resultsValid);
    return out.str();
}

}  // namespace kst::testing
