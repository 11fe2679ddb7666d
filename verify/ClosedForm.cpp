// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "ClosedForm.h"

#include <cmath>

namespace kst::verify {
namespace {

// Stiffness at the top of an elastic stretch that stands on a stiffness kBelow:
// u = A·cosh(λx) + B·sinh(λx) with λ² = k/EA, N(l) = kBelow·u(l).
double StretchTopStiffness(double ea, const ElasticStretch& s, double kBelow) {
    if (s.k <= 0.0) {
        // A bare bar: flexibilities in series.
        if (kBelow <= 0.0) return 0.0;
        return 1.0 / (1.0 / kBelow + s.length / ea);
    }
    const double lambda = std::sqrt(s.k / ea);
    const double z0 = ea * lambda;
    const double th = std::tanh(lambda * s.length);
    const double omega = kBelow / z0;
    return z0 * (th + omega) / (1.0 + omega * th);
}

}  // namespace

double ElasticHeadStiffness(double ea, const std::vector<ElasticStretch>& stretches, double kTip) {
    double k = kTip;
    for (auto it = stretches.rbegin(); it != stretches.rend(); ++it) k = StretchTopStiffness(ea, *it, k);
    return k;
}

double ElasticDisplacement(double ea, const std::vector<ElasticStretch>& stretches, double kTip, double force,
                           double z) {
    // Carry (u, N) down from the top, stretch by stretch:
    // u(x) = u0·cosh(λx) − N0/(EAλ)·sinh(λx), N(x) = N0·cosh(λx) − EAλ·u0·sinh(λx).
    double u = force / ElasticHeadStiffness(ea, stretches, kTip);
    double n = force;
    double top = 0.0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const ElasticStretch& s = stretches[i];
        const bool last = i + 1 == stretches.size();
        const double x = (last || z < top + s.length) ? z - top : s.length;
        double uz = 0.0;
        double nz = 0.0;
        if (s.k <= 0.0) {
            uz = u - n * x / ea;
            nz = n;
        } else {
            const double lambda = std::sqrt(s.k / ea);
            const double z0 = ea * lambda;
            uz = u * std::cosh(lambda * x) - n / z0 * std::sinh(lambda * x);
            nz = n * std::cosh(lambda * x) - z0 * u * std::sinh(lambda * x);
        }
        if (last || z < top + s.length) return uz;
        u = uz;
        n = nz;
        top += s.length;
    }
    return u;
}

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

double SlipDepth(const SlipPile& pile, double force) {
    if (force <= FirstSlipForce(pile)) return 0.0;
    // SlipForce rises with zp: bisect to the last bit.
    double lo = 0.0;
    double hi = pile.length;
    for (int i = 0; i < 200 && hi - lo > 0.0; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (mid <= lo || mid >= hi) break;
        if (SlipForce(pile, mid) < force)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2.0;
}

double VirginHeadDisplacement(const SlipPile& pile, double force) {
    if (force <= FirstSlipForce(pile)) {
        return force / ElasticHeadStiffness(pile.ea, {{pile.length, pile.k}}, pile.kTip);
    }
    return SlipHeadDisplacement(pile, SlipDepth(pile, force));
}

}  // namespace kst::verify
