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

// Normal force N(z) = -EA·u'(z) (kN, compression positive) of the same pile.
double ElasticAxialForce(double ea, const std::vector<ElasticStretch>& stretches, double kTip, double force, double z);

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

// A shaft of layers, each elastic with k (kN/m²) up to its quake t/k and then
// slipping at its strength t (kN/m). The quakes must not fall with depth, so
// that the slipping zone, where the displacement exceeds the quake, runs from
// the head down to one depth zp.
struct SlipLayer {
    double length;  // m
    double k;       // kN/m²
    double t;       // kN/m
};
struct LayeredSlipPile {
    double ea;  // kN
    std::vector<SlipLayer> layers;
    double kTip;  // kN/m, elastic point spring
};

// Top force and top displacement with the shaft slipping from the head down to zp.
double LayeredSlipForce(const LayeredSlipPile& pile, double zp);
double LayeredSlipHeadDisplacement(const LayeredSlipPile& pile, double zp);
// Depth of the slipping zone and top displacement on first loading under F.
double LayeredSlipDepth(const LayeredSlipPile& pile, double force);
double LayeredVirginHeadDisplacement(const LayeredSlipPile& pile, double force);

// A uniform elastic shaft (k, kN/m²) on a point spring that is elastic (kTip)
// up to its resistance, carries the resistance beyond its quake, and never
// carries tension; it keeps a permanent set that lies one quake behind the
// lowest tip position reached and follows the tip up when the tip rises above it.
struct PointPile {
    double ea;          // kN
    double length;      // m
    double k;           // kN/m²
    double kTip;        // kN/m = resistance / quake
    double resistance;  // kN
    double quake;       // m
};
struct PointStep {
    double head;        // u(0), m
    double tip;         // u(L), m
    double pointForce;  // kN
    double set;         // point set after the step's sets moved, m
    int state;          // 0 elastic, +1 resistance, -1 separated
};
// The response to a sequence of top forces, step by step, from an unloaded pile.
std::vector<PointStep> PointSpringHistory(const PointPile& pile, const std::vector<double>& forces);

// An elastic pile whose shaft stiffness grows linearly with depth,
// k(z) = k0 + k1·z (kN/m²), on a point spring kTip: EA·u'' = k(z)·u has no
// elementary solution; it is integrated from the point up with the classical
// fourth-order Runge-Kutta rule in long double on `intervals` equal steps.
// Returns u at z = L·i/intervals (m), and in `axial` the normal force there (kN).
struct GradedPile {
    double ea;
    double length;
    double k0;
    double k1;
    double kTip;
};
std::vector<double> GradedProfile(const GradedPile& pile, double force, int intervals,
                                  std::vector<double>* axial = nullptr);

// A pile of layers whose strength c + f·σ′ grows with the effective stress
// σ′ (continuous, growing by w per metre), loaded monotonically from rest:
// every point of the shaft carries k·u up to its strength t = C·(c + f·σ′)
// and t beyond, k = t/q; the point carries kp·u(L) up to its resistance, and
// nothing in tension. The equations u′ = −N/EA, N′ = −s(z, u) are integrated
// from the point up (fourth-order Runge-Kutta, long double, `intervals`
// steps) for a given tip displacement.
struct ShaftLayer {
    double h, c, w, f, q;
};
struct LoadTransferPile {
    double ea;
    double circumference;
    double pointResistance;
    double pointQuake;
    std::vector<ShaftLayer> layers;
};
struct HeadResponse {
    double force;         // top force F, kN
    double displacement;  // u(0), m
};
HeadResponse LoadTransferHead(const LoadTransferPile& pile, double tipDisplacement, int intervals);

// Node-to-node ratio u(i+1)/u(i) of the discrete uniform pile far from its
// ends: (2 - λh)/(2 + λh) for elements of length h; negative above λh = 2.
double DiscreteNodeRatio(double lambdaH);

}  // namespace kst::verify
