// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The floor that RunAnalysis is measured against: the same status iteration
// over the same model, with the system held as three diagonals and solved by
// the Thomas algorithm. What a run does not change is formed once per
// analysis (each element's axial term 2 EA / length); each pass forms the
// springs, assembles each row and eliminates it in one sweep down the pile,
// then substitutes back up, with no clearing pass. It makes the same passes as
// RunAnalysis and gives the same displacements up to rounding.
#include <cmath>

#include "analysis/AnalysisWork.h"
#include "analysis/RunAnalysis.h"
#include "analysis/StiffnessSystem.h"

namespace kst {

struct ThomasWork {
    double axialTerm[kMaxNodes];  // 2 EA / length of element e (1..n)
    double upper[kMaxNodes];      // the eliminated row's coefficient right of its diagonal, scaled
    double rhs[kMaxNodes];        // the eliminated row's right-hand side, scaled
};

// Half the stiffness and the force offset of the spring of element e (1..n).
inline void ThomasSpringTerms(const AnalysisWork& w, int e, double& halfK, double& g) {
    const int j = e - 1;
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

// One pass for the top force `force`: true and nodeDisplacement written, or
// false when a pivot falls below kPivotTolerance.
inline bool ThomasPass(const Problem& p, AnalysisWork& w, ThomasWork& t, double force) {
    const int n = p.elementCount;
    double kp = 0.0;
    double gp = 0.0;
    if (w.pointState == 0) {
        kp = p.pointResistance / p.pointQuake;
        gp = -kp * w.pointSet;
    } else if (w.pointState == 1) {
        gp = p.pointResistance;
    }
    double a = t.axialTerm[1];
    double halfK, g;
    ThomasSpringTerms(w, 1, halfK, g);
    double off = -a + halfK;  // coefficient between nodes 0 and 1
    double pivot = a + halfK;
    if (!(std::fabs(pivot) >= kPivotTolerance)) return false;
    double upper = off / pivot;
    double rhs = (2.0 * force - g) / pivot;
    t.upper[0] = upper;
    t.rhs[0] = rhs;
    for (int i = 1; i < n; ++i) {
        const double aNext = t.axialTerm[i + 1];
        double halfKNext, gNext;
        ThomasSpringTerms(w, i + 1, halfKNext, gNext);
        const double offNext = -aNext + halfKNext;
        pivot = a + aNext + halfK + halfKNext - off * upper;
        if (!(std::fabs(pivot) >= kPivotTolerance)) return false;
        rhs = (-g - gNext - off * rhs) / pivot;
        upper = offNext / pivot;
        t.upper[i] = upper;
        t.rhs[i] = rhs;
        a = aNext;
        halfK = halfKNext;
        g = gNext;
        off = offNext;
    }
    pivot = a + halfK + 2.0 * kp - off * upper;
    if (!(std::fabs(pivot) >= kPivotTolerance)) return false;
    double u = (-2.0 * gp - g - off * rhs) / pivot;
    w.nodeDisplacement[n] = u;
    for (int i = n - 1; i >= 0; --i) {
        u = t.rhs[i] - t.upper[i] * u;
        w.nodeDisplacement[i] = u;
    }
    return true;
}

// The whole analysis; returns the number of passes made.
inline long ThomasAnalysis(Problem& p, AnalysisWork& w, ThomasWork& t) {
    DiscretisePile(p, w);
    const int n = p.elementCount;
    const double ea2 = 2.0 * p.axialStiffness;
    for (int e = 1; e <= n; ++e) t.axialTerm[e] = ea2 / w.elementLength[e];
    if (!(p.pointQuake >= kAnalysisMinPointQuake)) p.pointQuake = kAnalysisMinPointQuake;
    long passes = 0;
    for (int step = 1; step <= p.stepCount; ++step) {
        const double force = p.stepForce[step];
        ResetSpringStates(w);
        w.iterationCount = 0;
        do {
            if (!ThomasPass(p, w, t, force)) return passes;
            w.stateChangeCount = UpdateSpringStates(p, w);
            ++passes;
            if (++w.iterationCount > kIterationLimit) break;
        } while (w.stateChangeCount != 0);
        p.stepDisplacement[step] = w.nodeDisplacement[0];
        UpdatePermanentSets(p, w);
    }
    return passes;
}

}  // namespace kst
