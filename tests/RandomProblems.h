// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Random but valid problems, the same for the same seed on every machine: the
// random numbers come from std::mt19937_64, whose sequence the language fixes,
// and are turned into values by plain arithmetic (no library distributions).
//
// The problems cover the kept ranges: 10 to 1000 elements, 1 to 10 layers
// (thin ones included), 1 to 100 steps of loading, unloading, tension and
// cycling, soft and stiff piles, points without resistance, and forces near
// and beyond what the pile can carry, so that some runs are abandoned and some
// steps do not settle within the pass limit.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "model/Problem.h"

namespace kst_random {

class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    double Between(double low, double high) { return low + (high - low) * Unit(); }
    // Spread evenly over the decades between low and high (both positive).
    double LogBetween(double low, double high) { return std::exp(Between(std::log(low), std::log(high))); }
    // Whole number in [low, high].
    int Whole(int low, int high) {
        return low + static_cast<int>(engine_() % static_cast<std::uint64_t>(high - low + 1));
    }
    bool Chance(double p) { return Unit() < p; }

private:
    std::mt19937_64 engine_;
};

// What the pile can carry: the shaft's strength, layer by layer at the mean
// stress of each layer, and the point.
inline double Capacity(const kst::Problem& p, bool compression) {
    double shaft = 0.0;
    double stress = 0.0;
    for (int k = 0; k < p.layerCount; ++k) {
        const double h = p.layerThickness[k];
        const double mean = stress + p.layerUnitWeight[k] * h / 2.0;
        shaft += (p.layerShearStrength[k] + p.layerStressRatio[k] * mean) * p.circumference * h;
        stress += p.layerUnitWeight[k] * h;
    }
    return compression ? shaft + p.pointResistance : shaft;
}

inline void MakeLayers(Random& r, kst::Problem& p) {
    p.layerCount = r.Whole(1, 10);
    for (int k = 0; k < p.layerCount; ++k) {
        p.layerThickness[k] = r.Chance(0.15) ? r.Between(0.001, 1.0) : r.Between(0.5, 15.0);
        p.layerShearStrength[k] = r.Chance(0.1) ? 0.0 : r.Between(0.0, 60.0);
        p.layerUnitWeight[k] = r.Chance(0.1) ? 0.0 : r.Between(0.0, 12.0);
        p.layerStressRatio[k] = r.Chance(0.1) ? 0.0 : r.Between(0.0, 1.0);
        p.layerQuake[k] = r.Chance(0.1) ? 0.001 : r.Between(0.001, 0.05);
    }
}

// Force of step i (1..n) of a history of the given kind, scaled to `peak`.
inline double StepForce(int kind, int i, int n, double peak, double tensionPeak, Random& r) {
    const double x = static_cast<double>(i) / n;
    switch (kind) {
        case 0:  // loading only
            return peak * x;
        case 1:  // loading, then unloading to zero
            return peak * (1.0 - std::fabs(2.0 * x - 1.0));
        case 2:  // cycles through compression and tension
            return (std::sin(x * 6.283185307179586 * 2.0) >= 0.0 ? peak : tensionPeak) *
                   std::sin(x * 6.283185307179586 * 2.0);
        case 3:  // tension only
            return tensionPeak * x;
        default:  // anything within the range
            return r.Between(tensionPeak, peak);
    }
}

// Makes problem number `index` of the sequence that `r` draws from.
inline void MakeProblem(Random& r, kst::Problem& p, int index) {
    kst::InitNewProblem(p);
    char name[40];
    std::snprintf(name, sizeof name, "p%04d.kst", index);
    kst::SetText(p.fileName, name);
    std::snprintf(name, sizeof name, "Random problem %d", index);
    kst::SetText(p.problemName, name);

    p.elementCount = r.Chance(0.2) ? r.Whole(10, 40) : static_cast<int>(r.LogBetween(10.0, 1000.999));
    MakeLayers(r, p);
    // Soft piles make the springs along the shaft slip one after another.
    p.axialStiffness = r.Chance(0.1) ? r.LogBetween(0.1, 1000.0) : r.LogBetween(1e3, 1e8);
    p.circumference = r.Between(0.3, 6.0);
    p.pointResistance = r.Chance(0.25) ? 0.0 : r.LogBetween(1.0, 5000.0);
    p.pointQuake = r.Chance(0.2) ? 0.001 : r.Between(0.001, 0.05);

    p.stepCount = r.Chance(0.2) ? r.Whole(1, 5) : r.Whole(1, 100);
    const double down = Capacity(p, true);
    const double up = Capacity(p, false);
    // Up to 1.3 times what the pile carries, so that some runs are abandoned.
    const double peak = down * (r.Chance(0.3) ? r.Between(0.9, 1.3) : r.Between(0.0, 0.9));
    const double tensionPeak = -up * (r.Chance(0.3) ? r.Between(0.9, 1.3) : r.Between(0.0, 0.9));
    const int kind = r.Whole(0, 4);
    p.stepForce[0] = 0.0;
    for (int i = 1; i <= p.stepCount; ++i) {
        double f = StepForce(kind, i, p.stepCount, peak, tensionPeak, r);
        if (!(std::fabs(f) <= 1e9)) f = 0.0;
        p.stepForce[i] = f;
    }
    p.resultsValid = false;
}

}  // namespace kst_random
