// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The floor that RunAnalysis is measured against: the same status iteration
// over the same model in the fewest operations that keep its results to the
// last bit. Each pass forms the springs, builds each row and eliminates it in
// one sweep down the pile, in registers, with the same expressions in the same
// order as the compact rows; then it substitutes back up and judges each
// spring on the way. It stores nothing but what the sweep back needs, keeps no
// account for observers and clears only the states of the springs in use.
#include <cmath>

#include "analysis/AnalysisWork.h"
#include "analysis/RunAnalysis.h"
#include "analysis/StiffnessSystem.h"

namespace kst {

struct FusedWork {
    double upper[kMaxNodes];  // the eliminated row's coefficient right of its diagonal, scaled
    double rhs[kMaxNodes];    // the eliminated row's right-hand side, scaled
};

// Half the stiffness and the force offset of shaft spring j.
inline void FusedSpringTerms(const AnalysisWork& w, int j, double& halfK, double& g) {
    switch (w.springState[j]) {
        case 0:
            halfK = w.springStiffness[j] / 2.0;
            g = -w.springStiffness[j] * w.springSet[j];
            break;
        case 1:
            halfK = 0.0;
            g = w.springCapacityDown[j];
            break;
        default:
            halfK = 0.0;
            g = -w.springCapacityUp[j];
            break;
    }
}

inline int FusedJudge(double d, double quakeDown, double quakeUp) {
    if (d > quakeDown + kStateTolerance) return 1;
    if (d < -quakeUp - kStateTolerance) return -1;
    return 0;
}

// One pass for the top force `force`: the number of states it changed, or -1
// when a pivot falls below kPivotTolerance.
inline int FusedPass(const Problem& p, AnalysisWork& w, FusedWork& t, double force) {
    const int n = p.elementCount;
    const double* axial = w.elementAxialTerm;
    double kp = 0.0;
    double gp = 0.0;
    if (w.pointState == 0) {
        kp = p.pointResistance / p.pointQuake;
        gp = -kp * w.pointSet;
    } else if (w.pointState == 1) {
        gp = p.pointResistance;
    }
    double a = axial[1];
    double halfK, g;
    FusedSpringTerms(w, 0, halfK, g);
    double diagonal = a + halfK;
    double upper = -a + halfK;
    double rhs = 2.0 * force - g;
    for (int i = 0; i < n - 1; ++i) {
        if (!(std::fabs(diagonal) >= kPivotTolerance)) return -1;
        const double aNext = axial[i + 2];
        double halfKNext, gNext;
        FusedSpringTerms(w, i + 1, halfKNext, gNext);
        const double factor = upper / diagonal;
        const double rhsBelow = (-g - gNext) - factor * rhs;
        const double diagonalBelow = (a + aNext + halfK + halfKNext) - factor * upper;
        const double scale = 1.0 / diagonal;
        t.upper[i] = upper * scale;
        t.rhs[i] = rhs * scale;
        diagonal = diagonalBelow;
        rhs = rhsBelow;
        upper = -aNext + halfKNext;
        a = aNext;
        halfK = halfKNext;
        g = gNext;
    }
    if (!(std::fabs(diagonal) >= kPivotTolerance)) return -1;
    const double factor = upper / diagonal;
    const double rhsBelow = (-2.0 * gp - g) - factor * rhs;
    const double diagonalBelow = (a + halfK + 2.0 * kp) - factor * upper;
    const double scale = 1.0 / diagonal;
    t.upper[n - 1] = upper * scale;
    t.rhs[n - 1] = rhs * scale;
    if (!(std::fabs(diagonalBelow) >= kPivotTolerance)) return -1;
    double below = rhsBelow * (1.0 / diagonalBelow);
    w.nodeDisplacement[n] = below;
    const int pointState = FusedJudge(below - w.pointSet, p.pointQuake, 0.0);
    int changes = pointState != w.pointState;
    w.pointState = pointState;
    for (int j = n - 1; j >= 0; --j) {
        const double above = t.rhs[j] - t.upper[j] * below;
        w.nodeDisplacement[j] = above;
        const int state = FusedJudge((above + below) / 2.0 - w.springSet[j], w.springQuakeDown[j], w.springQuakeUp[j]);
        changes += state != w.springState[j];
        w.springState[j] = state;
        below = above;
    }
    return changes;
}

// The whole analysis; returns the number of passes made.
inline long FusedAnalysis(Problem& p, AnalysisWork& w, FusedWork& t) {
    DiscretisePile(p, w);
    if (!(p.pointQuake >= kAnalysisMinPointQuake)) p.pointQuake = kAnalysisMinPointQuake;
    const int n = p.elementCount;
    long passes = 0;
    for (int step = 1; step <= p.stepCount; ++step) {
        const double force = p.stepForce[step];
        w.pointState = 0;
        for (int j = 0; j < n; ++j) w.springState[j] = 0;
        int iterations = 0;
        int changes;
        do {
            changes = FusedPass(p, w, t, force);
            if (changes < 0) return passes;
            ++passes;
            if (++iterations > kIterationLimit) break;
        } while (changes != 0);
        p.stepDisplacement[step] = w.nodeDisplacement[0];
        UpdatePermanentSets(p, w);
    }
    return passes;
}

}  // namespace kst
