// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Closed-form solutions of the continuous axially loaded pile, written from the
// differential equation of the bar on springs and nothing else: they read no
// record of the analysis and share no code with it.
//
// The pile is a bar of axial stiffness EA (kN) along depth z (m, downward).
// Displacement u (m) is positive downward, the normal force N = -EA·u' (kN) is
// positive in compression, the top force F pushes down. The shaft carries
// k·u per metre while elastic (k in kN/m per m, i.e. kN/m²) and at most its
// strength t (kN/m) while slipping; the point is an elastic spring kTip (kN/m).

#include <vector>

namespace kst::verify {

// A stretch of elastic shaft: length (m) and shaft stiffness per metre k (kN/m²).
struct ElasticStretch {
    double length;
    double k;
};

// Head stiffness F/u(0) (kN/m) of an elastic pile made of `stretches` from the
// top down, standing on a point spring kTip (kN/m, 0 for a floating pile).
double ElasticHeadStiffness(double ea, const std::vector<ElasticStretch>& stretches, double kTip);

// Displacement u(z) (m) of the same pile under a top force F (kN); z in [0, L].
double ElasticDisplacement(double ea, const std::vector<ElasticStretch>& stretches, double kTip, double force,
                           double z);

// A uniform pile whose shaft is elastic-perfectly plastic: elastic with k
// (kN/m²) up to the displacement q = t/k, then slipping at the strength t (kN/m).
struct SlipPile {
    double ea;      // kN
    double length;  // m
    double k;       // kN/m², shaft stiffness per metre
    double t;       // kN/m, shaft strength per metre
    double kTip;    // kN/m, elastic point spring (0: floating)
};

// Top force (kN) and top displacement (m) when the shaft slips from the head
// down to depth zp (0 <= zp <= L) and is elastic below.
double SlipForce(const SlipPile& pile, double zp);
double SlipHeadDisplacement(const SlipPile& pile, double zp);

// Top force at which the shaft first slips, at the head (kN).
double FirstSlipForce(const SlipPile& pile);

// Top displacement on first loading under a top force 0 <= F <= SlipForce(L) (m).
double VirginHeadDisplacement(const SlipPile& pile, double force);

// Depth of the slipping zone under a top force F (m); 0 below first slip.
double SlipDepth(const SlipPile& pile, double force);

}  // namespace kst::verify
