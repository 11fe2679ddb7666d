// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// libFuzzer target over the data-file reader. After every input the record
// must keep its invariants; a failed read must leave it untouched; the reader
// of whole texts and the stream reader must agree; a record that was read must
// write and read back with the same texts and counts, without a correction,
// and once its reals are rounded to the file's decimals, to the same file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/DataFile.h"
#include "model/Problem.h"

namespace {

using namespace kst;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "data-file fuzzer: %s\n", what);
    std::abort();
}

void RequireText(const char (&field)[kTextCapacity]) {
    Require(std::memchr(field, '\0', kTextCapacity) != nullptr, "text not terminated");
    Require(std::strlen(field) <= static_cast<std::size_t>(kMaxTextLength), "text longer than 39 characters");
}

void RequireReal(double x, double lower) {
    Require(std::isfinite(x), "real not finite");
    Require(x >= lower, "real below its kept range");
    Require(x <= kMaxMagnitude && x >= -kMaxMagnitude, "real beyond the magnitude limit");
}

void RequireInvariants(const Problem& p) {
    RequireText(p.fileName);
    RequireText(p.userIdentification);
    RequireText(p.problemName);
    Require(p.layerCount >= kMinLayerCount && p.layerCount <= kMaxLayerCount, "layer count out of range");
    Require(p.stepCount >= kMinStepCount && p.stepCount <= kMaxStepCount, "step count out of range");
    Require(p.elementCount >= kMinElementCount && p.elementCount <= kMaxElementCount, "element count out of range");
    RequireReal(p.axialStiffness, kMinAxialStiffness);
    RequireReal(p.circumference, kMinCircumference);
    RequireReal(p.pointResistance, kMinPointResistance);
    RequireReal(p.pointQuake, kMinPointQuake);
    for (int i = 0; i <= kMaxStepCount; ++i) {
        RequireReal(p.stepForce[i], -kMaxMagnitude);
        RequireReal(p.stepDisplacement[i], -kMaxMagnitude);
    }
    for (int i = 0; i < kMaxLayerCount; ++i) {
        RequireReal(p.layerThickness[i], kMinLayerThickness);
        RequireReal(p.layerShearStrength[i], kMinLayerShearStrength);
        RequireReal(p.layerUnitWeight[i], kMinLayerUnitWeight);
        RequireReal(p.layerStressRatio[i], kMinLayerStressRatio);
        RequireReal(p.layerQuake[i], kMinLayerQuake);
    }
    Require(!p.resultsValid, "results valid after reading");
    Require(p.resultStepCount == 0, "steps held as results after reading");
}

std::string Written(Problem problem) {
    std::ostringstream out;
    WriteDataFile(problem, out);
    return out.str();
}

Problem problem;
Problem fromText;
Problem before;
Problem again;
Problem third;

void RequireSameTextsAndCounts(const Problem& a, const Problem& b) {
    Require(std::strcmp(a.fileName, b.fileName) == 0, "file name changed by writing and reading");
    Require(std::strcmp(a.problemName, b.problemName) == 0, "problem name changed by writing and reading");
    Require(a.layerCount == b.layerCount && a.stepCount == b.stepCount && a.elementCount == b.elementCount &&
                a.version == b.version,
            "counts changed by writing and reading");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InitNewProblem(problem);
    problem.resultsValid = true;
    std::memcpy(&before, &problem, sizeof problem);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream input{std::string(bytes)};
    const bool streamRead = ReadDataFile(input, problem);

    // The whole text, with its corrections told: the same record, or a refusal
    // that changes nothing. A NUL anywhere refuses the text, also after the
    // records the stream reader stops at.
    std::memcpy(&fromText, &before, sizeof before);
    std::vector<std::string> corrections;
    const DataFileRead textRead = ReadDataFileText(bytes, fromText, &corrections);
    if (textRead != DataFileRead::Read) {
        Require(std::memcmp(&fromText, &before, sizeof fromText) == 0, "a refused text changed the record");
        Require(corrections.empty(), "a refused text told corrections");
        Require(!streamRead || textRead == DataFileRead::HoldsNul, "the two readers disagree");
    } else {
        Require(streamRead, "the two readers disagree");
        Require(std::memcmp(&fromText, &problem, sizeof problem) == 0, "the two readers read different records");
        for (const std::string& correction : corrections) Require(!correction.empty(), "an empty correction");
    }

    if (!streamRead) {
        Require(std::memcmp(&problem, &before, sizeof problem) == 0, "a failed read changed the record");
        return 0;
    }
    RequireInvariants(problem);
    Require(std::strpbrk(problem.fileName, "/\\") == nullptr, "a file name holds a folder");

    InitNewProblem(again);
    const std::string first = Written(problem);
    std::istringstream reread(first);
    Require(ReadDataFile(reread, again), "a written file does not read back");
    corrections.clear();
    InitNewProblem(fromText);
    Require(ReadDataFileText(first, fromText, &corrections) == DataFileRead::Read, "a written file is refused");
    Require(corrections.empty(), "a written file needs a correction");
    RequireInvariants(again);
    RequireSameTextsAndCounts(problem, again);

    const std::string second = Written(again);
    InitNewProblem(third);
    std::istringstream rereread(second);
    Require(ReadDataFile(rereread, third), "a written file does not read back");
    Require(Written(third) == second, "a written file reads back to a different record");
    return 0;
}
