// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "Verification.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "ClosedForm.h"
#include "ManualTemplate.h"
#include "analysis/PileResults.h"
#include "analysis/RunAnalysis.h"
#include "datafile/DataFile.h"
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

// The manual's own model of the discrete pile, written from the layer rule
// and the spring laws as the manual states them: it reads nothing of the
// analysis's work record. Element e (0..n-1) lies between nodes e and e+1.
struct OwnModel {
    std::vector<double> depth;      // node depths, m
    std::vector<double> stress;     // effective vertical stress at the nodes, kN/m²
    std::vector<int> layer;         // the layer (0..) each element takes
    std::vector<double> capacity;   // kN, both directions
    std::vector<double> quake;      // m
    std::vector<double> stiffness;  // kN/m
    double pointStiffness = 0.0;    // kN/m
    double pointQuake = 0.0;        // m, raised to 0.001 m at least
    double pointResistance = 0.0;   // kN
    double shaftCapacity = 0.0;     // kN
};

// The layer rule: an element steps down to the next layer when the bottom of
// its present layer lies above the element's midpoint, at most one layer per
// element; the stress grows with the unit weight of the layer each element takes.
OwnModel BuildOwnModel(const PileInput& in, int n) {
    OwnModel m;
    double length = 0.0;
    for (const Layer& l : in.layers) length += l.h;
    const double delta = length / n;
    m.depth.push_back(0.0);
    m.stress.push_back(0.0);
    std::size_t k = 0;
    double top = 0.0;
    for (int e = 0; e < n; ++e) {
        const double mid = m.depth.back() + delta / 2.0;
        m.depth.push_back(m.depth.back() + delta);
        if (top + in.layers[k].h < mid) {
            top += in.layers[k].h;
            ++k;
        }
        const Layer& l = in.layers[k];
        m.stress.push_back(m.stress.back() + l.w * delta);
        const double mean = (m.stress[static_cast<std::size_t>(e)] + m.stress.back()) / 2.0;
        const double capacity = (l.f * mean + l.c) * in.circumference * delta;
        m.layer.push_back(static_cast<int>(k));
        m.capacity.push_back(capacity);
        m.quake.push_back(l.q);
        m.stiffness.push_back(capacity / l.q);
        m.shaftCapacity += capacity;
    }
    m.pointQuake = std::max(in.pointQuake, 0.001);
    m.pointResistance = in.pointResistance;
    m.pointStiffness = in.pointResistance / m.pointQuake;
    return m;
}

// The layer in which a depth lies (0..); a depth on a boundary lies in the upper layer.
int LayerAt(const PileInput& in, double z) {
    double bottom = 0.0;
    for (std::size_t k = 0; k < in.layers.size(); ++k) {
        bottom += in.layers[k].h;
        if (z <= bottom) return static_cast<int>(k);
    }
    return static_cast<int>(in.layers.size()) - 1;
}

// What an analysis gave, step by step (index 0 is step 1), and what the
// manual's own spring laws make of its displacements.
struct Run {
    AnalysisOutcome outcome = AnalysisOutcome::Abandoned;
    std::vector<std::string> messages;
    std::vector<double> depth;                  // node depths, m
    std::vector<std::vector<double>> profiles;  // node displacements of each step, m
    std::vector<std::vector<double>> axial;     // the analysis's N at the nodes of each step, kN (when asked)
    std::vector<double> head;                   // stepDisplacement of each step, m
    std::vector<int> passes;
    // From the manual's own spring laws, following the sets from step to step:
    std::vector<double> residual;  // relative out-of-balance of each step
    std::vector<int> slipping;     // shaft springs slipping downward in each step
    std::vector<int> slippingUp;
    std::vector<int> pointStates;
    std::vector<double> pointSet;  // after each step's sets moved, m
    double shaftCapacity = 0.0;    // the analysis's sum of the elements' downward capacities, kN
    OwnModel own;
    bool clean = false;  // every step made, without a message
};

// Collects the profile of every step (and, when asked, the normal force that
// the analysis reports).
class CollectingObserver final : public AnalysisObserver {
public:
    CollectingObserver(const Problem& problem, const AnalysisWork& work, Run& run, bool takeResults)
        : problem_(problem), work_(work), run_(run) {
        if (takeResults) results_ = std::make_unique<StepResults>();
    }
    void ShowAnalysisMessage(const char* text) override { run_.messages.emplace_back(text); }
    void StepSolved(int step) override {
        const int n = problem_.elementCount;
        const double* u = work_.nodeDisplacement;
        run_.profiles.emplace_back(u, u + n + 1);
        run_.head.push_back(problem_.stepDisplacement[step]);
        run_.passes.push_back(work_.iterationCount);
        if (results_) {
            TakeStepResults(problem_, work_, step, *results_);
            run_.axial.emplace_back(results_->nodeAxialForce, results_->nodeAxialForce + n + 1);
        }
    }
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}

private:
    const Problem& problem_;
    const AnalysisWork& work_;
    Run& run_;
    std::unique_ptr<StepResults> results_;
};

// The tolerance on the quakes with which a state is judged, m.
constexpr double kStateTolerance = 1e-6;

// Follows the springs through the steps by the manual's own laws: in each step
// the state of every spring from its relative displacement (with the state
// tolerance), its force by its law, the top force against them all; then the
// sets move, without tolerance.
void FollowSprings(const std::vector<double>& forces, Run& run) {
    const OwnModel& m = run.own;
    const std::size_t n = m.capacity.size();
    std::vector<double> set(n, 0.0);
    double pointSet = 0.0;
    for (std::size_t s = 0; s < run.profiles.size(); ++s) {
        const std::vector<double>& u = run.profiles[s];
        double sum = 0.0;
        double magnitude = 0.0;
        int down = 0, up = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const double d = (u[j] + u[j + 1]) / 2.0 - set[j];
            double force = m.stiffness[j] * d;
            if (d > m.quake[j] + kStateTolerance) {
                force = m.capacity[j];
                ++down;
            } else if (d < -m.quake[j] - kStateTolerance) {
                force = -m.capacity[j];
                ++up;
            }
            sum += force;
            magnitude += std::fabs(force);
        }
        const double d = u[n] - pointSet;
        double point = m.pointStiffness * d;
        int pointState = 0;
        if (d > m.pointQuake + kStateTolerance) {
            point = m.pointResistance;
            pointState = 1;
        } else if (d < -kStateTolerance) {
            point = 0.0;
            pointState = -1;
        }
        sum += point;
        magnitude += std::fabs(point);
        const double out = std::fabs(forces[s] - sum);
        const double scale = std::max(std::fabs(forces[s]), magnitude);
        run.residual.push_back(out == 0.0 ? 0.0 : out / scale);
        run.slipping.push_back(down);
        run.slippingUp.push_back(up);
        run.pointStates.push_back(pointState);
        for (std::size_t j = 0; j < n; ++j) {
            const double mean = (u[j] + u[j + 1]) / 2.0;
            const double dj = mean - set[j];
            if (dj > m.quake[j]) set[j] = mean - m.quake[j];
            if (dj < -m.quake[j]) set[j] = mean + m.quake[j];
        }
        if (d > m.pointQuake) pointSet = u[n] - m.pointQuake;
        if (d < 0.0) pointSet = u[n];
        run.pointSet.push_back(pointSet);
    }
}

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
Run Analyse(const PileInput& in, int elements, AnalysisWork& work, bool takeResults = false) {
    auto problem = MakeProblem(in, elements);
    Run run;
    CollectingObserver observer(*problem, work, run, takeResults);
    run.outcome = RunAnalysis(*problem, work, observer);
    run.depth.assign(work.nodeDepth, work.nodeDepth + elements + 1);
    for (int j = 0; j < elements; ++j) run.shaftCapacity += work.springCapacityDown[j];
    run.clean = run.outcome == AnalysisOutcome::Completed && run.messages.empty();
    // Steps an abandoned analysis did not make read as not-a-number, so they fail every comparison.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    while (static_cast<int>(run.head.size()) < problem->stepCount) {
        run.profiles.emplace_back(elements + 1, nan);
        if (takeResults) run.axial.emplace_back(elements + 1, nan);
        run.head.push_back(nan);
        run.passes.push_back(0);
    }
    run.own = BuildOwnModel(in, elements);
    FollowSprings(in.forces, run);
    return run;
}

Run Analyse(const PileInput& in, int elements, bool takeResults = false) {
    auto work = std::make_unique<AnalysisWork>();
    std::memset(work.get(), 0, sizeof(AnalysisWork));
    return Analyse(in, elements, *work, takeResults);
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

// Errors to two significant digits, so that rounding noise does not reach the text.
std::string Sci(double v) { return Format("%.1e", v); }

// One summary row per checked quantity.
struct Check {
    std::string caseName;
    std::string quantity;
    double tolerance;
    double error;       // largest at 1000 elements (or the quantity's own measure)
    std::string order;  // observed order, or "–"
    bool passed;
    bool isOrder = false;  // the quantity is an order's distance
};

// What the cases give: the numbers for the template, the checks, the figures
// and the files beside the manual.
class Manual {
public:
    std::vector<Check> checks;
    std::vector<Figure> figures;
    std::vector<ManualFile> files;
    TemplateValues values;  // the numbers that the template's placeholders name
    std::string scope;      // the case whose numbers are being set, e.g. "case1."

    void Set(const std::string& name, std::string value) { values.Set(scope + name, std::move(value)); }
    TemplateValues& Row(const std::string& block) { return values.AddRow(scope + block); }
    // Records a quantity with its tolerance; it fails when above it (or not a number).
    void Verify(const std::string& caseName, const std::string& quantity, double error, double tolerance,
                const std::string& order = "–") {
        checks.push_back({caseName, quantity, tolerance, error, order, error <= tolerance, false});
    }
    // An order's distance from what the method gives; printed with two decimals.
    void VerifyOrder(const std::string& caseName, const std::string& quantity, double distance, double tolerance) {
        checks.push_back({caseName, quantity, tolerance, distance, "–", distance <= tolerance, true});
    }
    void Require(const std::string& caseName, const std::string& quantity, bool ok, const std::string& what) {
        checks.push_back({caseName, quantity + ": " + what, 0.0, ok ? 0.0 : 1.0, "–", ok, false});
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

// The pile's data and its layers, as the template's pile line and layer table name them.
void SetPile(Manual& m, const PileInput& in) {
    m.Set("ea", Format("%.0f", in.ea));
    m.Set("circumference", Format("%g", in.circumference));
    m.Set("pointResistance", Format("%g", in.pointResistance));
    m.Set("pointQuake", Format("%g", in.pointQuake));
}

void SetLayers(Manual& m, const PileInput& in) {
    for (std::size_t i = 0; i < in.layers.size(); ++i) {
        const Layer& l = in.layers[i];
        m.Row("layers")
            .Set("layer", Format("%zu", i + 1))
            .Set("h", Format("%g", l.h))
            .Set("c", Format("%g", l.c))
            .Set("w", Format("%g", l.w))
            .Set("f", Format("%g", l.f))
            .Set("q", Format("%g", l.q));
    }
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
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ElasticErrors& r = rows[i];
        std::string o1 = "–";
        std::string o2 = "–";
        if (i > 0) {
            o1 = Format("%.2f", ObservedOrder(rows[i - 1].headError, r.headError, rows[i - 1].elements, r.elements));
            o2 = Format("%.2f",
                        ObservedOrder(rows[i - 1].profileError, r.profileError, rows[i - 1].elements, r.elements));
        }
        m.Row("rows")
            .Set("elements", Format("%d", r.elements))
            .Set("head", Format("%.7f", r.head * 1e3))
            .Set("exact", Format("%.7f", r.exact * 1e3))
            .Set("headError", Sci(r.headError))
            .Set("headOrder", o1)
            .Set("profileError", Sci(r.profileError))
            .Set("profileOrder", o2);
    }
}

const ElasticErrors& At(const std::vector<ElasticErrors>& rows, int elements) {
    return *std::find_if(rows.begin(), rows.end(), [&](const ElasticErrors& r) { return r.elements == elements; });
}

// Observed orders between 10 and 100, 100 and 1000, and 500 and 1000 elements,
// from the largest errors at those counts.
struct PairOrders {
    double decade1;  // 10 -> 100
    double decade2;  // 100 -> 1000
    double last;     // 500 -> 1000
};

template <class ErrorAt>
PairOrders Pairwise(ErrorAt errorAt) {
    return {ObservedOrder(errorAt(10), errorAt(100), 10, 100), ObservedOrder(errorAt(100), errorAt(1000), 100, 1000),
            ObservedOrder(errorAt(500), errorAt(1000), 500, 1000)};
}

std::string OrdersText(const PairOrders& o) { return Format("%.2f / %.2f / %.2f", o.decade1, o.decade2, o.last); }

// The largest distance of the three orders from `expected`.
double OrderDistance(const PairOrders& o, double expected) {
    return Worst(Worst(std::fabs(o.decade1 - expected), std::fabs(o.decade2 - expected)), std::fabs(o.last - expected));
}

// A tolerance as the prose and the summary print it.
std::string Tol(double t) { return Format("%g", t); }

// A tolerance with its exponent unpadded, 1e-7 rather than 1e-07.
std::string TolShort(double t) {
    std::string s = Tol(t);
    const std::size_t e = s.find("e-0");
    if (e != std::string::npos) s.erase(e + 2, 1);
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
    std::vector<std::pair<double, double>> case1, case2, case3, case10, case11;
};

// The runs of 10, 100 and 1000 elements that the profile figures show.
struct ShownRuns {
    Run r10, r100, r1000;
};

// The elastic pile at every element count: the rows of its table, the errors
// of u(0) for the convergence figure, and the runs the figures show.
std::vector<ElasticErrors> ElasticRuns(const PileInput& in, double force,
                                       std::vector<std::pair<double, double>>& convergence, ShownRuns& shown) {
    std::vector<ElasticErrors> rows;
    for (int n : kCounts) {
        Run* keep = n == 10 ? &shown.r10 : n == 100 ? &shown.r100 : n == 1000 ? &shown.r1000 : nullptr;
        rows.push_back(ElasticCase(in, n, force, keep));
        convergence.emplace_back(n, rows.back().headError);
    }
    return rows;
}

// Every `every`-th node of a run's last profile, as markers.
Series ProfileMarkers(const std::string& name, const Run& run, int every, Series::Style style, int colour) {
    Series s{name, {}, style, colour};
    for (std::size_t i = 0; i < run.depth.size(); i += static_cast<std::size_t>(every))
        s.points.emplace_back(run.profiles.back()[i] * 1e3, run.depth[i]);
    return s;
}

// The displacement profile of an elastic case: the closed form and the runs of
// 10, 100 and 1000 elements (every 10th and 100th node of the finer ones).
Figure ElasticProfileFigure(const std::string& file, const std::string& title, const PileInput& in, double force,
                            const ShownRuns& shown) {
    Figure fig{file, title, "displacement u (mm)", "depth z (m)", true, false, {}};
    fig.series.push_back(ClosedProfile(in, force));
    fig.series.push_back(ProfileMarkers("KST99, 10 elements", shown.r10, 1, Series::Style::Squares, 1));
    fig.series.push_back(
        ProfileMarkers("KST99, 100 elements (every 10th node)", shown.r100, 10, Series::Style::Triangles, 2));
    fig.series.push_back(
        ProfileMarkers("KST99, 1000 elements (every 100th node)", shown.r1000, 100, Series::Style::Crosses, 3));
    return fig;
}

// The error of the profile along the pile, |u − closed form| / u(0) at every
// node, for 10, 100 and 1000 elements on a logarithmic scale.
Figure ProfileErrorFigure(const std::string& file, const std::string& title, const PileInput& in, double force,
                          const ShownRuns& shown) {
    Figure fig{file, title, "depth z (m)", "|u − closed form| / u(0)", false, false, {}};
    fig.logY = true;
    const double u0 = ElasticDisplacement(in.ea, Stretches(in), PointStiffness(in), force, 0.0);
    const Run* runs[] = {&shown.r10, &shown.r100, &shown.r1000};
    const char* names[] = {"10 elements", "100 elements", "1000 elements"};
    for (int r = 0; r < 3; ++r) {
        Series s{names[r], {}, Series::Style::Line, r + 1};
        const Run& run = *runs[r];
        for (std::size_t i = 0; i < run.depth.size(); ++i) {
            const double e =
                std::fabs(run.profiles.back()[i] -
                          ElasticDisplacement(in.ea, Stretches(in), PointStiffness(in), force, run.depth[i])) /
                u0;
            if (e > 0.0) s.points.emplace_back(run.depth[i], e);
        }
        fig.series.push_back(s);
    }
    return fig;
}

// What the elastic cases allow: relative errors at 1000 elements, and the
// distance of every pairwise order from 2.
struct ElasticTolerances {
    double head;
    double profile;
    double order;
};

// The table, pairwise orders, stated tolerances and checks that the two
// elastic cases share.
void ElasticResults(Manual& m, const std::string& name, const std::vector<ElasticErrors>& rows,
                    const ElasticTolerances& tol) {
    ElasticTable(m, rows);
    const PairOrders order = Pairwise([&](int n) { return At(rows, n).headError; });
    const PairOrders orderProfile = Pairwise([&](int n) { return At(rows, n).profileError; });
    m.Set("orders", OrdersText(order));
    m.Set("ordersProfile", OrdersText(orderProfile));
    m.Set("toleranceHead", Tol(tol.head));
    m.Set("toleranceProfile", Tol(tol.profile));
    m.Set("toleranceOrder", Tol(tol.order));
    m.Verify(name, "u(0), 1000 elements", At(rows, 1000).headError, tol.head, OrdersText(order));
    m.Verify(name, "profile, 1000 elements", At(rows, 1000).profileError, tol.profile, OrdersText(orderProfile));
    m.VerifyOrder(name, "orders of u(0) and profile: distance from 2",
                  Worst(OrderDistance(order, 2.0), OrderDistance(orderProfile, 2.0)), tol.order);
    const bool clean = std::all_of(rows.begin(), rows.end(), [](const ElasticErrors& r) { return r.clean; });
    m.RequireClean(name, "every analysis", clean);
}

void WriteCaseFile(Manual& m, const std::string& file, const PileInput& in, int elements) {
    auto problem = MakeProblem(in, elements);
    SetText(problem->fileName, file);
    problem->resultsValid = false;
    std::ostringstream out;
    WriteDataFile(*problem, out);
    m.files.push_back({"verification/cases/" + file, out.str()});
}

// The data file of a case, written beside the manual so that a reader opens it
// in the window or runs it with the batch; the template's line names it.
void SetCaseFile(Manual& m, const std::string& file, const PileInput& in, int elements) {
    WriteCaseFile(m, file, in, elements);
    m.Set("file", file);
    m.Set("fileElements", Format("%d", elements));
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

    m.Set("force", Format("%g", force));
    SetPile(m, in);
    SetLayers(m, in);
    SetCaseFile(m, "case01-elastic-uniform.kst", in, 100);
    m.Set("k", Format("%g", k));
    m.Set("lambda", Format("%.6f", lambda));
    m.Set("lambdaL", Format("%.4f", lambda * in.layers[0].h));
    m.Set("kp", Format("%g", kTip));
    m.Set("omega", Format("%.5f", kTip / (in.ea * lambda)));
    m.Set("K", Format("%.3f", kHead));
    m.Set("head", Format("%.7f", force / kHead * 1e3));
    m.Set("firstSlip", Format("%.2f", FirstSlipForce(slip)));
    ShownRuns shown;
    const std::vector<ElasticErrors> rows = ElasticRuns(in, force, conv.case1, shown);
    ElasticResults(m, name, rows, {1e-7, 2e-7, 0.01});

    m.figures.push_back(
        ElasticProfileFigure("case1-profile.png", "Case 1: elastic pile, uniform soil, F = 400 kN", in, force, shown));
    m.figures.push_back(
        ProfileErrorFigure("case1-profile-error.png", "Case 1: error of the displacement profile", in, force, shown));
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

    SetPile(m, in);
    SetLayers(m, in);
    SetCaseFile(m, "case02-elastic-two-layers.kst", in, 100);
    m.Set("boundary", Format("%g", in.layers[0].h));
    m.Set("k1", Format("%g", k1));
    m.Set("k2", Format("%g", k2));
    m.Set("K2", Format("%.3f", kLower));
    m.Set("K", Format("%.3f", kHead));
    m.Set("head", Format("%.7f", force / kHead * 1e3));
    m.Set("force", Format("%g", force));
    ShownRuns shown;
    const std::vector<ElasticErrors> rows = ElasticRuns(in, force, conv.case2, shown);
    ElasticResults(m, name, rows, {1e-7, 3e-7, 0.01});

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
    m.Set("sensitivity", Format("%.4f", std::fabs(sensitivity) * 1e3));
    m.Set("inside", Format("%.3f", inside));
    const double modelTolerance = 1e-7;
    m.Set("toleranceModel", TolShort(modelTolerance));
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
        m.Row("inside.rows")
            .Set("elements", Format("%d", n))
            .Set("moved", Format("%.2f", moved))
            .Set("head", Format("%.7f", run.head.back() * 1e3))
            .Set("toTrue", Sci(toTrue))
            .Set("bound", Sci(bound))
            .Set("toModel", Sci(toModel));
        if (n == 1000) offError1000 = toModel;
    }
    m.Verify(name, "u(0), model's boundary inside an element, 1000 el.", offError1000, modelTolerance);
    m.RequireClean(name, "every analysis, boundary inside an element", offClean);
    m.Require(name, "true boundary inside an element", withinBound,
              withinBound ? "within the bound" : "beyond the bound");

    Figure fig =
        ElasticProfileFigure("case2-profile.png", "Case 2: elastic pile, two layers, F = 400 kN", in, force, shown);
    m.figures.push_back(
        ProfileErrorFigure("case2-profile-error.png", "Case 2: error of the displacement profile", in, force, shown));
    Series boundary{"layer boundary", {}, Series::Style::Dashed, 4};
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

    SetCaseFile(m, "case03-progressive-slip.kst", in, 100);
    m.Set("steps", Format("%zu", in.forces.size()));
    m.Set("stepForce", Format("%g", in.forces[0]));
    m.Set("lastForce", Format("%g", in.forces.back()));
    m.Set("pointQuake", Format("%g", in.pointQuake));
    m.Set("shaftQuake", Format("%g", q));
    m.Set("firstSlip", Format("%.3f", f1));
    m.Set("wholeSlip", Format("%.3f", fEnd));
    m.Set("stateTolerance", Tol(kStateTolerance));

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

    Run r100 = Analyse(in, 100);
    for (int s : {4, 12, 18, 19, 20, 22, 24, 26}) {
        const double f = in.forces[s - 1];
        m.Row("steps.rows")
            .Set("step", Format("%d", s))
            .Set("force", Format("%g", f))
            .Set("zp", Format("%.4f", SlipDepth(pile, f)))
            .Set("slipping", Format("%.2f", r1000.slipping[s - 1] * pile.length / 1000.0))
            .Set("exact", Format("%.6f", exact[s - 1] * 1e3))
            .Set("head10", Format("%.6f", r10.head[s - 1] * 1e3))
            .Set("head100", Format("%.6f", r100.head[s - 1] * 1e3))
            .Set("head1000", Format("%.6f", r1000.head[s - 1] * 1e3))
            .Set("error", Sci(RelativeError(r1000.head[s - 1], exact[s - 1])));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string o = "–";
        if (i > 0) o = Format("%.2f", ObservedOrder(rows[i - 1].error, rows[i].error, rows[i - 1].n, rows[i].n));
        m.Row("rows")
            .Set("elements", Format("%d", rows[i].n))
            .Set("error", Sci(rows[i].error))
            .Set("step", Format("%d", rows[i].worstStep))
            .Set("order", o)
            .Set("passes", Format("%d", rows[i].passes));
    }
    const auto errorAt = [&](int n) {
        return std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.n == n; })->error;
    };
    const PairOrders order = Pairwise(errorAt);
    const double tolerance = 1e-6;
    const double leastDecadeOrder = 1.5;
    const double leastLastOrder = 1.0;
    m.Set("orders", OrdersText(order));
    m.Set("tolerance", Tol(tolerance));
    m.Set("leastDecadeOrder", Tol(leastDecadeOrder));
    m.Set("leastLastOrder", Tol(leastLastOrder));
    m.Verify(name, "u(0) over all steps, 1000 elements", errorAt(1000), tolerance, OrdersText(order));
    m.RequireClean(name, "every analysis", clean);
    m.VerifyOrder(name, "orders over a decade: shortfall below " + Tol(leastDecadeOrder),
                  Worst(0.0, leastDecadeOrder - std::min(order.decade1, order.decade2)), 0.0);
    m.VerifyOrder(name, "order 500→1000: shortfall below " + Tol(leastLastOrder),
                  Worst(0.0, leastLastOrder - order.last), 0.0);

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

// The least element count from which on, up to 1000, `passes` holds for every count; 0 when 1000 fails.
template <class Passes>
int LeastCountFromWhichOn(Passes passes) {
    int least = 0;
    for (int n = 1000; n >= 10 && passes(n); --n) least = n;
    return least;
}

// Whether every element of the manual's model takes the layer of its midpoint,
// and whether every layer is taken.
bool MidpointLayers(const PileInput& in, const OwnModel& m) {
    for (std::size_t e = 0; e < m.layer.size(); ++e)
        if (m.layer[e] != LayerAt(in, (m.depth[e] + m.depth[e + 1]) / 2.0)) return false;
    return true;
}
bool EveryLayerTaken(const PileInput& in, const OwnModel& m) {
    for (std::size_t k = 0; k < in.layers.size(); ++k)
        if (std::find(m.layer.begin(), m.layer.end(), static_cast<int>(k)) == m.layer.end()) return false;
    return true;
}

// What the layer rule does with thin layers, at 10 elements: which layer each
// element takes, the capacity against the closed form, and the program's advice.
void LayerRuleExamples(Manual& m, const std::string& name) {
    struct Example {
        const char* what;
        std::vector<Layer> layers;
    };
    const Example examples[] = {
        {"a midpoint on a boundary", {{2.5, 10, 10, 0.1, 0.02}, {7.5, 10, 10, 0.1, 0.02}}},
        {"a thin layer taken by the wrong element",
         {{1.0, 10, 10, 0.1, 0.02}, {0.1, 10, 10, 0.1, 0.02}, {8.9, 30, 10, 0.1, 0.02}}},
        {"a strong top layer taken by no element",
         {{0.4, 150, 8, 0.3, 0.01}, {3.6, 5, 8, 0.3, 0.01}, {6.0, 15, 10, 0.2, 0.015}}},
    };
    bool adviceRight = true;
    bool ruleRight = true;
    for (const Example& ex : examples) {
        PileInput in = LayeredPile();
        in.layers = ex.layers;
        in.forces = {0.0};
        const Run run = Analyse(in, 10);
        const double qs = ShaftResistance(in);
        std::string thick, taken, mids;
        for (std::size_t k = 0; k < in.layers.size(); ++k) thick += (k ? ", " : "") + Format("%g", in.layers[k].h);
        for (std::size_t e = 0; e < run.own.layer.size(); ++e) {
            taken += Format("%d", run.own.layer[e] + 1);
            mids += Format("%d", LayerAt(in, (run.own.depth[e] + run.own.depth[e + 1]) / 2.0) + 1);
        }
        ruleRight = ruleRight && RelativeError(run.shaftCapacity, run.own.shaftCapacity) <= 1e-12;
        m.Row("examples")
            .Set("example", ex.what)
            .Set("layers", thick)
            .Set("taken", taken)
            .Set("midpoints", mids)
            .Set("qs", Format("%.4f", qs))
            .Set("capacity", Format("%.4f", run.shaftCapacity))
            .Set("error", Format("%+.2f", (run.shaftCapacity - qs) / qs * 100.0));
        // The advice must name the least counts that the manual's own rule finds.
        const int leastMidpoint =
            LeastCountFromWhichOn([&](int n) { return MidpointLayers(in, BuildOwnModel(in, n)); });
        const int leastAll = LeastCountFromWhichOn([&](int n) {
            const OwnModel own = BuildOwnModel(in, n);
            return MidpointLayers(in, own) && EveryLayerTaken(in, own);
        });
        const auto problem = MakeProblem(in, 10);
        for (const std::string& a : MeshAdvice(*problem)) {
            m.Row("advice").Set("example", ex.what).Set("advice", a);
            if (a.find("every element takes the layer of its midpoint") != std::string::npos)
                adviceRight = adviceRight && a.find(Format("at least %d elements", leastMidpoint)) != std::string::npos;
            if (a.find("every layer is taken") != std::string::npos)
                adviceRight = adviceRight && a.find(Format("at least %d elements", leastAll)) != std::string::npos;
        }
        const bool wrong = !MidpointLayers(in, run.own) || !EveryLayerTaken(in, run.own);
        if (wrong && MeshAdvice(*problem).empty()) adviceRight = false;
    }
    m.values.DeclareBlock(m.scope + "advice");
    m.Require(name, "layer rule with thin layers", ruleRight,
              ruleRight ? "the analysis follows the manual's rule" : "the analysis departs from the rule");
    m.Require(name, "mesh advice on the layer rule", adviceRight,
              adviceRight ? "names the least counts of the manual's rule" : "names another count or none");
}

void CaseCapacity(Manual& m) {
    const std::string name = "4 Ultimate capacity";
    const PileInput base = LayeredPile();
    const double qs = ShaftResistance(base);
    const double qc = qs + base.pointResistance;

    SetPile(m, base);
    SetLayers(m, base);
    {
        PileInput in = base;
        in.forces = {0.999 * qc};
        SetCaseFile(m, "case04-capacity.kst", in, 100);
    }
    m.Set("qs", Format("%.4f", qs));
    m.Set("qc", Format("%.4f", qc));
    const double capacityTolerance = 1e-12;
    {
        double sigma = 0.0;
        for (const Layer& l : base.layers) sigma += l.w * l.h;
        m.Set("pointStress", Format("%g", sigma));
        m.Set("boundary", Format("%g", base.layers[0].h));
        double worstOnNode = 0.0;
        double worstRule = 0.0;
        for (int n : {10, 11, 19, 20, 100, 101, 1000}) {
            PileInput in = base;
            in.forces = {0.0};
            const Run run = Analyse(in, n);
            const double own = run.own.shaftCapacity;
            const double error = (run.shaftCapacity - qs) / qs;
            worstRule = Worst(worstRule, RelativeError(run.shaftCapacity, own));
            const double delta = 10.0 / n;
            if (std::fabs(std::round(4.0 / delta) * delta - 4.0) < 1e-9)
                worstOnNode = Worst(worstOnNode, std::fabs(error));
            m.Row("counts")
                .Set("elements", Format("%d", n))
                .Set("delta", Format("%.4f", delta))
                .Set("inLayer1",
                     Format("%d", static_cast<int>(std::count(run.own.layer.begin(), run.own.layer.end(), 0))))
                .Set("pointStress", Format("%.4f", run.own.stress.back()))
                .Set("capacity", Format("%.6f", run.shaftCapacity))
                .Set("rule", Format("%.6f", own))
                .Set("error", Format("%+.2f", std::fabs(error) < 5e-7 ? 0.0 : error * 100.0));
        }
        m.Verify(name, "capacity, boundary on a node (10, 20, 100, 1000 el.)", worstOnNode, capacityTolerance);
        m.Verify(name, "capacity of the analysis against the manual's layer rule", worstRule, capacityTolerance);
    }
    m.Set("stateTolerance", Tol(kStateTolerance));
    m.Set("stateExcess", Format("%.0e", kStateTolerance / 0.01));
    LayerRuleExamples(m, name);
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
                m.Row("loads")
                    .Set("elements", Format("%d", n))
                    .Set("capacity", Format("%.6f", run.shaftCapacity))
                    .Set("error", Sci(capError))
                    .Set("direction", direction > 0 ? "compression" : "tension")
                    .Set("load", Format("%.4f", in.forces[0]))
                    .Set("outcome", carried   ? "carried"
                                    : refused ? "refused"
                                              : "WRONG")
                    .Set("head", u);
            }
        }
    }
    std::string shown = message;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    m.Set("message", shown);
    m.Set("tolerance", Tol(capacityTolerance));
    m.Verify(name, "sum of capacities, 10, 100, 1000 elements", worstCapacity, capacityTolerance);
    m.Require(name, "0.999 carried, 1.001 refused", allRight, allRight ? "all 12 runs" : "a run went wrong");

    Figure fig =
        LoadDisplacementFigure("case4-capacity.png", "Case 4: loading up to 0.999 of the capacity, 100 elements");
    double uMin = 0.0;
    double uMax = 0.0;
    for (int direction : {1, -1}) {
        PileInput in = base;
        const double q = direction > 0 ? qc : qs;
        for (int i = 1; i <= 36; ++i) in.forces.push_back(direction * 0.999 * q * i / 36.0);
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
        LoadTransferPile pile{base.ea, base.circumference, base.pointResistance, base.pointQuake, {}};
        for (const Layer& l : base.layers) pile.layers.push_back({l.h, l.c, l.w, l.f, l.q});
        Series closed{
            direction > 0 ? "reference, compression" : "reference, tension", {{0.0, 0.0}}, Series::Style::Line, 0};
        for (int i = 1; i <= 400; ++i) {
            const HeadResponse r = LoadTransferHead(pile, direction * 1e-4 * i, 10000);
            if (std::fabs(r.force) > 0.999 * q) break;
            closed.points.emplace_back(r.displacement * 1e3, r.force);
        }
        fig.series.push_back(closed);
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

    SetPile(m, in);
    SetCaseFile(m, "case05-masing.kst", in, 100);
    m.Set("stepForce", Format("%g", in.forces[0]));
    m.Set("peak", Format("%g", peak));
    m.Set("beyond", Format("%g", in.forces.back()));
    m.Set("steps", Format("%d", steps));
    m.Set("firstSlip", Format("%.3f", FirstSlipForce(pile)));
    m.Set("ur", Format("%.6f", ur * 1e3));
    m.Set("halfPeak", Format("%.6f", VirginHeadDisplacement(pile, peak / 2.0) * 1e3));
    m.Set("set", Format("%.6f", set * 1e3));
    double setError1000 = 0.0;
    double stepError1000 = 0.0;
    double loop1000 = 0.0;
    std::vector<double> setErrors;
    Run r100;
    bool clean = true;
    for (int n : {10, 100, 500, 1000}) {
        Run run = Analyse(in, n);
        clean = clean && run.clean;
        double worst = 0.0;
        for (int s = 0; s < steps; ++s) worst = Worst(worst, std::fabs(run.head[s] - exact[s]) / ur);
        const double setError = RelativeError(run.head[21], set);
        const double loop = run.head[54] - run.head[10];
        setErrors.push_back(setError);
        m.Row("rows")
            .Set("elements", Format("%d", n))
            .Set("ur", Format("%.6f", run.head[10] * 1e3))
            .Set("set", Format("%.6f", run.head[21] * 1e3))
            .Set("exactSet", Format("%.6f", set * 1e3))
            .Set("setError", Sci(setError))
            .Set("tension", Format("%.6f", run.head[32] * 1e3))
            .Set("worst", Sci(worst))
            .Set("loop", Format("%.2e", loop * 1e3));
        if (n == 1000) {
            setError1000 = setError;
            stepError1000 = worst;
            loop1000 = std::fabs(loop) / ur;
        }
        if (n == 100) r100 = run;
    }
    const auto setErrorAt = [&](int n) { return setErrors[n == 10 ? 0 : n == 100 ? 1 : n == 500 ? 2 : 3]; };
    const PairOrders order = Pairwise(setErrorAt);
    const double setTolerance = 1e-6;
    const double stepTolerance = 1e-6;
    const double loopTolerance = 1e-9;
    m.Set("orders", OrdersText(order));
    m.Set("toleranceSet", Tol(setTolerance));
    m.Set("toleranceStep", Tol(stepTolerance));
    m.Set("toleranceLoop", Tol(loopTolerance));
    m.Verify(name, "permanent set u0, 1000 elements", setError1000, setTolerance, OrdersText(order));
    m.Verify(name, "every step / ur, 1000 elements", stepError1000, stepTolerance);
    m.Verify(name, "loop closure / ur, 1000 elements", loop1000, loopTolerance);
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

    m.Set("steps", Format("%zu", in.forces.size()));
    SetCaseFile(m, "case06-cycles.kst", in, 100);
    m.Set("stateTolerance", Tol(kStateTolerance));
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
        m.Row("rows")
            .Set("elements", Format("%d", n))
            .Set("worst", Sci(worst))
            .Set("step", Format("%d", at))
            .Set("passes", Format("%d", passes))
            .Set("down", Format("%d", down))
            .Set("up", Format("%d", up))
            .Set("full", Format("%d", full))
            .Set("apart", Format("%d", apart))
            .Set("same", same ? "yes" : "NO");
        if (n == 100) r100 = run;
    }
    const double balanceTolerance = 1e-8;
    m.Set("tolerance", Tol(balanceTolerance));
    m.Verify(name, "out-of-balance by the manual's spring laws, every step, 10 to 1000 el.", worstAll,
             balanceTolerance);
    m.Require(name, "every analysis and its second run", allSame,
              allSame ? "completed without a message, bit-identical" : "failed, warned or differ");
    m.Require(name, "history", everyState, everyState ? "reaches every spring and point state" : "misses a state");

    Figure fig = LoadDisplacementFigure("case6-cycles.png", "Case 6: cyclic history, 100 elements");
    Series s{"KST99, 100 elements: one point per step", {{0.0, 0.0}}, Series::Style::Squares, 1};
    for (std::size_t i = 0; i < r100.head.size(); ++i) s.points.emplace_back(r100.head[i] * 1e3, in.forces[i]);
    double uMin = 0.0, uMax = 0.0;
    for (const auto& p : s.points) {
        uMin = std::min(uMin, p.first);
        uMax = std::max(uMax, p.first);
    }
    fig.series = {s};
    AddCapacityLines(fig, uMin, uMax, qc, qs);
    m.figures.push_back(fig);
}

const int kOrderCounts[] = {10, 100, 500, 1000};

void CasePointSpring(Manual& m) {
    const std::string name = "9 Point resistance and its set";
    PileInput in = UniformPile();
    in.pointResistance = 300.0;
    in.pointQuake = 0.002;
    in.layers = {{20.0, 20.0, 0.0, 0.0, 0.05}};
    for (int i = 1; i <= 9; ++i) in.forces.push_back(100.0 * i);   // steps 1..9 to 900 kN
    for (int i = 8; i >= 5; --i) in.forces.push_back(100.0 * i);   // 10..13 back to 500 kN
    for (int i = 6; i <= 10; ++i) in.forces.push_back(100.0 * i);  // 14..18 on to 1000 kN
    for (int i = 9; i >= 0; --i) in.forces.push_back(100.0 * i);   // 19..28 to zero
    const PointPile pile{in.ea,        20.0, ShaftStiffness(in, in.layers[0]), PointStiffness(in), in.pointResistance,
                         in.pointQuake};
    const std::vector<PointStep> exact = PointSpringHistory(pile, in.forces);
    double peak = 0.0;
    for (const PointStep& s : exact) peak = std::max(peak, s.head);

    SetPile(m, in);
    SetLayers(m, in);
    SetCaseFile(m, "case09-point-resistance.kst", in, 100);
    m.Set("shaftQuake", Format("%g", in.layers[0].q));
    m.Set("peak", Format("%.4f", peak * 1e3));
    Run r1000;
    std::vector<double> headErrors, setErrors;
    bool clean = true;
    bool statesAgree = true;
    Run r100;
    for (int n : kOrderCounts) {
        Run run = Analyse(in, n);
        clean = clean && run.clean;
        double worstHead = 0.0, worstSet = 0.0;
        for (std::size_t s = 0; s < exact.size(); ++s) {
            worstHead = Worst(worstHead, std::fabs(run.head[s] - exact[s].head) / peak);
            worstSet = Worst(worstSet, std::fabs(run.pointSet[s] - exact[s].set) / peak);
            if (n == 1000) statesAgree = statesAgree && run.pointStates[s] == exact[s].state;
        }
        headErrors.push_back(worstHead);
        setErrors.push_back(worstSet);
        if (n == 1000) r1000 = run;
        if (n == 100) r100 = run;
    }
    int states[3] = {0, 0, 0};
    for (std::size_t s = 0; s < exact.size(); ++s) {
        ++states[exact[s].state + 1];
        const int st = static_cast<int>(s) + 1;
        if (st % 3 != 0 && st != 10 && st != 13 && st != 28) continue;
        m.Row("steps")
            .Set("step", Format("%d", st))
            .Set("force", Format("%g", in.forces[s]))
            .Set("state", PointStateName(exact[s].state))
            .Set("head", Format("%.6f", exact[s].head * 1e3))
            .Set("tip", Format("%.6f", exact[s].tip * 1e3))
            .Set("set", Format("%.6f", exact[s].set * 1e3))
            .Set("head1000", Format("%.6f", r1000.head[s] * 1e3))
            .Set("set1000", Format("%.6f", r1000.pointSet[s] * 1e3))
            .Set("state1000", PointStateName(r1000.pointStates[s]));
    }
    const auto at = [](const std::vector<double>& e) {
        return [&e](int n) { return e[n == 10 ? 0 : n == 100 ? 1 : n == 500 ? 2 : 3]; };
    };
    const PairOrders headOrder = Pairwise(at(headErrors));
    const PairOrders setOrder = Pairwise(at(setErrors));
    const double tolerance = 1e-6;
    for (std::size_t i = 0; i < 4; ++i)
        m.Row("rows")
            .Set("elements", Format("%d", kOrderCounts[i]))
            .Set("headError", Sci(headErrors[i]))
            .Set("setError", Sci(setErrors[i]));
    m.Set("orders", OrdersText(headOrder));
    m.Set("ordersSet", OrdersText(setOrder));
    m.Set("elastic", Format("%d", states[1]));
    m.Set("resistance", Format("%d", states[2]));
    m.Set("separated", Format("%d", states[0]));
    m.Set("tolerance", Tol(tolerance));
    m.Verify(name, "u(0) every step / max u(0), 1000 el.", headErrors[3], tolerance, OrdersText(headOrder));
    m.Verify(name, "point set every step / max u(0), 1000 el.", setErrors[3], tolerance, OrdersText(setOrder));
    m.Require(name, "point states", statesAgree && states[0] > 0 && states[1] > 0 && states[2] > 0,
              statesAgree ? "as the closed form, all three reached" : "differ from the closed form");
    m.RequireClean(name, "every analysis", clean);

    Figure fig = LoadDisplacementFigure("case9-point.png", "Case 9: the point at its resistance, and unloading");
    Series closed{"closed form (steps joined in order)", {{0.0, 0.0}}, Series::Style::Line, 0};
    for (std::size_t s = 0; s < exact.size(); ++s) closed.points.emplace_back(exact[s].head * 1e3, in.forces[s]);
    Series pts{"KST99, 100 elements", {}, Series::Style::Squares, 1};
    for (std::size_t s = 0; s < exact.size(); ++s) pts.points.emplace_back(r100.head[s] * 1e3, in.forces[s]);
    fig.series = {closed, pts};
    m.figures.push_back(fig);
}

void CaseGradedStiffness(Manual& m, Convergence& conv) {
    const std::string name = "10 Stiffness growing with depth";
    PileInput in = UniformPile();
    in.layers = {{20.0, 5.0, 10.0, 0.3, 0.01}};
    const double force = 400.0;
    in.forces = {force};
    const Layer& l = in.layers[0];
    const GradedPile pile{in.ea, 20.0, in.circumference * l.c / l.q, in.circumference * l.f * l.w / l.q,
                          PointStiffness(in)};
    const int intervals = 8000;
    const std::vector<double> reference = GradedProfile(pile, force, intervals);
    const double halfError = std::fabs(GradedProfile(pile, force, intervals / 2)[0] - reference[0]) / reference[0];

    m.Set("force", Format("%g", force));
    SetPile(m, in);
    SetLayers(m, in);
    SetCaseFile(m, "case10-graded-stiffness.kst", in, 100);
    m.Set("intervals", Format("%d", intervals));
    m.Set("k0", Format("%g", pile.k0));
    m.Set("k1", Format("%g", pile.k1));
    m.Set("head", Format("%.7f", reference[0] * 1e3));
    m.Set("halfError", Sci(halfError));
    std::vector<ElasticErrors> rows;
    bool elastic = true;
    for (int n : kCounts) {
        const Run run = Analyse(in, n);
        double profile = 0.0;
        for (int i = 0; i <= n; ++i)
            profile = Worst(profile, std::fabs(run.profiles.back()[static_cast<std::size_t>(i)] -
                                               reference[static_cast<std::size_t>(i * (intervals / n))]) /
                                         reference[0]);
        elastic = elastic && run.slipping.back() == 0 && run.slippingUp.back() == 0 && run.pointStates.back() == 0;
        rows.push_back(
            {n, run.head.back(), reference[0], RelativeError(run.head.back(), reference[0]), profile, run.clean});
        conv.case10.emplace_back(n, rows.back().headError);
    }
    ElasticResults(m, name, rows, {5e-7, 5e-7, 0.01});
    m.Require(name, "every spring and the point", elastic, elastic ? "elastic by the manual's rule" : "not elastic");
}

void CaseSlipAcrossLayers(Manual& m, Convergence& conv) {
    const std::string name = "11 Slip across a layer boundary";
    PileInput in = UniformPile();
    in.layers = {{6.0, 10.0, 0.0, 0.0, 0.01}, {14.0, 30.0, 0.0, 0.0, 0.01}};
    for (int i = 1; i <= 30; ++i) in.forces.push_back(50.0 * i);
    LayeredSlipPile pile{in.ea, {}, PointStiffness(in)};
    for (const Layer& l : in.layers) pile.layers.push_back({l.h, ShaftStiffness(in, l), l.c * in.circumference});
    std::vector<double> exact;
    for (double f : in.forces) exact.push_back(LayeredVirginHeadDisplacement(pile, f));

    SetPile(m, in);
    SetLayers(m, in);
    SetCaseFile(m, "case11-slip-across-layers.kst", in, 100);
    m.Set("upper", Format("%g", in.layers[0].h));
    m.Set("steps", Format("%zu", in.forces.size()));
    m.Set("stepForce", Format("%g", in.forces[0]));
    m.Set("lastForce", Format("%g", in.forces.back()));
    m.Set("boundarySlip", Format("%.3f", LayeredSlipForce(pile, 6.0)));
    m.Set("wholeSlip", Format("%.3f", LayeredSlipForce(pile, 20.0)));
    std::vector<double> errors;
    bool clean = true;
    for (int n : kCounts) {
        const Run run = Analyse(in, n);
        clean = clean && run.clean;
        double worst = 0.0;
        int at = 0;
        for (std::size_t s = 0; s < exact.size(); ++s) {
            const double e = RelativeError(run.head[s], exact[s]);
            if (Replaces(e, worst)) {
                worst = e;
                at = static_cast<int>(s) + 1;
            }
        }
        errors.push_back(worst);
        conv.case11.emplace_back(n, worst);
        m.Row("rows")
            .Set("elements", Format("%d", n))
            .Set("error", Sci(worst))
            .Set("step", Format("%d", at))
            .Set("slipping", Format("%.2f", run.slipping.back() * 20.0 / n));
    }
    const PairOrders order = Pairwise([&](int n) {
        return errors[static_cast<std::size_t>(std::find(std::begin(kCounts), std::end(kCounts), n) -
                                               std::begin(kCounts))];
    });
    const double tolerance = 2e-6;
    const double leastOrder = 1.0;
    m.Set("front", Format("%.4f", LayeredSlipDepth(pile, in.forces.back())));
    m.Set("orders", OrdersText(order));
    m.Set("tolerance", Tol(tolerance));
    m.Set("leastOrder", Tol(leastOrder));
    m.Verify(name, "u(0) over all steps, 1000 elements", errors.back(), tolerance, OrdersText(order));
    m.VerifyOrder(name, "orders: shortfall below " + Tol(leastOrder),
                  Worst(0.0, leastOrder - std::min({order.decade1, order.decade2, order.last})), 0.0);
    m.RequireClean(name, "every analysis", clean);
}

void CaseStepSize(Manual& m) {
    const std::string name = "12 Load-step size";
    PileInput base = UniformPile();
    const double target = 1300.0;
    PileInput one = base, two = base, many = base;
    one.forces = {target};
    two.forces = {target / 2.0, target};
    for (int i = 1; i <= 26; ++i) many.forces.push_back(target * i / 26.0);
    SetCaseFile(m, "case12-one-step.kst", one, 100);
    m.Set("target", Format("%g", target));
    m.Set("many", Format("%zu", many.forces.size()));
    double worst = 0.0;
    bool clean = true;
    for (int n : {10, 100, 1000}) {
        const Run a = Analyse(one, n), b = Analyse(two, n), c = Analyse(many, n);
        clean = clean && a.clean && b.clean && c.clean;
        double d = 0.0;
        for (std::size_t i = 0; i < a.profiles.back().size(); ++i) {
            d = Worst(d, std::fabs(a.profiles.back()[i] - b.profiles.back()[i]) / a.head.back());
            d = Worst(d, std::fabs(a.profiles.back()[i] - c.profiles.back()[i]) / a.head.back());
        }
        worst = Worst(worst, d);
        m.Row("rows")
            .Set("elements", Format("%d", n))
            .Set("one", Format("%.9f", a.head.back() * 1e3))
            .Set("two", Format("%.9f", b.head.back() * 1e3))
            .Set("many", Format("%.9f", c.head.back() * 1e3))
            .Set("difference", Sci(d));
    }
    const double tolerance = 1e-12;
    m.Set("tolerance", Tol(tolerance));
    m.Verify(name, "1, 2 and 26 steps: profile difference / u(0)", worst, tolerance);
    m.RequireClean(name, "every analysis", clean);
}

void CaseZigZag(Manual& m) {
    const std::string name = "13 Elements too long: zig-zag";
    PileInput in = UniformPile();
    in.ea = 1.0e5;
    in.layers = {{20.0, 50.0, 0.0, 0.0, 0.001}};
    in.forces = {10.0};
    const double k = ShaftStiffness(in, in.layers[0]);
    const double lambda = std::sqrt(k / in.ea);

    SetPile(m, in);
    SetLayers(m, in);
    SetCaseFile(m, "case13-zig-zag.kst", in, 10);
    m.Set("force", Format("%g", in.forces[0]));
    m.Set("k", Format("%g", k));
    m.Set("lambda", Format("%.5f", lambda));
    m.Set("lambdaL", Format("%.3f", lambda * 20.0));
    double worst = 0.0;
    bool adviceRight = true;
    bool clean = true;
    int least = 0;
    for (int n = 1000; n >= 10 && lambda * 20.0 / n <= kMeshAdviceLambdaH; --n) least = n;
    std::string leastAdvice;
    for (int n : {10, 12, 15, 20, 24, 25, 50, 100}) {
        const Run run = Analyse(in, n);
        clean = clean && run.clean;
        const double x = lambda * 20.0 / n;
        const double ratio = run.profiles.back()[1] / run.profiles.back()[0];
        const double r = DiscreteNodeRatio(x);
        worst = Worst(worst, std::fabs(ratio - r));
        std::string advice = "none";
        for (const std::string& a : MeshAdvice(*MakeProblem(in, n)))
            if (a.find("lambda*h") != std::string::npos) advice = a;
        const bool given = advice != "none";
        adviceRight = adviceRight && given == (x > kMeshAdviceLambdaH);
        if (given) {
            adviceRight = adviceRight && advice.find(Format("at least %d elements", least)) != std::string::npos;
            if (leastAdvice.empty()) leastAdvice = advice;
        }
        m.Row("rows")
            .Set("elements", Format("%d", n))
            .Set("lambdaH", Format("%.3f", x))
            .Set("ratio", Format("%+.6f", ratio))
            .Set("r", Format("%+.6f", r))
            .Set("decay", Format("%.6f", std::exp(-x)))
            .Set("error", Format("%+.1f", (r - std::exp(-x)) / std::exp(-x) * 100.0))
            .Set("advice", given ? "given" : "none");
    }
    const auto decayError = [](double x) { return (DiscreteNodeRatio(x) - std::exp(-x)) / std::exp(-x) * 100.0; };
    m.Set("decayQuarter", Format("%+.1f", decayError(0.25)));
    m.Set("decayOne", Format("%+.1f", decayError(1.0)));
    m.Set("decayTwo", Format("%+.0f", decayError(2.0)));
    m.Set("adviceLimit", Format("%.1f", kMeshAdviceLambdaH));
    m.Set("least", Format("%d", least));
    m.Set("advice", leastAdvice);
    const double tolerance = 1e-9;
    m.Set("tolerance", Tol(tolerance));
    m.Verify(name, "node ratio against r", worst, tolerance);
    m.Require(name, "mesh advice on λh", adviceRight, adviceRight ? "where λh > limit, with the least count" : "wrong");
    m.RequireClean(name, "every analysis", clean);

    Figure fig{"case13-zig-zag.png",
               "Case 13: profiles with elements too long",
               "displacement u (mm)",
               "depth z (m)",
               true,
               false,
               {}};
    Series closed{"closed form", {}, Series::Style::Line, 0};
    for (int i = 0; i <= 400; ++i) {
        const double z = 20.0 * i / 400.0;
        closed.points.emplace_back(ElasticDisplacement(in.ea, Stretches(in), PointStiffness(in), 10.0, z) * 1e3, z);
    }
    fig.series.push_back(closed);
    const int counts[] = {10, 15, 25};
    const Series::Style styles[] = {Series::Style::Squares, Series::Style::Triangles, Series::Style::Circles};
    for (int i = 0; i < 3; ++i) {
        const Run run = Analyse(in, counts[i]);
        Series s{Format("KST99, %d elements (λh = %.2f), nodes joined", counts[i], lambda * 20.0 / counts[i]),
                 {},
                 Series::Style::Dashed,
                 i + 1};
        Series p{"", {}, styles[i], i + 1};
        for (std::size_t j = 0; j < run.depth.size(); ++j) {
            s.points.emplace_back(run.profiles.back()[j] * 1e3, run.depth[j]);
        }
        p.points = s.points;
        p.name = Format("KST99, %d elements, nodes", counts[i]);
        fig.series.push_back(s);
        fig.series.push_back(p);
    }
    m.figures.push_back(fig);
}

void CaseAxialForce(Manual& m) {
    const std::string name = "14 Load transfer N(z)";
    const double tolerance = 1e-6;
    const double orderTolerance = 0.1;
    double worst = 0.0;
    double orderWorst = 0.0;
    bool clean = true;
    Figure fig{"case14-axial-force.png",
               "Case 14: normal force N(z), two layers, F = 400 kN",
               "normal force N (kN)",
               "depth z (m)",
               true,
               false,
               {}};
    for (int pileIndex = 0; pileIndex < 2; ++pileIndex) {
        PileInput in = UniformPile();
        if (pileIndex == 1) in.layers = {{8.0, 10.0, 0.0, 0.0, 0.01}, {12.0, 40.0, 0.0, 0.0, 0.01}};
        const double force = 400.0;
        in.forces = {force};
        const auto stretches = Stretches(in);
        const double kTip = PointStiffness(in);
        std::vector<double> nodeErrors, slopeErrors;
        for (int n : kCounts) {
            const Run run = Analyse(in, n, true);
            clean = clean && run.clean;
            const std::vector<double>& u = run.profiles.back();
            const std::vector<double>& axial = run.axial.back();
            double eNode = 0.0, eSlope = 0.0;
            Series sNode{"KST99 reported N, 10 elements (nodes)", {}, Series::Style::Squares, 1};
            Series sSlope{"EA·u′ from KST99's u, 10 elements (midpoints)", {}, Series::Style::Triangles, 2};
            for (int i = 0; i <= n; ++i) {
                const double z = run.depth[static_cast<std::size_t>(i)];
                eNode = Worst(eNode, std::fabs(axial[static_cast<std::size_t>(i)] -
                                               ElasticAxialForce(in.ea, stretches, kTip, force, z)) /
                                         force);
                sNode.points.emplace_back(axial[static_cast<std::size_t>(i)], z);
                if (i == n) break;
                const double zm = (z + run.depth[static_cast<std::size_t>(i) + 1]) / 2.0;
                const double slope = in.ea * (u[static_cast<std::size_t>(i)] - u[static_cast<std::size_t>(i) + 1]) /
                                     (run.depth[static_cast<std::size_t>(i) + 1] - z);
                eSlope = Worst(eSlope, std::fabs(slope - ElasticAxialForce(in.ea, stretches, kTip, force, zm)) / force);
                sSlope.points.emplace_back(slope, zm);
            }
            nodeErrors.push_back(eNode);
            slopeErrors.push_back(eSlope);
            if (pileIndex == 1 && n == 10) {
                Series closed{"closed form", {}, Series::Style::Line, 0};
                for (int i = 0; i <= 400; ++i) {
                    const double z = 20.0 * i / 400.0;
                    closed.points.emplace_back(ElasticAxialForce(in.ea, stretches, kTip, force, z), z);
                }
                fig.series = {closed, sNode, sSlope};
            }
            m.Row("rows")
                .Set("pile", Format("%d", pileIndex + 1))
                .Set("elements", Format("%d", n))
                .Set("node", Sci(eNode))
                .Set("slope", Sci(eSlope));
        }
        const auto at = [&](const std::vector<double>& e) {
            return [&e](int n) {
                return e[static_cast<std::size_t>(std::find(std::begin(kCounts), std::end(kCounts), n) -
                                                  std::begin(kCounts))];
            };
        };
        const PairOrders oNode = Pairwise(at(nodeErrors));
        const PairOrders oSlope = Pairwise(at(slopeErrors));
        worst = Worst(worst, Worst(nodeErrors.back(), slopeErrors.back()));
        orderWorst = Worst(orderWorst, Worst(OrderDistance(oNode, 2.0), OrderDistance(oSlope, 2.0)));
        m.Row("orders")
            .Set("pile", Format("%d", pileIndex + 1))
            .Set("node", OrdersText(oNode))
            .Set("slope", OrdersText(oSlope));
        if (pileIndex == 0) m.Set("force", Format("%g", force));
    }
    m.Set("tolerance", Tol(tolerance));
    m.Set("toleranceOrder", Tol(orderTolerance));
    m.Verify(name, "N at the nodes and EA·u′, 1000 elements", worst, tolerance);
    m.VerifyOrder(name, "orders: distance from 2", orderWorst, orderTolerance);
    m.RequireClean(name, "every analysis", clean);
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
    fig.series.push_back({"case 3: progressive slip", c.case3, Series::Style::Triangles, 3});
    fig.series.push_back({"case 10: stiffness growing with depth", c.case10, Series::Style::Crosses, 4});
    fig.series.push_back({"case 11: slip across a layer boundary", c.case11, Series::Style::Squares, 4});
    const double e = c.case1.front().second;
    fig.series.push_back({"slope -2", {{10.0, e * 4.0}, {1000.0, e * 4.0 * 1e-4}}, Series::Style::Dashed, 0});
    return fig;
}

}  // namespace

std::string FigureData(const Figure& figure) {
    std::string text = "# " + figure.title + "\n# x: " + figure.xLabel + "\n# y: " + figure.yLabel + "\n";
    for (const Series& s : figure.series) {
        text += "\n# series: " + s.name + "\n";
        for (const auto& [x, y] : s.points) text += Format("%.9g,%.9g\n", x, y);
    }
    return text;
}

std::string FigureDataHash(const Figure& figure) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const unsigned char c : FigureData(figure)) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return Format("%016llx", static_cast<unsigned long long>(h));
}

// The manual's words, filled in with the numbers computed now.
bool ReadTemplate(std::string& text) {
    std::ifstream in(KST99_MANUAL_TEMPLATE, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Runs a case; the numbers it sets are named after it in the template (case1.k).
template <class Set>
void CaseInTemplate(Manual& m, const std::string& scope, Set set) {
    m.scope = scope;
    set();
    m.scope.clear();
}

Verification RunVerification() {
    Manual m;
    Convergence conv;
    CaseInTemplate(m, "case1.", [&] { CaseElasticUniform(m, conv); });
    CaseInTemplate(m, "case2.", [&] { CaseElasticLayers(m, conv); });
    CaseInTemplate(m, "case3.", [&] { CaseProgressiveSlip(m, conv); });
    CaseInTemplate(m, "case4.", [&] { CaseCapacity(m); });
    CaseInTemplate(m, "case5.", [&] { CaseMasing(m); });
    CaseInTemplate(m, "case6.", [&] { CaseEquilibrium(m); });
    CaseInTemplate(m, "case9.", [&] { CasePointSpring(m); });
    CaseInTemplate(m, "case10.", [&] { CaseGradedStiffness(m, conv); });
    CaseInTemplate(m, "case11.", [&] { CaseSlipAcrossLayers(m, conv); });
    CaseInTemplate(m, "case12.", [&] { CaseStepSize(m); });
    CaseInTemplate(m, "case13.", [&] { CaseZigZag(m); });
    CaseInTemplate(m, "case14.", [&] { CaseAxialForce(m); });
    m.figures.push_back(ConvergenceFigure(conv));

    Verification v;
    m.values.Set("version", KST99_VERSION_TEXT);
    m.values.DeclareBlock("summary");
    for (const Check& c : m.checks) {
        const bool measured = c.tolerance > 0.0 || c.isOrder;
        const std::string tol = c.isOrder ? Format("%.2f", c.tolerance) : measured ? Sci(c.tolerance) : "–";
        const std::string err = c.isOrder  ? Format("%.2f", c.error)
                                : measured ? Sci(c.error)
                                           : (c.passed ? "–" : "failed");
        m.values.AddRow("summary")
            .Set("case", c.caseName)
            .Set("quantity", c.quantity)
            .Set("tolerance", tol)
            .Set("error", err)
            .Set("orders", c.order)
            .Set("result", c.passed ? "pass" : "**FAIL**");
        if (!c.passed)
            v.failures.push_back("case " + c.caseName + ", " + c.quantity + ": error " + err + " above " + tol);
    }
    std::string words;
    if (!ReadTemplate(words)) {
        v.templateFaults.push_back(std::string("cannot read the manual's template ") + KST99_MANUAL_TEMPLATE);
    } else {
        FilledTemplate filled = FillTemplate(words, m.values);
        v.markdown = std::move(filled.text);
        v.templateFaults = std::move(filled.faults);
    }
    v.figures = m.figures;
    v.files = m.files;
    for (const Figure& f : m.figures) {
        std::string csv = f.file;
        csv.replace(csv.size() - 4, 4, ".csv");
        v.files.push_back({"verification/" + csv, FigureData(f)});
    }
    return v;
}

}  // namespace kst::verify
