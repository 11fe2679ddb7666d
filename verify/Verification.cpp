// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "Verification.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "ClosedForm.h"
#include "analysis/RunAnalysis.h"
#include "model/Problem.h"

namespace kst::verify {
namespace {

// ---------------------------------------------------------------- the runs

struct Layer {
    double h, c, w, f, q;
};

struct PileInput {
    double ea;
    double circumference;
    double pointResistance;
    double pointQuake;
    std::vector<Layer> layers;
    std::vector<double> forces;  // steps 1..
};

// What an analysis gave, step by step (index 0 is step 1).
struct Run {
    AnalysisOutcome outcome = AnalysisOutcome::Abandoned;
    std::vector<std::string> messages;
    std::vector<double> depth;                  // node depths, m
    std::vector<std::vector<double>> profiles;  // node displacements of each step, m
    std::vector<double> head;                   // stepDisplacement of each step, m
    std::vector<double> residual;               // relative out-of-balance of each step
    std::vector<int> passes;
    std::vector<int> slipping;  // shaft springs slipping downward at the end of each step
    std::vector<int> slippingUp;
    std::vector<int> pointStates;
    double shaftCapacity = 0.0;  // sum of the elements' downward capacities, kN
    bool clean = false;          // every step made, without a message
};

// Collects the profile of every step and weighs the forces on the pile as the
// last pass of the step left them: the top force against every shaft spring
// and the point, each by its force law in its state.
class CollectingObserver final : public AnalysisObserver {
public:
    CollectingObserver(const Problem& problem, const AnalysisWork& work, Run& run)
        : problem_(problem), work_(work), run_(run) {}
    void ShowAnalysisMessage(const char* text) override { run_.messages.emplace_back(text); }
    void StepSolved(int step) override {
        const int n = problem_.elementCount;
        const double* u = work_.nodeDisplacement;
        run_.profiles.emplace_back(u, u + n + 1);
        run_.head.push_back(problem_.stepDisplacement[step]);
        run_.passes.push_back(work_.iterationCount);
        run_.slipping.push_back(static_cast<int>(std::count(work_.springState, work_.springState + n, 1)));
        run_.slippingUp.push_back(static_cast<int>(std::count(work_.springState, work_.springState + n, -1)));
        run_.pointStates.push_back(work_.pointState);
        double sum = 0.0;
        double magnitude = 0.0;
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            if (work_.springState[j] == 0)
                s = work_.springStiffness[j] * ((u[j] + u[j + 1]) / 2.0 - work_.springSet[j]);
            else if (work_.springState[j] > 0)
                s = work_.springCapacityDown[j];
            else
                s = -work_.springCapacityUp[j];
            sum += s;
            magnitude += std::fabs(s);
        }
        double point = 0.0;
        if (work_.pointState == 0)
            point = problem_.pointResistance / problem_.pointQuake * (u[n] - work_.pointSet);
        else if (work_.pointState > 0)
            point = problem_.pointResistance;
        sum += point;
        magnitude += std::fabs(point);
        const double force = problem_.stepForce[step];
        const double scale = std::max(std::fabs(force), magnitude);
        const double out = std::fabs(force - sum);
        run_.residual.push_back(out == 0.0 ? 0.0 : out / scale);
    }
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}

private:
    const Problem& problem_;
    const AnalysisWork& work_;
    Run& run_;
};

std::unique_ptr<Problem> MakeProblem(const PileInput& in, int elements) {
    auto p = std::make_unique<Problem>();
    InitNewProblem(*p);
    SetText(p->problemName, "Verification");
    p->elementCount = elements;
    p->axialStiffness = in.ea;
    p->circumference = in.circumference;
    p->pointResistance = in.pointResistance;
    p->pointQuake = in.pointQuake;
    p->layerCount = static_cast<int>(in.layers.size());
    for (std::size_t i = 0; i < in.layers.size(); ++i) {
        p->layerThickness[i] = in.layers[i].h;
        p->layerShearStrength[i] = in.layers[i].c;
        p->layerUnitWeight[i] = in.layers[i].w;
        p->layerStressRatio[i] = in.layers[i].f;
        p->layerQuake[i] = in.layers[i].q;
    }
    p->stepCount = static_cast<int>(in.forces.size());
    for (double& f : p->stepForce) f = 0.0;
    for (std::size_t i = 0; i < in.forces.size(); ++i) p->stepForce[i + 1] = in.forces[i];
    return p;
}

// Analyses the pile with `elements` elements; `work` may carry what an earlier
// analysis left, as the program's one work record does.
Run Analyse(const PileInput& in, int elements, AnalysisWork& work) {
    auto problem = MakeProblem(in, elements);
    Run run;
    CollectingObserver observer(*problem, work, run);
    run.outcome = RunAnalysis(*problem, work, observer);
    run.depth.assign(work.nodeDepth, work.nodeDepth + elements + 1);
    for (int j = 0; j < elements; ++j) run.shaftCapacity += work.springCapacityDown[j];
    run.clean = run.outcome == AnalysisOutcome::Completed && run.messages.empty();
    // Steps an abandoned analysis did not make read as not-a-number, so they fail every comparison.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    while (static_cast<int>(run.head.size()) < problem->stepCount) {
        run.profiles.emplace_back(elements + 1, nan);
        run.head.push_back(nan);
        run.residual.push_back(nan);
        run.passes.push_back(0);
        run.slipping.push_back(0);
        run.slippingUp.push_back(0);
        run.pointStates.push_back(0);
    }
    return run;
}

Run Analyse(const PileInput& in, int elements) {
    auto work = std::make_unique<AnalysisWork>();
    std::memset(work.get(), 0, sizeof(AnalysisWork));
    return Analyse(in, elements, *work);
}

// ---------------------------------------------------------------- text

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The larger of two errors; not-a-number wins, so that it reaches the check.
double Worst(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return std::max(a, b);
}

// Whether error e should replace the worst so far: larger, or not a number.
bool Replaces(double e, double worst) { return !std::isnan(worst) && (std::isnan(e) || e > worst); }

double RelativeError(double value, double exact) { return std::fabs(value - exact) / std::fabs(exact); }

// Observed order of convergence between two element counts.
double ObservedOrder(double errorCoarse, double errorFine, int coarse, int fine) {
    return std::log(errorCoarse / errorFine) / std::log(static_cast<double>(fine) / coarse);
}

std::string Sci(double v) { return Format("%.2e", v); }

// One summary row per checked quantity.
struct Check {
    std::string caseName;
    std::string quantity;
    double tolerance;
    double error;       // largest at 1000 elements (or the quantity's own measure)
    std::string order;  // observed order, or "–"
    bool passed;
};

class Manual {
public:
    std::string text;
    std::vector<Check> checks;
    std::vector<Figure> figures;

    void Line(const std::string& s = "") { text += s + "\n"; }
    // Records a quantity with its tolerance; it fails when above it (or not a number).
    void Verify(const std::string& caseName, const std::string& quantity, double error, double tolerance,
                const std::string& order = "–") {
        checks.push_back({caseName, quantity, tolerance, error, order, error <= tolerance});
    }
    void Require(const std::string& caseName, const std::string& quantity, bool ok, const std::string& what) {
        checks.push_back({caseName, quantity + ": " + what, 0.0, ok ? 0.0 : 1.0, "–", ok});
    }
    // Requires that the analyses of `quantity` all completed without a message.
    void RequireClean(const std::string& caseName, const std::string& quantity, bool clean) {
        Require(caseName, quantity, clean, clean ? "completed without a message" : "abandoned or warned");
    }
};

const int kCounts[] = {10, 20, 50, 100, 200, 500, 1000};

// ---------------------------------------------------------------- the piles

// A uniform pile whose shaft stiffness is constant with depth: w = 0 and f = 0,
// so the strength is c all the way down.
PileInput UniformPile() {
    PileInput in;
    in.ea = 2.0e6;
    in.circumference = 3.0;
    in.pointResistance = 300.0;
    in.pointQuake = 0.02;
    in.layers = {{20.0, 20.0, 0.0, 0.0, 0.01}};
    return in;
}

// The continuous counterpart of a layer without weight or friction: shaft
// stiffness c·C/q per metre, strength c·C per metre.
double ShaftStiffness(const PileInput& in, const Layer& l) { return l.c * in.circumference / l.q; }
double PointStiffness(const PileInput& in) { return in.pointResistance / in.pointQuake; }

std::vector<ElasticStretch> Stretches(const PileInput& in) {
    std::vector<ElasticStretch> s;
    for (const Layer& l : in.layers) s.push_back({l.h, ShaftStiffness(in, l)});
    return s;
}

SlipPile SlipOf(const PileInput& in) {
    const Layer& l = in.layers[0];
    return {in.ea, l.h, ShaftStiffness(in, l), l.c * in.circumference, PointStiffness(in)};
}

// A layered pile whose strength grows with the effective vertical stress, on a
// point that resists compression.
PileInput LayeredPile() {
    PileInput in;
    in.ea = 2.0e6;
    in.circumference = 3.0;
    in.pointResistance = 200.0;
    in.pointQuake = 0.02;
    in.layers = {{4.0, 5.0, 8.0, 0.3, 0.01}, {6.0, 15.0, 10.0, 0.2, 0.015}};
    return in;
}

// Shaft resistance of the layered pile, integrated layer by layer:
// C·∫(c + f·σ'(z)) dz with σ' growing by w per metre.
double ShaftResistance(const PileInput& in) {
    double sigmaTop = 0.0;
    double total = 0.0;
    for (const Layer& l : in.layers) {
        total += l.c * l.h + l.f * (sigmaTop * l.h + l.w * l.h * l.h / 2.0);
        sigmaTop += l.w * l.h;
    }
    return in.circumference * total;
}

std::string LayerTable(const PileInput& in) {
    std::string s = "| layer | h (m) | c (kN/m²) | w (kN/m³) | f | q (m) |\n|---|---|---|---|---|---|\n";
    for (std::size_t i = 0; i < in.layers.size(); ++i) {
        const Layer& l = in.layers[i];
        s += Format("| %zu | %g | %g | %g | %g | %g |\n", i + 1, l.h, l.c, l.w, l.f, l.q);
    }
    return s;
}

std::string PileLine(const PileInput& in) {
    return Format("EA = %.0f kN, circumference C = %g m, point resistance %g kN, point quake %g m.", in.ea,
                  in.circumference, in.pointResistance, in.pointQuake);
}

// Error of the discrete head displacement and the largest nodal error of the
// profile (relative to the head displacement), against an elastic closed form.
struct ElasticErrors {
    int elements;
    double head;   // m
    double exact;  // m
    double headError;
    double profileError;
    bool clean;
};

ElasticErrors ElasticCase(const PileInput& in, int elements, double force, Run* keep) {
    Run run = Analyse(in, elements);
    const auto stretches = Stretches(in);
    const double kTip = PointStiffness(in);
    const double exact = force / ElasticHeadStiffness(in.ea, stretches, kTip);
    double profile = 0.0;
    for (int i = 0; i <= elements; ++i) {
        const double u = ElasticDisplacement(in.ea, stretches, kTip, force, run.depth[i]);
        profile = Worst(profile, std::fabs(run.profiles.back()[i] - u) / exact);
    }
    ElasticErrors e{elements, run.head.back(), exact, RelativeError(run.head.back(), exact), profile, run.clean};
    if (keep) *keep = std::move(run);
    return e;
}

void ElasticTable(Manual& m, const std::vector<ElasticErrors>& rows) {
    m.Line(
        "| elements | u(0) KST99 (mm) | u(0) closed form (mm) | relative error u(0) | order | "
        "largest profile error / u(0) | order |");
    m.Line("|---|---|---|---|---|---|---|");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ElasticErrors& r = rows[i];
        std::string o1 = "–";
        std::string o2 = "–";
        if (i > 0) {
            o1 = Format("%.2f", ObservedOrder(rows[i - 1].headError, r.headError, rows[i - 1].elements, r.elements));
            o2 = Format("%.2f",
                        ObservedOrder(rows[i - 1].profileError, r.profileError, rows[i - 1].elements, r.elements));
        }
        m.Line(Format("| %d | %.7f | %.7f | %s | %s | %s | %s |", r.elements, r.head * 1e3, r.exact * 1e3,
                      Sci(r.headError).c_str(), o1.c_str(), Sci(r.profileError).c_str(), o2.c_str()));
    }
    m.Line();
}

const ElasticErrors& At(const std::vector<ElasticErrors>& rows, int elements) {
    return *std::find_if(rows.begin(), rows.end(), [&](const ElasticErrors& r) { return r.elements == elements; });
}

// Order of convergence from 10, 100 and 1000 elements: the mean of the two decades.
double DecadeOrder(double e10, double e100, double e1000) {
    return (std::log10(e10 / e100) + std::log10(e100 / e1000)) / 2.0;
}

Series ProfileSeries(const std::string& name, const Run& run, Series::Style style, int colour) {
    Series s{name, {}, style, colour};
    for (std::size_t i = 0; i < run.depth.size(); ++i)
        s.points.emplace_back(run.profiles.back()[i] * 1e3, run.depth[i]);
    return s;
}

Series ClosedProfile(const PileInput& in, double force) {
    Series s{"closed form", {}, Series::Style::Line, 0};
    double length = 0.0;
    for (const Layer& l : in.layers) length += l.h;
    for (int i = 0; i <= 400; ++i) {
        const double z = length * i / 400.0;
        s.points.emplace_back(ElasticDisplacement(in.ea, Stretches(in), PointStiffness(in), force, z) * 1e3, z);
    }
    return s;
}

// A figure of the top force against the top displacement.
Figure LoadDisplacementFigure(const std::string& file, const std::string& title) {
    return {file, title, "top displacement u(0) (mm)", "top force F (kN)", false, false, {}};
}

// The capacities in compression (Qs + Qp) and tension (-Qs), across a
// load-displacement figure from uMin to uMax (mm).
void AddCapacityLines(Figure& fig, double uMin, double uMax, double qc, double qs) {
    fig.series.push_back({"capacity Qs + Qp (closed form)", {{uMin, qc}, {uMax, qc}}, Series::Style::Dashed, 0});
    fig.series.push_back({"capacity -Qs (closed form)", {{uMin, -qs}, {uMax, -qs}}, Series::Style::Dashed, 3});
}

// ---------------------------------------------------------------- the cases

struct Convergence {
    std::vector<std::pair<double, double>> case1, case2, case3;
};

// The elastic pile at every element count: the rows of its table, the errors
// of u(0) for the convergence figure, and in `coarse` the run of 10 elements.
std::vector<ElasticErrors> ElasticRuns(const PileInput& in, double force,
                                       std::vector<std::pair<double, double>>& convergence, Run& coarse) {
    std::vector<ElasticErrors> rows;
    for (int n : kCounts) {
        rows.push_back(ElasticCase(in, n, force, n == 10 ? &coarse : nullptr));
        convergence.emplace_back(n, rows.back().headError);
    }
    return rows;
}

// The displacement profile of an elastic case: the closed form and the run of 10 elements.
Figure ElasticProfileFigure(const std::string& file, const std::string& title, const PileInput& in, double force,
                            const Run& coarse) {
    Figure fig{file, title, "displacement u (mm)", "depth z (m)", true, false, {}};
    fig.series.push_back(ClosedProfile(in, force));
    fig.series.push_back(ProfileSeries("KST99, 10 elements", coarse, Series::Style::Squares, 1));
    return fig;
}

// The table, observed order, stated tolerances and checks that the two
// elastic cases share: u(0) within 1e-7 and the profile within
// `profileTolerance` (written as `profileText`) at 1000 elements, the order of
// u(0) within 0.1 of 2.
void ElasticResults(Manual& m, const std::string& name, const std::vector<ElasticErrors>& rows, double profileTolerance,
                    const char* profileText, const std::string& figure) {
    ElasticTable(m, rows);
    const double order = DecadeOrder(At(rows, 10).headError, At(rows, 100).headError, At(rows, 1000).headError);
    const double orderProfile =
        DecadeOrder(At(rows, 10).profileError, At(rows, 100).profileError, At(rows, 1000).profileError);
    m.Line(Format("Observed order from 10, 100 and 1000 elements: %.3f for u(0), %.3f for the profile.", order,
                  orderProfile));
    m.Line();
    m.Line("**Tolerance.** At 1000 elements the relative error of u(0) is at most 1e-7 and the profile error at");
    m.Line(Format("most %s; the observed order of u(0) from 10, 100 and 1000 elements lies between 1.9 and 2.1.",
                  profileText));
    m.Line();
    m.Line(figure);
    m.Line();
    m.Verify(name, "u(0), 1000 elements", At(rows, 1000).headError, 1e-7, Format("%.3f", order));
    m.Verify(name, "profile, 1000 elements", At(rows, 1000).profileError, profileTolerance,
             Format("%.3f", orderProfile));
    m.Verify(name, "order of u(0): distance from 2", std::fabs(order - 2.0), 0.1);
    const bool clean = std::all_of(rows.begin(), rows.end(), [](const ElasticErrors& r) { return r.clean; });
    m.RequireClean(name, "every analysis", clean);
}

void CaseElasticUniform(Manual& m, Convergence& conv) {
    const std::string name = "1 Elastic pile, uniform soil";
    PileInput in = UniformPile();
    const double force = 400.0;
    in.forces = {force};
    const double k = ShaftStiffness(in, in.layers[0]);
    const double lambda = std::sqrt(k / in.ea);
    const double kTip = PointStiffness(in);
    const double kHead = ElasticHeadStiffness(in.ea, Stretches(in), kTip);
    const SlipPile slip = SlipOf(in);

    m.Line("## Case 1: elastic pile in uniform soil on a point spring");
    m.Line();
    m.Line(
        "**Problem.** A single layer with no effective weight and no stress ratio (w = 0, f = 0), so that the shaft");
    m.Line("strength c and with it the shaft stiffness are the same at every depth. One loading step, well below");
    m.Line("the first slip of the shaft; the point spring stays elastic.");
    m.Line();
    m.Line("```");
    m.Line("        F = 400 kN");
    m.Line("          |");
    m.Line("          v");
    m.Line("  z = 0  +-+   ground");
    m.Line("         | |  -/\\/\\-  shaft springs  k = c·C/q per metre");
    m.Line("         | |  -/\\/\\-");
    m.Line("         | |  EA");
    m.Line("  z = L  +-+");
    m.Line("          /\\/\\  point spring  kp = Qp/qp");
    m.Line("```");
    m.Line();
    m.Line(PileLine(in));
    m.Line();
    m.Line(LayerTable(in));
    m.Line("**Closed form.** Equilibrium of a slice dz of the pile: the normal force N = −EA·u′ (compression");
    m.Line("positive) loses k·u·dz to the shaft, so");
    m.Line();
    m.Line("    EA·u″ = k·u,   k = c·C/q,   λ = √(k/EA),");
    m.Line("    u(z) = A·cosh(λz) + B·sinh(λz),");
    m.Line();
    m.Line("with N(0) = F at the head and N(L) = kp·u(L) at the point. Eliminating A and B gives the head");
    m.Line("stiffness and the profile");
    m.Line();
    m.Line("    K = F/u(0) = EA·λ·(tanh λL + Ω)/(1 + Ω·tanh λL),   Ω = kp/(EA·λ),");
    m.Line("    u(z) = u(0)·cosh(λz) − F/(EA·λ)·sinh(λz).");
    m.Line();
    m.Line(Format("Here k = %g kN/m², λ = %.6f 1/m, λL = %.4f, kp = %g kN/m, Ω = %.5f, K = %.3f kN/m, so", k, lambda,
                  lambda * in.layers[0].h, kTip, kTip / (in.ea * lambda), kHead));
    m.Line(Format("u(0) = %.7f mm under %g kN. The shaft first slips at the head under F = K·q = %.2f kN, more",
                  force / kHead * 1e3, force, FirstSlipForce(slip)));
    m.Line("than twice the load.");
    m.Line();
    m.Line("**The discrete model.** The elements are of equal length Δ = L/n; each element's shaft spring,");
    m.Line("of stiffness k·Δ, acts on the mean displacement of its two nodes and gives half its force to each.");
    m.Line("The point spring sits at the last node and the top force at the first, as in the continuum. This is");
    m.Line("a linear finite element with the shaft term integrated at the element midpoint, so the nodal");
    m.Line("displacements approach the closed form as Δ², that is as 1/n².");
    m.Line();
    Run coarse;
    const std::vector<ElasticErrors> rows = ElasticRuns(in, force, conv.case1, coarse);
    m.Line("**Results.** One step of 400 kN; the profile error is the largest difference over all nodes,");
    m.Line("divided by the closed-form head displacement. The order is log(e₁/e₂)/log(n₂/n₁) between rows.");
    m.Line();
    ElasticResults(m, name, rows, 2e-7, "2e-7", "![Case 1: displacement profile](verification/case1-profile.png)");

    m.figures.push_back(
        ElasticProfileFigure("case1-profile.png", "Case 1: elastic pile, uniform soil, F = 400 kN", in, force, coarse));
}

void CaseElasticLayers(Manual& m, Convergence& conv) {
    const std::string name = "2 Elastic pile, two layers";
    PileInput in = UniformPile();
    in.layers = {{8.0, 10.0, 0.0, 0.0, 0.01}, {12.0, 40.0, 0.0, 0.0, 0.01}};
    const double force = 400.0;
    in.forces = {force};
    const double k1 = ShaftStiffness(in, in.layers[0]);
    const double k2 = ShaftStiffness(in, in.layers[1]);
    const double kTip = PointStiffness(in);
    const double kLower = ElasticHeadStiffness(in.ea, {{in.layers[1].h, k2}}, kTip);
    const double kHead = ElasticHeadStiffness(in.ea, Stretches(in), kTip);

    m.Line("## Case 2: elastic pile in two layers of different stiffness");
    m.Line();
    m.Line("**Problem.** The pile of case 1 in a soft upper layer over a stiff lower one, both without weight");
    m.Line("and stress ratio, so that each layer's shaft stiffness is constant. The layer boundary at 8 m falls");
    m.Line("on a node for every element count used (Δ divides 8 m).");
    m.Line();
    m.Line(PileLine(in));
    m.Line();
    m.Line(LayerTable(in));
    m.Line("**Closed form.** In each layer i the solution of EA·u″ = kᵢ·u is uᵢ = Aᵢ·cosh(λᵢz) + Bᵢ·sinh(λᵢz),");
    m.Line("λᵢ = √(kᵢ/EA). The four constants follow from N(0) = F, N(L) = kp·u(L) and, at the boundary z = h₁,");
    m.Line("continuity of displacement and of normal force: u₁(h₁) = u₂(h₁), u₁′(h₁) = u₂′(h₁). Solved from the");
    m.Line("point upward, the lower layer acts on the upper one as a spring of stiffness");
    m.Line();
    m.Line("    K₂ = EA·λ₂·(tanh λ₂h₂ + Ω₂)/(1 + Ω₂·tanh λ₂h₂),   Ω₂ = kp/(EA·λ₂),");
    m.Line("    K  = EA·λ₁·(tanh λ₁h₁ + Ω₁)/(1 + Ω₁·tanh λ₁h₁),   Ω₁ = K₂/(EA·λ₁),");
    m.Line();
    m.Line("and the profile is carried down layer by layer with u(z) = u(t)·cosh(λx) − N(t)/(EA·λ)·sinh(λx),");
    m.Line("N(z) = N(t)·cosh(λx) − EA·λ·u(t)·sinh(λx), x = z − t, from the top t of each layer.");
    m.Line();
    m.Line(Format("Here k₁ = %g kN/m², k₂ = %g kN/m², K₂ = %.3f kN/m, K = %.3f kN/m, u(0) = %.7f mm.", k1, k2, kLower,
                  kHead, force / kHead * 1e3));
    m.Line();
    m.Line("**The discrete model.** Each element takes the layer in which its midpoint lies; with the boundary on");
    m.Line("a node, every element lies wholly in one layer, and the error again falls as 1/n².");
    m.Line();
    Run coarse;
    const std::vector<ElasticErrors> rows = ElasticRuns(in, force, conv.case2, coarse);
    m.Line("**Results.** One step of 400 kN.");
    m.Line();
    ElasticResults(m, name, rows, 3e-7, "3e-7", "![Case 2: displacement profile](verification/case2-profile.png)");

    // The same pile with the boundary inside an element at every element count.
    const double inside = 8.333;
    PileInput off = in;
    off.layers[0].h = inside;
    off.layers[1].h = 20.0 - inside;
    const auto headOf = [&](double boundary) {
        return force / ElasticHeadStiffness(in.ea, {{boundary, k1}, {20.0 - boundary, k2}}, kTip);
    };
    const double exactOff = headOf(inside);
    const double sensitivity = (headOf(inside + 1e-4) - headOf(inside - 1e-4)) / 2e-4;  // m of u(0) per m
    m.Line("**A boundary inside an element.** Each element takes the layer in which its midpoint lies, so the");
    m.Line("model's boundary is the element edge nearest to the true one, up to half an element away. The model is");
    m.Line("then the closed form with the boundary moved, and, against the true boundary, its error falls as 1/n:");
    m.Line(Format("at most s·Δ/2, with s = |∂u(0)/∂h₁| = %.4f mm/m here. The same pile with the boundary at %.3f m,",
                  std::fabs(sensitivity) * 1e3, inside));
    m.Line("which lies inside an element for every count below:");
    m.Line();
    m.Line(
        "| elements | boundary in the model (m) | u(0) KST99 (mm) | rel. error to the true boundary | "
        "bound s·Δ/2 / u(0) | rel. error to the model's boundary |");
    m.Line("|---|---|---|---|---|---|");
    double offError1000 = 0.0;
    bool offClean = true;
    bool withinBound = true;
    for (int n : kCounts) {
        const Run run = Analyse(off, n);
        offClean = offClean && run.clean;
        const double delta = 20.0 / n;
        const double moved = delta * std::round(inside / delta);
        const double toTrue = RelativeError(run.head.back(), exactOff);
        const double bound = std::fabs(sensitivity) * delta / 2.0 / exactOff;
        const double toModel = RelativeError(run.head.back(), headOf(moved));
        withinBound = withinBound && toTrue <= bound + 2.0 * toModel;
        m.Line(Format("| %d | %.2f | %.7f | %s | %s | %s |", n, moved, run.head.back() * 1e3, Sci(toTrue).c_str(),
                      Sci(bound).c_str(), Sci(toModel).c_str()));
        if (n == 1000) offError1000 = toModel;
    }
    m.Line();
    m.Line("Against the model's boundary the error is that of the table above; against the true boundary it stays");
    m.Line("within the bound (plus the model's own error), a first-order error that an element length dividing the");
    m.Line("layer thicknesses avoids. Tolerance: at 1000 elements the error to the model's boundary is at most");
    m.Line("1e-7, and at every count the error to the true boundary is within the bound plus twice that error.");
    m.Line();
    m.Verify(name, "u(0), model's boundary inside an element, 1000 el.", offError1000, 1e-7);
    m.RequireClean(name, "every analysis, boundary inside an element", offClean);
    m.Require(name, "true boundary inside an element", withinBound,
              withinBound ? "within the bound" : "beyond the bound");

    Figure fig =
        ElasticProfileFigure("case2-profile.png", "Case 2: elastic pile, two layers, F = 400 kN", in, force, coarse);
    Series boundary{"layer boundary", {}, Series::Style::Dashed, 3};
    boundary.points = {{0.0, 8.0}, {force / kHead * 1e3, 8.0}};
    fig.series.push_back(boundary);
    m.figures.push_back(fig);
}

void CaseProgressiveSlip(Manual& m, Convergence& conv) {
    const std::string name = "3 Progressive slip";
    PileInput in = UniformPile();
    for (int i = 1; i <= 26; ++i) in.forces.push_back(50.0 * i);
    const SlipPile pile = SlipOf(in);
    const double q = in.layers[0].q;
    const double f1 = FirstSlipForce(pile);
    const double fEnd = SlipForce(pile, pile.length);

    m.Line("## Case 3: progressive slip from the head downward");
    m.Line();
    m.Line("**Problem.** The pile of case 1 loaded past first slip, in 26 steps of 50 kN up to 1300 kN. The shaft");
    m.Line("has the same strength t = c·C per metre at every depth. The point quake (0.02 m) is larger than the");
    m.Line("shaft quake (0.01 m), so the point stays elastic while the slipping zone grows.");
    m.Line();
    m.Line("```");
    m.Line("  z = 0   +-+  slipping: shaft carries t per metre, rigid-plastic");
    m.Line("          | |");
    m.Line("  z = zp  +-+  u(zp) = q");
    m.Line("          | |  elastic: EA·u″ = k·u");
    m.Line("  z = L   +-+  point spring kp");
    m.Line("```");
    m.Line();
    m.Line("**Closed form.** The shaft is elastic-perfectly plastic, k·u up to u = q = t/k and t beyond. The");
    m.Line("displacement falls with depth, so the slipping zone is 0 ≤ z ≤ zp with u(zp) = q. Below zp the pile is");
    m.Line("the elastic pile of case 1, of length L − zp, whose head stiffness is");
    m.Line();
    m.Line("    K(zp) = EA·λ·(tanh λ(L−zp) + Ω)/(1 + Ω·tanh λ(L−zp)),   so N(zp) = K(zp)·q.");
    m.Line();
    m.Line("Above zp the normal force falls linearly, N(z) = N(zp) + t·(zp − z). Hence, as functions of zp,");
    m.Line();
    m.Line("    F(zp)    = K(zp)·q + t·zp,");
    m.Line("    u(0)(zp) = q + (N(zp)·zp + t·zp²/2)/EA.");
    m.Line();
    m.Line(Format("Slip starts at the head under F(0) = %.3f kN; F(zp) rises with zp to F(L) = %.3f kN, when the", f1,
                  fEnd));
    m.Line("whole shaft slips. Below F(0) the pile is elastic, u(0) = F/K(0). For each load of the KST99 run the");
    m.Line("depth zp is found from F(zp) = F by bisection, and u(0) from the second equation.");
    m.Line();
    m.Line("**The discrete model.** A spring slips as a whole when its element's mean displacement passes q; the");
    m.Line("element across zp is thus either slipping or elastic over its whole length, an error of order Δ² in the");
    m.Line("shaft force. The spring states are judged with a tolerance of 1e-6 m on the quake, which bounds the");
    m.Line("force carried beyond the strength to k·Δ·1e-6 in the one element at the front. The error therefore");
    m.Line("still falls roughly as 1/n², less regularly than in case 1 because the front crosses the elements.");
    m.Line();

    struct Row {
        int n;
        double error;
        int worstStep;
        int passes;
    };
    std::vector<Row> rows;
    std::vector<double> exact;
    for (double f : in.forces) exact.push_back(VirginHeadDisplacement(pile, f));
    Run r10, r1000;
    bool clean = true;
    for (int n : kCounts) {
        Run run = Analyse(in, n);
        clean = clean && run.clean;
        Row row{n, 0.0, 0, 0};
        for (std::size_t s = 0; s < in.forces.size(); ++s) {
            const double e = RelativeError(run.head[s], exact[s]);
            if (Replaces(e, row.error)) {
                row.error = e;
                row.worstStep = static_cast<int>(s) + 1;
            }
            row.passes = std::max(row.passes, run.passes[s]);
        }
        rows.push_back(row);
        conv.case3.emplace_back(n, row.error);
        if (n == 10) r10 = run;
        if (n == 1000) r1000 = run;
    }

    m.Line("**Results, load by load** (selected steps; zp from the closed form):");
    m.Line();
    m.Line(
        "| step | F (kN) | zp (m) | slipping KST99 1000 el. (m) | u(0) closed form (mm) | KST99 10 el. (mm) | "
        "KST99 100 el. (mm) | KST99 1000 el. (mm) | rel. error 1000 el. |");
    m.Line("|---|---|---|---|---|---|---|---|---|");
    Run r100 = Analyse(in, 100);
    for (int s : {4, 12, 18, 19, 20, 22, 24, 26}) {
        const double f = in.forces[s - 1];
        m.Line(Format("| %d | %g | %.4f | %.2f | %.6f | %.6f | %.6f | %.6f | %s |", s, f, SlipDepth(pile, f),
                      r1000.slipping[s - 1] * pile.length / 1000.0, exact[s - 1] * 1e3, r10.head[s - 1] * 1e3,
                      r100.head[s - 1] * 1e3, r1000.head[s - 1] * 1e3,
                      Sci(RelativeError(r1000.head[s - 1], exact[s - 1])).c_str()));
    }
    m.Line();
    m.Line("The slipping length of KST99 is the number of springs slipping downward times the element length;");
    m.Line("they are the springs of the top elements, and the length follows zp to within an element.");
    m.Line();
    m.Line("![Case 3: depth of the slipping zone](verification/case3-slip-depth.png)");
    m.Line();
    m.Line("**Results, by element count:** the largest relative error of u(0) over all 26 steps.");
    m.Line();
    m.Line("| elements | largest relative error | at step | order | most passes in a step |");
    m.Line("|---|---|---|---|---|");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string o = "–";
        if (i > 0) o = Format("%.2f", ObservedOrder(rows[i - 1].error, rows[i].error, rows[i - 1].n, rows[i].n));
        m.Line(Format("| %d | %s | %d | %s | %d |", rows[i].n, Sci(rows[i].error).c_str(), rows[i].worstStep, o.c_str(),
                      rows[i].passes));
    }
    m.Line();
    const double order = DecadeOrder(rows[0].error, rows[3].error, rows[6].error);
    m.Line(Format("Observed order from 10, 100 and 1000 elements: %.3f.", order));
    m.Line();
    m.Line("**Tolerance.** At 1000 elements the largest relative error of u(0) over the steps is at most 1e-6, and");
    m.Line("the observed order from 10, 100 and 1000 elements is at least 1.5.");
    m.Line();
    m.Line("![Case 3: load-displacement curve](verification/case3-load-displacement.png)");
    m.Line();
    m.Verify(name, "u(0) over all steps, 1000 elements", rows[6].error, 1e-6, Format("%.3f", order));
    m.RequireClean(name, "every analysis", clean);
    m.Verify(name, "order of u(0): shortfall below 2", 2.0 - order <= 0.0 ? 0.0 : 2.0 - order, 0.5);

    Figure fig = LoadDisplacementFigure("case3-load-displacement.png", "Case 3: progressive slip, pile-top response");
    Series closed{"closed form", {}, Series::Style::Line, 0};
    closed.points.emplace_back(0.0, 0.0);
    closed.points.emplace_back(VirginHeadDisplacement(pile, f1) * 1e3, f1);
    for (int i = 1; i <= 200; ++i) {
        const double zp = pile.length * 0.95 * i / 200.0;
        if (SlipForce(pile, zp) > in.forces.back() + 20.0) break;
        closed.points.emplace_back(SlipHeadDisplacement(pile, zp) * 1e3, SlipForce(pile, zp));
    }
    fig.series.push_back(closed);
    Series s10{"KST99, 10 elements", {}, Series::Style::Squares, 1};
    Series s1000{"KST99, 1000 elements", {}, Series::Style::Circles, 2};
    for (std::size_t s = 0; s < in.forces.size(); ++s) {
        s10.points.emplace_back(r10.head[s] * 1e3, in.forces[s]);
        s1000.points.emplace_back(r1000.head[s] * 1e3, in.forces[s]);
    }
    fig.series.push_back(s10);
    fig.series.push_back(s1000);
    Series first{"first slip at the head", {}, Series::Style::Dashed, 3};
    first.points = {{0.0, f1}, {q * 1e3, f1}};
    fig.series.push_back(first);
    m.figures.push_back(fig);

    Figure depth{"case3-slip-depth.png",
                 "Case 3: depth of the slipping zone",
                 "top force F (kN)",
                 "slipping from the head to depth zp (m)",
                 true,
                 false,
                 {}};
    Series zp{"closed form", {}, Series::Style::Line, 0};
    for (int i = 0; i <= 300; ++i) {
        const double f = in.forces.back() * i / 300.0;
        zp.points.emplace_back(f, SlipDepth(pile, f));
    }
    depth.series.push_back(zp);
    Series d10{"KST99, 10 elements", {}, Series::Style::Squares, 1};
    Series d1000{"KST99, 1000 elements", {}, Series::Style::Circles, 2};
    for (std::size_t s = 0; s < in.forces.size(); ++s) {
        d10.points.emplace_back(in.forces[s], r10.slipping[s] * pile.length / 10.0);
        d1000.points.emplace_back(in.forces[s], r1000.slipping[s] * pile.length / 1000.0);
    }
    depth.series.push_back(d10);
    depth.series.push_back(d1000);
    m.figures.push_back(depth);
}

void CaseCapacity(Manual& m) {
    const std::string name = "4 Ultimate capacity";
    const PileInput base = LayeredPile();
    const double qs = ShaftResistance(base);
    const double qc = qs + base.pointResistance;

    m.Line("## Case 4: ultimate capacity in compression and in tension");
    m.Line();
    m.Line("**Problem.** A pile in two layers whose shaft strength grows with the effective vertical stress, on a");
    m.Line("point that resists compression only. One loading step each, at 0.999 and at 1.001 of the capacity,");
    m.Line("pushing down and pulling up.");
    m.Line();
    m.Line(PileLine(base));
    m.Line();
    m.Line(LayerTable(base));
    m.Line("**Closed form.** The effective vertical stress grows by w per metre of depth, σ′(z) = Σ w·(thickness");
    m.Line("above z), and the shaft strength is c + f·σ′. The shaft resistance is its integral over the shaft,");
    m.Line("layer by layer, with σ′ₜ the stress at the layer's top:");
    m.Line();
    m.Line("    Qs = C · Σ [ c·h + f·(σ′ₜ·h + w·h²/2) ].");
    m.Line();
    m.Line("In compression the point adds its resistance Qp; in tension the point separates and carries nothing:");
    m.Line();
    m.Line("    Q(compression) = Qs + Qp,   Q(tension) = Qs.");
    m.Line();
    m.Line(Format("Here Qs = 3 · [5·4 + 0.3·(0·4 + 8·16/2) + 15·6 + 0.2·(32·6 + 10·36/2)] = %.4f kN, so", qs));
    m.Line(Format("Q = %.4f kN in compression and %.4f kN in tension.", qc, qs));
    m.Line();
    m.Line("**The discrete model.** Each element's capacity is the strength at the element's mean stress times");
    m.Line("its shaft area C·Δ. The stress is linear within a layer and the layer boundary lies on a node, so the");
    m.Line("midpoint value integrates it exactly: the sum of the capacities equals Qs up to rounding at every");
    m.Line("element count. Beyond the capacity every spring slips, the point has reached its resistance or");
    m.Line("separated, nothing holds the pile and the program refuses the load with its message.");
    m.Line();
    m.Line("| elements | sum of capacities (kN) | rel. error to Qs | direction | load (kN) | outcome | u(0) (mm) |");
    m.Line("|---|---|---|---|---|---|---|");
    double worstCapacity = 0.0;
    bool allRight = true;
    std::string message;
    for (int n : {10, 100, 1000}) {
        for (int direction : {1, -1}) {
            const double q = direction > 0 ? qc : qs;
            for (double factor : {0.999, 1.001}) {
                PileInput in = base;
                in.forces = {direction * factor * q};
                const Run run = Analyse(in, n);
                const double capError = RelativeError(run.shaftCapacity, qs);
                worstCapacity = Worst(worstCapacity, capError);
                const bool carried = run.outcome == AnalysisOutcome::Completed && run.messages.empty();
                const bool refused = run.outcome == AnalysisOutcome::Abandoned && run.messages.size() == 1 &&
                                     run.messages[0] == kNoEquilibriumMessage;
                if (factor < 1.0 ? !carried : !refused) allRight = false;
                if (refused) message = run.messages[0];
                const std::string u = carried ? Format("%.4f", run.head.back() * 1e3) : "–";
                m.Line(Format("| %d | %.6f | %s | %s | %.4f | %s | %s |", n, run.shaftCapacity, Sci(capError).c_str(),
                              direction > 0 ? "compression" : "tension", in.forces[0],
                              carried   ? "carried"
                              : refused ? "refused"
                                        : "WRONG",
                              u.c_str()));
            }
        }
    }
    m.Line();
    m.Line("The refused loads end the analysis with the program's message:");
    m.Line();
    m.Line("```");
    std::string shown = message;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    m.Line(shown);
    m.Line("```");
    m.Line();
    m.Line("**Tolerance.** The sum of the capacities departs from Qs by at most 1e-12 relative; every load at 0.999");
    m.Line("of the capacity is carried without a message, and every load at 1.001 is refused with the message above.");
    m.Line();
    m.Line("![Case 4: load-displacement up to the capacity](verification/case4-capacity.png)");
    m.Line();
    m.Verify(name, "sum of capacities, 10 to 1000 elements", worstCapacity, 1e-12);
    m.Require(name, "0.999 carried, 1.001 refused", allRight, allRight ? "all 12 runs" : "a run went wrong");

    Figure fig =
        LoadDisplacementFigure("case4-capacity.png", "Case 4: loading up to 0.999 of the capacity, 100 elements");
    double uMin = 0.0;
    double uMax = 0.0;
    for (int direction : {1, -1}) {
        PileInput in = base;
        const double q = direction > 0 ? qc : qs;
        for (int i = 1; i <= 40; ++i) in.forces.push_back(direction * 0.999 * q * std::min(1.0, i / 36.0));
        const Run run = Analyse(in, 100);
        Series s{direction > 0 ? "KST99, compression" : "KST99, tension",
                 {{0.0, 0.0}},
                 Series::Style::Squares,
                 direction > 0 ? 1 : 2};
        for (std::size_t i = 0; i < run.head.size(); ++i) {
            s.points.emplace_back(run.head[i] * 1e3, in.forces[i]);
            uMin = std::min(uMin, run.head[i] * 1e3);
            uMax = std::max(uMax, run.head[i] * 1e3);
        }
        fig.series.push_back(s);
    }
    AddCapacityLines(fig, uMin, uMax, qc, qs);
    m.figures.push_back(fig);
}

void CaseMasing(Manual& m) {
    const std::string name = "5 Unloading and reloading";
    PileInput in = UniformPile();
    in.pointResistance = 0.0;
    const double peak = 1100.0;
    for (int i = 1; i <= 11; ++i) in.forces.push_back(100.0 * i);
    for (int i = 10; i >= -11; --i) in.forces.push_back(100.0 * i);
    for (int i = -10; i <= 11; ++i) in.forces.push_back(100.0 * i);
    in.forces.push_back(1150.0);
    // Steps: 1..11 loading, 12..33 unloading to -Pr (step 22 at zero), 34..55
    // reloading (step 44 at zero), 56 beyond the peak.
    const SlipPile pile = SlipOf(in);
    const double ur = VirginHeadDisplacement(pile, peak);
    const double set = ur - 2.0 * VirginHeadDisplacement(pile, peak / 2.0);
    const int steps = static_cast<int>(in.forces.size());
    std::vector<double> exact;
    for (int s = 1; s <= steps; ++s) {
        const double f = in.forces[s - 1];
        if (s <= 11 || s == steps)
            exact.push_back(VirginHeadDisplacement(pile, f));
        else if (s <= 33)
            exact.push_back(ur - 2.0 * VirginHeadDisplacement(pile, (peak - f) / 2.0));
        else
            exact.push_back(-ur + 2.0 * VirginHeadDisplacement(pile, (f + peak) / 2.0));
    }

    m.Line("## Case 5: unloading and reloading, Masing's rule");
    m.Line();
    m.Line("**Problem.** The uniform pile of case 1 without point resistance (a floating pile), loaded in steps of");
    m.Line("100 kN to Pr = 1100 kN, past first slip; unloaded through zero to −Pr in tension; reloaded through zero");
    m.Line("to +Pr; and loaded on to 1150 kN.");
    m.Line();
    m.Line(PileLine(in));
    m.Line();
    m.Line("**Closed form.** The pile is a linear bar on elastic-perfectly plastic springs of equal strength in");
    m.Line("both directions. At the reversal every slipped spring carries +t and every other spring k·u. A decrease");
    m.Line("ΔP = Pr − P of the top force moves each spring back elastically until it has moved back 2q, where it");
    m.Line("slips the other way at −t: the change of each spring's force with the change of displacement is the");
    m.Line("virgin law with strength and quake doubled. The bar is linear, so the change of the whole response is");
    m.Line("the virgin response of a pile with doubled strength, which is twice the virgin response at half the");
    m.Line("load change (Masing's rule). With uv(P) the virgin curve of case 3 for kp = 0 and ur = uv(Pr):");
    m.Line();
    m.Line("    unloading from +Pr:  u = ur − 2·uv((Pr − P)/2),     reaching −ur at P = −Pr,");
    m.Line("    reloading from −Pr:  u = −ur + 2·uv((P + Pr)/2),    closing the loop at (Pr, ur),");
    m.Line("    permanent set at zero load on unloading:  u0 = ur − 2·uv(Pr/2).");
    m.Line();
    m.Line("The rule holds while the load change is at most 2·Pr. Beyond Pr the pile follows the virgin curve");
    m.Line("again.");
    m.Line();
    m.Line(Format("Here first slip is at %.3f kN, ur = %.6f mm and uv(Pr/2) = %.6f mm (still elastic), so the",
                  FirstSlipForce(pile), ur * 1e3, VirginHeadDisplacement(pile, peak / 2.0) * 1e3));
    m.Line(Format("permanent set is u0 = %.6f mm; on reloading the pile passes zero load at −u0.", set * 1e3));
    m.Line();
    m.Line("**The discrete model.** The springs of the model are elastic-perfectly plastic about a permanent set");
    m.Line("that moves with the slip, with the same strength and quake in both directions, so the rule holds for");
    m.Line("the discrete pile as well; what remains is the discretisation error of the virgin curve.");
    m.Line();
    m.Line(
        "| elements | ur KST99 (mm) | u0 KST99 (mm) | u0 closed form (mm) | rel. error u0 | u at −Pr (mm) | "
        "largest error over all 56 steps / ur | loop closure: u(+Pr) again − ur (mm) |");
    m.Line("|---|---|---|---|---|---|---|---|");
    double setError1000 = 0.0;
    double stepError1000 = 0.0;
    double loop1000 = 0.0;
    std::vector<double> setErrors;
    Run r100;
    bool clean = true;
    for (int n : {10, 100, 1000}) {
        Run run = Analyse(in, n);
        clean = clean && run.clean;
        double worst = 0.0;
        for (int s = 0; s < steps; ++s) worst = Worst(worst, std::fabs(run.head[s] - exact[s]) / ur);
        const double setError = RelativeError(run.head[21], set);
        const double loop = run.head[54] - run.head[10];
        setErrors.push_back(setError);
        m.Line(Format("| %d | %.6f | %.6f | %.6f | %s | %.6f | %s | %.2e |", n, run.head[10] * 1e3, run.head[21] * 1e3,
                      set * 1e3, Sci(setError).c_str(), run.head[32] * 1e3, Sci(worst).c_str(), loop * 1e3));
        if (n == 1000) {
            setError1000 = setError;
            stepError1000 = worst;
            loop1000 = std::fabs(loop) / ur;
        }
        if (n == 100) r100 = run;
    }
    m.Line();
    const double order = DecadeOrder(setErrors[0], setErrors[1], setErrors[2]);
    m.Line(Format("Observed order of the permanent set from 10, 100 and 1000 elements: %.3f.", order));
    m.Line();
    m.Line("**Tolerance.** At 1000 elements the permanent set departs from u0 by at most 1e-6 relative, every step");
    m.Line("departs from the closed form by at most 1e-6 of ur, and the loop closes to 1e-9 of ur.");
    m.Line();
    m.Line("![Case 5: load-displacement loop](verification/case5-masing.png)");
    m.Line();
    m.Verify(name, "permanent set u0, 1000 elements", setError1000, 1e-6, Format("%.3f", order));
    m.Verify(name, "every step / ur, 1000 elements", stepError1000, 1e-6);
    m.Verify(name, "loop closure / ur, 1000 elements", loop1000, 1e-9);
    m.RequireClean(name, "every analysis", clean);

    Figure fig = LoadDisplacementFigure("case5-masing.png", "Case 5: loading, unloading and reloading (floating pile)");
    Series virgin{"closed form, virgin", {}, Series::Style::Line, 0};
    for (int i = 0; i <= 230; ++i) {
        const double f = 5.0 * i;
        virgin.points.emplace_back(VirginHeadDisplacement(pile, f) * 1e3, f);
    }
    Series down{"closed form, unloading (Masing)", {}, Series::Style::Line, 3};
    Series up{"closed form, reloading (Masing)", {}, Series::Style::Line, 4};
    for (int i = 0; i <= 440; ++i) {
        const double f = peak - 5.0 * i;
        down.points.emplace_back((ur - 2.0 * VirginHeadDisplacement(pile, (peak - f) / 2.0)) * 1e3, f);
        const double g = -peak + 5.0 * i;
        up.points.emplace_back((-ur + 2.0 * VirginHeadDisplacement(pile, (g + peak) / 2.0)) * 1e3, g);
    }
    Series points{"KST99, 100 elements", {}, Series::Style::Squares, 1};
    for (int s = 0; s < steps; ++s) points.points.emplace_back(r100.head[s] * 1e3, in.forces[s]);
    fig.series = {virgin, down, up, points};
    m.figures.push_back(fig);
}

void CaseEquilibrium(Manual& m) {
    const std::string name = "6 Equilibrium and repeatability";
    PileInput in = LayeredPile();
    const double qs = ShaftResistance(in);
    const double qc = qs + in.pointResistance;
    // Cycles of growing amplitude between compression and tension, back to zero.
    const double targets[] = {0.6 * qc, -0.6 * qs, 0.9 * qc, -0.9 * qs, 0.97 * qc, -0.97 * qs, 0.0};
    double f = 0.0;
    for (double target : targets) {
        const double stepSize = (qc + qs) / 12.0;
        const int count = static_cast<int>(std::ceil(std::fabs(target - f) / stepSize));
        const double from = f;
        for (int i = 1; i <= count; ++i) in.forces.push_back(from + (target - from) * i / count);
        f = target;
    }

    m.Line("## Case 6: equilibrium at every step, and repeatability");
    m.Line();
    m.Line(Format("**Problem.** The layered pile of case 4 under a cyclic history of %zu steps: to 0.6, 0.9 and",
                  in.forces.size()));
    m.Line("0.97 of the capacity in compression, each followed by the same fraction of the capacity in tension,");
    m.Line("and back to zero. The springs slip both ways and the point reaches its resistance and separates.");
    m.Line();
    m.Line("**Closed form.** Whatever the states of the springs, the pile as a whole is in equilibrium: the top");
    m.Line("force equals the sum of the shaft-spring forces plus the point force,");
    m.Line();
    m.Line("    F = Σ Sⱼ + P,");
    m.Line();
    m.Line("each force taken from its own law in the state of the converged pass: k·(mean displacement − set)");
    m.Line("when elastic, ± the capacity when slipping; the point k·(u(L) − set), its resistance, or zero. The");
    m.Line("relative out-of-balance is |F − ΣSⱼ − P| / max(|F|, Σ|Sⱼ| + |P|); the denominator keeps it meaningful");
    m.Line("at zero top force, where the springs still hold locked-in forces. A second analysis of the same problem");
    m.Line("must give the same displacements bit for bit, also when it reuses the work record of an analysis of a");
    m.Line("different problem, as the program does.");
    m.Line();
    m.Line(
        "| elements | largest out-of-balance | at step | most passes in a step | steps with springs slipping "
        "down / up | steps with the point at its resistance / separated | second run bit-identical |");
    m.Line("|---|---|---|---|---|---|---|");
    double worstAll = 0.0;
    bool allSame = true;
    bool everyState = true;
    Run r100;
    for (int n : {10, 100, 1000}) {
        const Run run = Analyse(in, n);
        auto work = std::make_unique<AnalysisWork>();
        std::memset(work.get(), 0, sizeof(AnalysisWork));
        PileInput other = UniformPile();
        other.forces = {900.0, -500.0};
        Analyse(other, 1000 - n + 10, *work);
        const Run again = Analyse(in, n, *work);
        bool same = run.outcome == again.outcome && run.profiles.size() == again.profiles.size();
        for (std::size_t s = 0; same && s < run.profiles.size(); ++s)
            same = std::memcmp(run.profiles[s].data(), again.profiles[s].data(),
                               run.profiles[s].size() * sizeof(double)) == 0 &&
                   std::memcmp(&run.head[s], &again.head[s], sizeof(double)) == 0;
        allSame = allSame && same && run.clean;
        double worst = 0.0;
        int at = 0;
        int passes = 0;
        for (std::size_t s = 0; s < run.residual.size(); ++s) {
            if (Replaces(run.residual[s], worst)) {
                worst = run.residual[s];
                at = static_cast<int>(s) + 1;
            }
            passes = std::max(passes, run.passes[s]);
        }
        worstAll = Worst(worstAll, worst);
        int down = 0, up = 0, full = 0, apart = 0;
        for (std::size_t s = 0; s < run.residual.size(); ++s) {
            down += run.slipping[s] > 0;
            up += run.slippingUp[s] > 0;
            full += run.pointStates[s] > 0;
            apart += run.pointStates[s] < 0;
        }
        everyState = everyState && down > 0 && up > 0 && full > 0 && apart > 0;
        m.Line(Format("| %d | %s | %d | %d | %d / %d | %d / %d | %s |", n, Sci(worst).c_str(), at, passes, down, up,
                      full, apart, same ? "yes" : "NO"));
        if (n == 100) r100 = run;
    }
    m.Line();
    m.Line("**Tolerance.** The out-of-balance is at most 1e-8 at every converged step and every element count;");
    m.Line("every second run is bit-identical, every step completes, and the history reaches every state of the");
    m.Line("springs and of the point at every element count.");
    m.Line();
    m.Line("![Case 6: cyclic history](verification/case6-cycles.png)");
    m.Line();
    m.Verify(name, "out-of-balance, every step, 10 to 1000 elements", worstAll, 1e-8);
    m.Require(name, "every analysis and its second run", allSame,
              allSame ? "completed without a message, bit-identical" : "failed, warned or differ");
    m.Require(name, "history", everyState, everyState ? "reaches every spring and point state" : "misses a state");

    Figure fig = LoadDisplacementFigure("case6-cycles.png", "Case 6: cyclic history, 100 elements");
    Series s{"KST99, 100 elements", {{0.0, 0.0}}, Series::Style::Line, 1};
    for (std::size_t i = 0; i < r100.head.size(); ++i) s.points.emplace_back(r100.head[i] * 1e3, in.forces[i]);
    Series pts = s;
    pts.name = "converged steps";
    pts.style = Series::Style::Squares;
    double uMin = 0.0, uMax = 0.0;
    for (const auto& p : s.points) {
        uMin = std::min(uMin, p.first);
        uMax = std::max(uMax, p.first);
    }
    fig.series = {s, pts};
    AddCapacityLines(fig, uMin, uMax, qc, qs);
    m.figures.push_back(fig);
}

Figure ConvergenceFigure(const Convergence& c) {
    Figure fig{"convergence.png",
               "Relative error of the top displacement against element count",
               "elements n",
               "largest relative error",
               false,
               true,
               {}};
    fig.series.push_back({"case 1: uniform soil", c.case1, Series::Style::Squares, 1});
    fig.series.push_back({"case 2: two layers", c.case2, Series::Style::Circles, 2});
    fig.series.push_back({"case 3: progressive slip", c.case3, Series::Style::Squares, 4});
    const double e = c.case1.front().second;
    fig.series.push_back({"slope -2", {{10.0, e * 4.0}, {1000.0, e * 4.0 * 1e-4}}, Series::Style::Dashed, 0});
    return fig;
}

}  // namespace

Verification RunVerification() {
    Manual m;
    std::string body;
    Convergence conv;
    CaseElasticUniform(m, conv);
    CaseElasticLayers(m, conv);
    CaseProgressiveSlip(m, conv);
    CaseCapacity(m);
    CaseMasing(m);
    CaseEquilibrium(m);
    m.figures.push_back(ConvergenceFigure(conv));
    body.swap(m.text);

    Verification v;
    Manual head;
    head.Line("# KST99 verification manual");
    head.Line();
    head.Line("This manual sets KST99's results against closed-form solutions of the axially loaded pile. Every");
    head.Line("number in it is computed by `kst99-verify`, which builds each problem as a KST99 data record and");
    head.Line("analyses it with the program's own analysis (`RunAnalysis`), exactly as the Calculate command does.");
    head.Line("The test suite runs it on every test run and fails when a case departs from its closed form by more");
    head.Line("than the tolerance stated here, or when this file differs from what the program computes today.");
    head.Line("The figures are drawn by `kst99-verify-figures` (build target `verification_figures`).");
    head.Line();
    head.Line("Conventions: displacements are positive downward, a top force is positive when it pushes the pile");
    head.Line("down; units are kN and m (displacements in mm in the tables). The closed forms are derived here from");
    head.Line("the differential equation of the bar on springs; they are evaluated in double precision, with no");
    head.Line("part of the program's code.");
    head.Line();
    head.Line("## Summary");
    head.Line();
    head.Line("| case | quantity | tolerance | largest error | observed order (10, 100, 1000 el.) | result |");
    head.Line("|---|---|---|---|---|---|");
    for (const Check& c : m.checks) {
        const bool isOrder = c.quantity.find("order") != std::string::npos;
        const std::string tol = c.tolerance > 0.0 ? (isOrder ? Format("%.1f", c.tolerance) : Sci(c.tolerance)) : "–";
        const std::string err =
            c.tolerance > 0.0 ? (isOrder ? Format("%.3f", c.error) : Sci(c.error)) : (c.passed ? "–" : "failed");
        head.Line(Format("| %s | %s | %s | %s | %s | %s |", c.caseName.c_str(), c.quantity.c_str(), tol.c_str(),
                         err.c_str(), c.order.c_str(), c.passed ? "pass" : "**FAIL**"));
        if (!c.passed)
            v.failures.push_back("case " + c.caseName + ", " + c.quantity + ": error " + err + " above " + tol);
    }
    head.Line();
    head.Line("![Convergence of cases 1 to 3](verification/convergence.png)");
    head.Line();
    v.markdown = head.text + body;
    v.figures = m.figures;
    return v;
}

}  // namespace kst::verify
