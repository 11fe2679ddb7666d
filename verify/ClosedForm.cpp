// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "ClosedForm.h"

#include <algorithm>
#include <cmath>

namespace kst::verify {
namespace {

// Stiffness at the top of an elastic stretch that stands on a stiffness kBelow:
// u = A·cosh(λx) + B·sinh(λx) with λ² = k/EA, N(l) = kBelow·u(l).
double StretchTopStiffness(double ea, const ElasticStretch& s, double kBelow) {
    // Handled apart because lambda and z0 would be zero here and omega below would divide by zero.
    if (s.k <= 0.0) {
        // A bare bar: flexibilities in series.
        if (kBelow <= 0.0) return 0.0;
        // With kBelow 100, length 10 and ea 1000 the flexibilities 0.01 and 0.01 add up to 0.02,
        // so the top stiffness is 50.
        return 1.0 / (1.0 / kBelow + s.length / ea);
    }
    const double lambda = std::sqrt(s.k / ea);
    const double z0 = ea * lambda;
    const double th = std::tanh(lambda * s.length);
    const double omega = kBelow / z0;
    // Written with tanh, which stays at or below 1, so a very long stretch cannot overflow as cosh
    // and sinh would; the result then tends to z0 whatever stands below. A stretch of length zero
    // gives th = 0 and returns kBelow unchanged.
    return z0 * (th + omega) / (1.0 + omega * th);
}

}  // namespace

// The stretches are listed from the head down, so the walk runs backwards: the stiffness found at
// the top of one stretch is the support of the stretch above it. An empty list returns kTip.
double ElasticHeadStiffness(double ea, const std::vector<ElasticStretch>& stretches, double kTip) {
    double k = kTip;
    for (auto it = stretches.rbegin(); it != stretches.rend(); ++it) k = StretchTopStiffness(ea, *it, k);
    return k;
}

namespace {

// The displacement and the normal force of the elastic pile at depth z.
struct ElasticState {
    double u;  // m
    double n;  // kN
};

// A depth exactly on a boundary is evaluated at x = 0 of the lower stretch. A depth past the end
// of the pile continues the formula of the last stretch.
ElasticState ElasticStateAt(double ea, const std::vector<ElasticStretch>& stretches, double kTip, double force,
                            double z) {
    // Carry (u, N) down from the top, stretch by stretch:
    // u(x) = u0·cosh(λx) − N0/(EAλ)·sinh(λx), N(x) = N0·cosh(λx) − EAλ·u0·sinh(λx).
    double u = force / ElasticHeadStiffness(ea, stretches, kTip);
    double n = force;
    double top = 0.0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const ElasticStretch& s = stretches[i];
        const bool last = i + 1 == stretches.size();
        // With two stretches of 5 m and z = 7, the first pass takes x = 5 and carries its end
        // values on, and the second takes x = 2 and returns.
        const double x = (last || z < top + s.length) ? z - top : s.length;
        // Without shaft stiffness the normal force stays constant and the displacement changes
        // linearly. Both results go into new variables because each formula below needs u and n as
        // they were at the top of the stretch.
        double uz = u - n * x / ea;
        double nz = n;
        if (s.k > 0.0) {
            const double lambda = std::sqrt(s.k / ea);
            const double z0 = ea * lambda;
            uz = u * std::cosh(lambda * x) - n / z0 * std::sinh(lambda * x);
            nz = n * std::cosh(lambda * x) - z0 * u * std::sinh(lambda * x);
        }
        if (last || z < top + s.length) return {uz, nz};
        u = uz;
        n = nz;
        top += s.length;
    }
    // Reached only with no stretches at all, since the last stretch always returns from the loop.
    return {u, n};
}

}  // namespace

double ElasticDisplacement(double ea, const std::vector<ElasticStretch>& stretches, double kTip, double force,
                           double z) {
    return ElasticStateAt(ea, stretches, kTip, force, z).u;
}

double ElasticAxialForce(double ea, const std::vector<ElasticStretch>& stretches, double kTip, double force, double z) {
    return ElasticStateAt(ea, stretches, kTip, force, z).n;
}

// The head force at which the shaft slips from the head down to zp. At zp the displacement is just
// q, where the elastic resistance k·u reaches t, so the elastic pile below carries its stiffness
// times q and the slipped part adds t per metre. At zp = length this is kTip·q + t·length. It
// needs k above zero.
double SlipForce(const SlipPile& pile, double zp) {
    const double q = pile.t / pile.k;
    const double below = ElasticHeadStiffness(pile.ea, {{pile.length - zp, pile.k}}, pile.kTip);
    return below * q + pile.t * zp;
}

double SlipHeadDisplacement(const SlipPile& pile, double zp) {
    // Above zp the normal force falls linearly by t per metre from F to N(zp):
    // u(0) = u(zp) + (N(zp)·zp + t·zp²/2)/EA, with u(zp) = q.
    const double q = pile.t / pile.k;
    const double nzp = ElasticHeadStiffness(pile.ea, {{pile.length - zp, pile.k}}, pile.kTip) * q;
    return q + (nzp * zp + pile.t * zp * zp / 2.0) / pile.ea;
}

double FirstSlipForce(const SlipPile& pile) { return SlipForce(pile, 0.0); }

// Inverts SlipForce. A force above the value for full slip drives lo up to the end of the pile, so
// the result never exceeds the length.
double SlipDepth(const SlipPile& pile, double force) {
    if (force <= FirstSlipForce(pile)) return 0.0;
    // SlipForce rises with zp: bisect to the last bit.
    double lo = 0.0;
    double hi = pile.length;
    for (int i = 0; i < 200 && hi - lo > 0.0; ++i) {
        const double mid = (lo + hi) / 2.0;
        // Once no double lies between lo and hi, the midpoint equals one of them and further
        // halving would change nothing.
        if (mid <= lo || mid >= hi) break;
        if (SlipForce(pile, mid) < force)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2.0;
}

// The two branches meet at the first slip force: there the elastic one gives q, and
// SlipHeadDisplacement at depth zero gives q as well.
double VirginHeadDisplacement(const SlipPile& pile, double force) {
    if (force <= FirstSlipForce(pile)) {
        return force / ElasticHeadStiffness(pile.ea, {{pile.length, pile.k}}, pile.kTip);
    }
    return SlipHeadDisplacement(pile, SlipDepth(pile, force));
}

namespace {

// The elastic stretches below zp, and the quake of the layer at zp.
std::vector<ElasticStretch> StretchesBelow(const LayeredSlipPile& pile, double zp, double& quake) {
    std::vector<ElasticStretch> below;
    double top = 0.0;
    // Starting value for zp at the bottom of the pile, where no layer reaches deeper and the loop
    // sets nothing. The pile must have at least one layer.
    quake = pile.layers.back().t / pile.layers.back().k;
    bool found = false;
    for (const SlipLayer& l : pile.layers) {
        const double bottom = top + l.length;
        // The comparison is strict, so at a boundary the quake is that of the lower layer.
        if (bottom > zp) {
            if (!found) quake = l.t / l.k;
            found = true;
            // The layer that contains zp is cut to its part below: with layers of 4 m and 6 m and
            // zp = 5, the first is skipped and the second enters with 5 m.
            below.push_back({bottom - std::max(top, zp), l.k});
        }
        top = bottom;
    }
    return below;
}

double LayeredLength(const LayeredSlipPile& pile) {
    double l = 0.0;
    for (const SlipLayer& s : pile.layers) l += s.length;
    return l;
}

}  // namespace

double LayeredSlipForce(const LayeredSlipPile& pile, double zp) {
    double quake = 0.0;
    const auto below = StretchesBelow(pile, zp, quake);
    double force = below.empty() ? pile.kTip * quake : ElasticHeadStiffness(pile.ea, below, pile.kTip) * quake;
    double top = 0.0;
    for (const SlipLayer& l : pile.layers) {
        // Each layer adds t over its overlap with 0..zp. Layers of 4 m and 6 m with zp = 5 count 4
        // m and 1 m; layers wholly below zp would give a negative length, which max turns into
        // zero.
        force += l.t * std::max(0.0, std::min(top + l.length, zp) - top);
        top += l.length;
    }
    return force;
}

double LayeredSlipHeadDisplacement(const LayeredSlipPile& pile, double zp) {
    // N(z) = N(zp) + ∫_z^zp t: u(0) = q + (N(zp)·zp + ∫_0^zp t(s)·s ds)/EA.
    double quake = 0.0;
    const auto below = StretchesBelow(pile, zp, quake);
    const double nzp = below.empty() ? pile.kTip * quake : ElasticHeadStiffness(pile.ea, below, pile.kTip) * quake;
    double moment = 0.0;
    double top = 0.0;
    for (const SlipLayer& l : pile.layers) {
        const double b = std::min(top + l.length, zp);
        // The integral of t·s over the slipped part of the layer. Layers of 4 m and 6 m with zp =
        // 5 give 8 times the first t and 4.5 times the second.
        if (b > top) moment += l.t * (b * b - top * top) / 2.0;
        top += l.length;
    }
    return quake + (nzp * zp + moment) / pile.ea;
}

// The bisection relies on LayeredSlipForce rising with zp.
double LayeredSlipDepth(const LayeredSlipPile& pile, double force) {
    if (force <= LayeredSlipForce(pile, 0.0)) return 0.0;
    double lo = 0.0;
    double hi = LayeredLength(pile);
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (mid <= lo || mid >= hi) break;
        if (LayeredSlipForce(pile, mid) < force)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2.0;
}

double LayeredVirginHeadDisplacement(const LayeredSlipPile& pile, double force) {
    if (force <= LayeredSlipForce(pile, 0.0)) {
        std::vector<ElasticStretch> all;
        for (const SlipLayer& l : pile.layers) all.push_back({l.length, l.k});
        return force / ElasticHeadStiffness(pile.ea, all, pile.kTip);
    }
    return LayeredSlipHeadDisplacement(pile, LayeredSlipDepth(pile, force));
}

// The forces form a loading history: set carries over from one force to the next, so their order
// matters. The shaft stiffness must be above zero, as sh is a divisor.
std::vector<PointStep> PointSpringHistory(const PointPile& pile, const std::vector<double>& forces) {
    // With the point force P pushing up at z = L and F down at the head:
    // u(0) = (F·ch − P)/(Z·sh), u(L) = (F − P·ch)/(Z·sh), Z = EA·λ, ch, sh of λL.
    const double lambda = std::sqrt(pile.k / pile.ea);
    const double z0 = pile.ea * lambda;
    const double ch = std::cosh(lambda * pile.length);
    const double sh = std::sinh(lambda * pile.length);
    double set = 0.0;
    std::vector<PointStep> out;
    for (double f : forces) {
        // Elastic first: P = kTip·(u(L) − set).
        double p = pile.kTip * (f / (z0 * sh) - set) / (1.0 + pile.kTip * ch / (z0 * sh));
        // State 1 means the point force is held at its resistance, -1 that the point would have to
        // pull and carries nothing, 0 that the elastic value stands. Both displacements are then
        // computed from the capped force.
        int state = 0;
        if (p > pile.resistance) {
            p = pile.resistance;
            state = 1;
        } else if (p < 0.0) {
            p = 0.0;
            state = -1;
        }
        PointStep s{(f * ch - p) / (z0 * sh), (f - p * ch) / (z0 * sh), p, 0.0, state};
        const double d = s.tip - set;
        // With quake 5 and set 0, a tip at 8 moves set to 3. A later tip at 6 leaves it there, and
        // a tip at 2 pulls it back to 2. The new value first acts on the next force.
        if (d > pile.quake) set = s.tip - pile.quake;
        if (d < 0.0) set = s.tip;
        s.set = set;
        out.push_back(s);
    }
    return out;
}

std::vector<double> GradedProfile(const GradedPile& pile, double force, int intervals, std::vector<double>* axial) {
    // y = (u, N): du/dz = −N/EA, dN/dz = −k(z)·u, from u(L) = 1, N(L) = kTip
    // upward, then scaled to the top force.
    using Real = long double;
    const Real ea = static_cast<Real>(pile.ea);
    // Negative, since the integration runs from the tip up to the head.
    const Real h = -static_cast<Real>(pile.length) / intervals;
    auto k = [&](Real z) { return static_cast<Real>(pile.k0) + static_cast<Real>(pile.k1) * z; };
    std::vector<Real> u(static_cast<std::size_t>(intervals) + 1);
    std::vector<Real> n(u.size());
    u[static_cast<std::size_t>(intervals)] = 1.0L;
    n[static_cast<std::size_t>(intervals)] = static_cast<Real>(pile.kTip);
    for (int i = intervals; i > 0; --i) {
        // Depth comes from the index, not from repeated addition, so rounding errors do not pile
        // up.
        const Real z = static_cast<Real>(pile.length) * i / intervals;
        const Real u0 = u[static_cast<std::size_t>(i)];
        const Real n0 = n[static_cast<std::size_t>(i)];
        const Real ku1 = -n0 / ea, kn1 = -k(z) * u0;
        const Real ku2 = -(n0 + h / 2 * kn1) / ea, kn2 = -k(z + h / 2) * (u0 + h / 2 * ku1);
        const Real ku3 = -(n0 + h / 2 * kn2) / ea, kn3 = -k(z + h / 2) * (u0 + h / 2 * ku2);
        const Real ku4 = -(n0 + h * kn3) / ea, kn4 = -k(z + h) * (u0 + h * ku3);
        u[static_cast<std::size_t>(i) - 1] = u0 + h / 6 * (ku1 + 2 * ku2 + 2 * ku3 + ku4);
        n[static_cast<std::size_t>(i) - 1] = n0 + h / 6 * (kn1 + 2 * kn2 + 2 * kn3 + kn4);
    }
    // The equations are linear in u and N, so the profile found for an assumed unit tip
    // displacement can be multiplied to match the wanted head force.
    const Real scale = static_cast<Real>(force) / n[0];
    std::vector<double> out;
    if (axial) axial->clear();
    for (std::size_t i = 0; i < u.size(); ++i) {
        out.push_back(static_cast<double>(u[i] * scale));
        if (axial) axial->push_back(static_cast<double>(n[i] * scale));
    }
    return out;
}

// Integrates from a given tip displacement to the head and returns the force and displacement
// found there. The shaft law has a limit, so the result cannot be scaled to a chosen head force as
// in GradedProfile.
HeadResponse LoadTransferHead(const LoadTransferPile& pile, double tipDisplacement, int intervals) {
    using Real = long double;
    Real length = 0.0L;
    for (const ShaftLayer& l : pile.layers) length += static_cast<Real>(l.h);
    // The shaft force per metre at depth z, by the law of the layer in which
    // `inside` lies (the middle of the step, so that a step never mixes layers).
    Real inside = 0.0L;
    auto shaft = [&](Real z, Real u) {
        Real top = 0.0L, sigma = 0.0L;
        for (std::size_t i = 0; i < pile.layers.size(); ++i) {
            const ShaftLayer& l = pile.layers[i];
            const Real lh = static_cast<Real>(l.h), lw = static_cast<Real>(l.w);
            if (inside <= top + lh || i + 1 == pile.layers.size()) {
                // The limit grows with depth: sigma sums w·h of the layers above. With w = 18 over
                // 4 m and then w = 20, the bracket at z = 5 is 72 + 20 = 92.
                const Real t = static_cast<Real>(pile.circumference) *
                               (static_cast<Real>(l.c) + static_cast<Real>(l.f) * (sigma + lw * (z - top)));
                const Real s = t / static_cast<Real>(l.q) * u;
                // Shaft force is proportional to u until the displacement reaches q, then stays at
                // the limit t in either direction.
                return s > t ? t : s < -t ? -t : s;
            }
            top += lh;
            sigma += lw * lh;
        }
        return Real(0);
    };
    const Real ea = static_cast<Real>(pile.ea);
    // The lower bound keeps the division below finite when the quake is zero.
    const Real quake = static_cast<Real>(std::max(pile.pointQuake, 0.001));
    const Real resistance = static_cast<Real>(pile.pointResistance);
    const Real uL = static_cast<Real>(tipDisplacement);
    // The point only pushes: resistance 500 and quake 0.01 give 200 at a displacement of 0.004,
    // 500 at 0.02, and nothing at zero or below.
    Real n = uL <= 0.0L ? 0.0L : std::min(resistance / quake * uL, resistance);
    Real u = uL;
    const Real h = -length / intervals;
    for (int i = intervals; i > 0; --i) {
        const Real z = length * i / intervals;
        // Must be set before the four slopes are taken. For a step from 5 m up to a boundary at 4
        // m it is 4.5, so even the slope at 4 m uses the lower layer.
        inside = z + h / 2;
        const Real ku1 = -n / ea, kn1 = -shaft(z, u);
        const Real ku2 = -(n + h / 2 * kn1) / ea, kn2 = -shaft(z + h / 2, u + h / 2 * ku1);
        const Real ku3 = -(n + h / 2 * kn2) / ea, kn3 = -shaft(z + h / 2, u + h / 2 * ku2);
        const Real ku4 = -(n + h * kn3) / ea, kn4 = -shaft(z + h, u + h * ku3);
        u += h / 6 * (ku1 + 2 * ku2 + 2 * ku3 + ku4);
        n += h / 6 * (kn1 + 2 * kn2 + 2 * kn3 + kn4);
    }
    return {static_cast<double>(n), static_cast<double>(u)};
}

// Close to exp(-lambdaH) for small values: 0.1 gives 1.9 / 2.1 = 0.90476 against 0.90484. Above 2
// the ratio turns negative.
double DiscreteNodeRatio(double lambdaH) { return (2.0 - lambdaH) / (2.0 + lambdaH); }

}  // namespace kst::verify
