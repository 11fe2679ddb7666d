// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "Examples.h"

namespace kst {
namespace {

void MakeNewProblem(Problem& problem) {
    InitNewProblem(problem);
    SetText(problem.fileName, "new-problem.kst");
}

// A bored concrete pile of 0.6 m diameter, 20 m long, through five layers.
void MakeLayeredSoil(Problem& problem) {
    InitNewProblem(problem);
    SetText(problem.fileName, "layered-soil.kst");
    SetText(problem.problemName, "Bored pile 0.6 m in layered soil");
    problem.layerCount = 5;
    problem.stepCount = 15;
    problem.elementCount = 400;
    problem.axialStiffness = 8500000.0;  // 30 GPa on 0.283 m2
    problem.circumference = 1.885;
    problem.pointResistance = 1200.0;
    problem.pointQuake = 0.030;
    struct Layer {
        double h, c, w, f, q;
    };
    const Layer layers[] = {
        {2.0, 5.0, 8.0, 0.0, 0.010},    // made ground
        {6.0, 15.0, 7.0, 0.05, 0.010},  // soft clay
        {4.0, 0.0, 10.0, 0.30, 0.008},  // medium sand
        {5.0, 40.0, 9.0, 0.10, 0.015},  // stiff clay
        {3.0, 0.0, 11.0, 0.45, 0.008},  // dense sand
    };
    for (int i = 0; i < problem.layerCount; ++i) {
        problem.layerThickness[i] = layers[i].h;
        problem.layerShearStrength[i] = layers[i].c;
        problem.layerUnitWeight[i] = layers[i].w;
        problem.layerStressRatio[i] = layers[i].f;
        problem.layerQuake[i] = layers[i].q;
    }
    // Loading in steps of 200 kN to 2200 kN, near the capacity, then unloading in four steps.
    for (int i = 0; i <= kMaxStepCount; ++i) problem.stepForce[i] = 0.0;
    for (int i = 0; i <= 11; ++i) problem.stepForce[i] = 200.0 * i;
    for (int i = 12; i <= 15; ++i) problem.stepForce[i] = 2200.0 - 550.0 * (i - 11);
}

// Loading to 1600 kN, unloading, pulling to -1200 kN, then loading to 2000 kN.
void MakeCyclicLoad(Problem& problem) {
    InitNewProblem(problem);
    SetText(problem.fileName, "cyclic-load.kst");
    SetText(problem.problemName, "Cyclic load with tension");
    const double forces[] = {0,     400,  800,  1200, 1600, 1200, 800,  400,  0,    -400, -800,
                             -1200, -800, -400, 0,    400,  800,  1200, 1600, 2000, 1000, 0};
    problem.stepCount = static_cast<int>(sizeof forces / sizeof forces[0]) - 1;
    for (int i = 0; i <= kMaxStepCount; ++i) problem.stepForce[i] = 0.0;
    for (int i = 0; i <= problem.stepCount; ++i) problem.stepForce[i] = forces[i];
}

constexpr ExampleFile kExamples[] = {
    {"new-problem.kst", MakeNewProblem},
    {"layered-soil.kst", MakeLayeredSoil},
    {"cyclic-load.kst", MakeCyclicLoad},
};

}  // namespace

std::span<const ExampleFile> ExampleFiles() { return kExamples; }

}  // namespace kst
