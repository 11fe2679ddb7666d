// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "Verification.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

#include "ClosedForm.h"
#include "analysis/PileResults.h"
#include "analysis/RunAnalysis.h"
#include "datafile/DataFile.h"
#include "model/Problem.h"

namespace kst::verify {
namespace {

// ---------------------------------------------------------------- the runs

struct Layer {
    // Thickness h (m), strength c at zero stress (kN/m²), unit weight w (kN/m³), stress ratio f
    // and quake q (m). The piles below are written as brace lists, so the order matters: {4, 5, 8,
    // 0.3, 0.01} is 4 m of soil with strength 5 + 0.3·σ′. q divides the strength to give the
    // stiffness and must not be zero.
    double h, c, w, f, q;
};

// One description feeds three independent readers: MakeProblem for the program's analysis,
// BuildOwnModel for the manual's discrete model, and the closed forms. A change to a field's
// meaning has to reach all three. Forces are in kN, positive downward, and element i of the list
// is loading step i + 1.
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
    // The pile is as long as its layers together; n must be at least 1. For the layered pile of 10
    // m and n = 100 an element is 0.1 m long.
    const double delta = length / n;
    m.depth.push_back(0.0);
    m.stress.push_back(0.0);
    std::size_t k = 0;
    double top = 0.0;
    for (int e = 0; e < n; ++e) {
        // The midpoint is taken from the accumulated node depth, before the new node is appended.
        const double mid = m.depth.back() + delta / 2.0;
        m.depth.push_back(m.depth.back() + delta);
        // A plain test and not a loop, so one element moves down by one layer at most. With layers
        // of 1.0, 0.1 and 8.9 m and 1 m elements, the second element (midpoint 1.5) steps into the
        // 0.1 m layer although its midpoint lies in the third. The strict comparison leaves a
        // midpoint on a boundary in the upper layer. The index cannot pass the last layer, whose
        // bottom is the pile's end, below every midpoint.
        if (top + in.layers[k].h < mid) {
            top += in.layers[k].h;
            ++k;
        }
        const Layer& l = in.layers[k];
        // The whole element adds the weight of the layer it took, even when a boundary crosses it,
        // so a wrongly taken layer also shifts the stress of the elements below.
        m.stress.push_back(m.stress.back() + l.w * delta);
        const double mean = (m.stress[static_cast<std::size_t>(e)] + m.stress.back()) / 2.0;
        // Strength at the mean stress times the element's shaft area. For the first 1 m element of
        // the layered pile the stresses are 0 and 8, the mean 4, so (0.3·4 + 5)·3·1 = 18.6 kN.
        const double capacity = (l.f * mean + l.c) * in.circumference * delta;
        m.layer.push_back(static_cast<int>(k));
        m.capacity.push_back(capacity);
        m.quake.push_back(l.q);
        // Chosen so that the elastic force reaches the capacity exactly at the quake: 18.6 kN over
        // 0.01 m gives 1860 kN/m.
        m.stiffness.push_back(capacity / l.q);
        m.shaftCapacity += capacity;
    }
    // The lower bound keeps the division below away from zero. A resistance of zero then gives a
    // stiffness of zero, which is how a floating pile is described.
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
        // The comparison includes the bottom, in line with the strict test of BuildOwnModel: for
        // layers of 2.5 and 7.5 m the depth 2.5 belongs to the first in both.
        if (z <= bottom) return static_cast<int>(k);
    }
    // A depth that rounding puts just below the last bottom still belongs to the last layer.
    return static_cast<int>(in.layers.size()) - 1;
}

// What an analysis gave, step by step (index 0 is step 1), and what the
// manual's own spring laws make of its displacements.
struct Run {
    // Holds this value until Analyse stores what RunAnalysis returned.
    AnalysisOutcome outcome = AnalysisOutcome::Abandoned;
    std::vector<std::string> messages;
    std::vector<double> depth;                  // node depths, m
    std::vector<std::vector<double>> profiles;  // node displacements of each step, m
    std::vector<std::vector<double>> axial;     // the analysis's N at the nodes of each step, kN (when asked)
    std::vector<double> head;                   // stepDisplacement of each step, m
    // The work record's iteration count as it stood when each step was reported solved; 0 for a
    // step that was not made.
    std::vector<int> passes;
    // From the manual's own spring laws, following the sets from step to step:
    std::vector<double> residual;  // relative out-of-balance of each step
    std::vector<int> slipping;     // shaft springs slipping downward in each step
    std::vector<int> slippingUp;
    std::vector<int> pointStates;
    std::vector<double> pointSet;  // after each step's sets moved, m
    double shaftCapacity = 0.0;    // the analysis's sum of the elements' downward capacities, kN
    // Built by Analyse for the same element count, so its elements match those of the profiles one
    // to one.
    OwnModel own;
    bool clean = false;  // every step made, without a message
};

// Collects the profile of every step (and, when asked, the normal force that
// the analysis reports).
class CollectingObserver final : public AnalysisObserver {
public:
    // Keeps references only, so the problem, the work record and the run must outlive the
    // observer. Analyse holds the problem and the run as locals beside it and gets the work record
    // from its caller.
    CollectingObserver(const Problem& problem, const AnalysisWork& work, Run& run, bool takeResults)
        : problem_(problem), work_(work), run_(run) {
        // Stays null unless asked for; StepSolved takes this pointer as the sign that normal
        // forces are wanted.
        if (takeResults) results_ = std::make_unique<StepResults>();
    }
    void ShowAnalysisMessage(const char* text) override { run_.messages.emplace_back(text); }
    // Takes copies out of the work record at the moment the step is solved, so the collected
    // profiles do not depend on what later steps write there. The four vectors grow together,
    // which keeps one index valid for a step in each of them, apart from the axial one when it was
    // not asked for.
    void StepSolved(int step) override {
        const int n = problem_.elementCount;
        const double* u = work_.nodeDisplacement;
        // n elements have n + 1 nodes, hence the end pointer at n + 1.
        run_.profiles.emplace_back(u, u + n + 1);
        // Steps are numbered from 1 here, as MakeProblem stores the forces, while the vectors
        // start at 0: step s ends up at index s - 1.
        run_.head.push_back(problem_.stepDisplacement[step]);
        run_.passes.push_back(work_.iterationCount);
        if (results_) {
            // One StepResults is filled anew for each step and the part of interest copied out of
            // it.
            TakeStepResults(problem_, work_, step, *results_);
            run_.axial.emplace_back(results_->nodeAxialForce, results_->nodeAxialForce + n + 1);
        }
    }
    // Nothing to do in these two: Analyse reads the outcome from the return value of RunAnalysis.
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
    // The springs start without a permanent set, that is from a pile at rest, whatever the work
    // record held before.
    std::vector<double> set(n, 0.0);
    double pointSet = 0.0;
    // One round per step, in order, because each step is judged against the sets that the one
    // before left. Steps that the analysis did not make hold not-a-number: the comparisons below
    // are then false, the force stays not-a-number and so does the residual.
    for (std::size_t s = 0; s < run.profiles.size(); ++s) {
        const std::vector<double>& u = run.profiles[s];
        double sum = 0.0;
        double magnitude = 0.0;
        int down = 0, up = 0;
        for (std::size_t j = 0; j < n; ++j) {
            // A shaft spring acts on the mean of its element's two node displacements, measured
            // from where its set now stands.
            const double d = (u[j] + u[j + 1]) / 2.0 - set[j];
            double force = m.stiffness[j] * d;
            // Within the tolerance the spring still counts as elastic and keeps its elastic force,
            // slightly above the capacity. With a quake of 0.01 m, a relative displacement of
            // 0.0100005 m is elastic and 0.010002 m is slipping.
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
        // Measured against the set before this step. The same value decides below how the set
        // moves, so it must be taken before the set changes.
        const double d = u[n] - pointSet;
        double point = m.pointStiffness * d;
        int pointState = 0;
        if (d > m.pointQuake + kStateTolerance) {
            point = m.pointResistance;
            // The point is not symmetric: pushed past its quake it holds its resistance, lifted
            // off its set it carries nothing. Between the set and one tolerance above it the point
            // still counts as elastic.
            pointState = 1;
        } else if (d < -kStateTolerance) {
            point = 0.0;
            pointState = -1;
        }
        sum += point;
        magnitude += std::fabs(point);
        // The force that the springs, by the manual's laws, fail to balance. Displacements from an
        // analysis with another set, state or capacity would show up here.
        const double out = std::fabs(forces[s] - sum);
        // The sum of absolute spring forces keeps the divisor meaningful at zero top force after
        // slip, when springs pulling up and down cancel in the sum but not here.
        const double scale = std::max(std::fabs(forces[s]), magnitude);
        // An unloaded pile at rest has both values zero; the test avoids dividing zero by zero,
        // which would read as a failure.
        run.residual.push_back(out == 0.0 ? 0.0 : out / scale);
        run.slipping.push_back(down);
        run.slippingUp.push_back(up);
        run.pointStates.push_back(pointState);
        // The sets move only after the forces have been judged. Moved earlier, a slipping spring
        // would lie exactly at its quake and be taken for elastic.
        for (std::size_t j = 0; j < n; ++j) {
            const double mean = (u[j] + u[j + 1]) / 2.0;
            const double dj = mean - set[j];
            // The set trails the element by one quake. With q = 0.01 m, a mean of 0.013 m moves
            // the set from 0 to 0.003 m; unloading to 0.011 m then leaves 0.008 m, an elastic
            // spring.
            if (dj > m.quake[j]) set[j] = mean - m.quake[j];
            if (dj < -m.quake[j]) set[j] = mean + m.quake[j];
        }
        // Past the quake the set follows one quake behind the tip; below zero it goes up with the
        // tip, so the next push finds contact where the tip stands. Since the quake is positive,
        // at most one of the two applies.
        if (d > m.pointQuake) pointSet = u[n] - m.pointQuake;
        if (d < 0.0) pointSet = u[n];
        run.pointSet.push_back(pointSet);
    }
}

// Turns the manual's description into the program's own data record, which both the analysis and
// the case's data file use; a file written by CaseFile therefore describes the same problem that
// Analyse ran, up to the element count and the rounding of the forces in the file. Layers and
// steps must fit the record's arrays: the longest history, that of case 5, has 56 steps.
std::unique_ptr<Problem> MakeProblem(const PileInput& in, int elements) {
    auto p = std::make_unique<Problem>();
    // Done first, so that the fields set afterwards keep their values and those not mentioned here
    // have the defaults of a new problem.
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
    // Clears the entries behind the last step as well as entry 0, which no step uses: force i of
    // the list goes to i + 1.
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
    // The observer fills the run's profiles, heads, passes and messages during this call; the
    // lines after it read what remains in the work record.
    run.outcome = RunAnalysis(*problem, work, observer);
    run.depth.assign(work.nodeDepth, work.nodeDepth + elements + 1);
    // Summed from the analysis's own record, not from the manual's model, so that case 4 can set
    // the two against each other.
    for (int j = 0; j < elements; ++j) run.shaftCapacity += work.springCapacityDown[j];
    // Both conditions are needed, as an analysis may complete and still have sent a message.
    run.clean = run.outcome == AnalysisOutcome::Completed && run.messages.empty();
    // Steps an abandoned analysis did not make read as not-a-number, so they fail every comparison.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Brings the vectors to one entry per step, so the cases can index them by step without asking
    // whether the analysis got that far. An analysis of 26 steps that stopped after 20 gets six
    // more profiles of elements + 1 values.
    while (static_cast<int>(run.head.size()) < problem->stepCount) {
        run.profiles.emplace_back(elements + 1, nan);
        if (takeResults) run.axial.emplace_back(elements + 1, nan);
        run.head.push_back(nan);
        run.passes.push_back(0);
    }
    // The model comes before FollowSprings, which reads it, and the padding above before both, so
    // that each force has a profile.
    run.own = BuildOwnModel(in, elements);
    FollowSprings(in.forces, run);
    return run;
}

// Starts from a zeroed work record, so nothing of an earlier analysis can reach this one. Case 6
// uses the other overload on purpose, to show that leftovers make no difference.
Run Analyse(const PileInput& in, int elements, bool takeResults = false) {
    auto work = std::make_unique<AnalysisWork>();
    std::memset(work.get(), 0, sizeof(AnalysisWork));
    return Analyse(in, elements, *work, takeResults);
}

// ---------------------------------------------------------------- text

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Used for table rows and sentences alike. The result is limited to 1023 bytes, a longer one being
// cut; characters such as λ or ″ take two or three bytes each. The declaration above carries the
// printf attribute, so GCC and Clang check the arguments against the format.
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
    // std::max alone would not do: max(0.1, NaN) compares false and returns 0.1, so an analysis
    // that failed would look like one with a small error.
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return std::max(a, b);
}

// Whether error e should replace the worst so far: larger, or not a number.
bool Replaces(double e, double worst) { return !std::isnan(worst) && (std::isnan(e) || e > worst); }

// The exact value must not be zero. The cases whose reference passes through or returns to zero
// divide by a largest displacement instead.
double RelativeError(double value, double exact) { return std::fabs(value - exact) / std::fabs(exact); }

// Observed order of convergence between two element counts.
double ObservedOrder(double errorCoarse, double errorFine, int coarse, int fine) {
    // Assumes errors falling as a power of the element count: 1e-3 at 10 and 1e-5 at 100 elements
    // give log(100)/log(10) = 2. Both errors must be above zero. The cast matters: from 20 to 50
    // elements the ratio is 2.5, where integers would give 2.
    return std::log(errorCoarse / errorFine) / std::log(static_cast<double>(fine) / coarse);
}

// Errors to two significant digits, so that rounding noise does not reach the text.
std::string Sci(double v) { return Format("%.1e", v); }

// One summary row per checked quantity.
struct Check {
    std::string caseName;
    std::string quantity;
    // 0 for the rows made by Require, which have no measured quantity, and for the shortfall rows,
    // which isOrder tells apart; the summary prints them differently.
    double tolerance;
    double error;       // largest at 1000 elements (or the quantity's own measure)
    std::string order;  // observed order, or "–"
    bool passed;
    bool isOrder = false;  // the quantity is an order's distance
};

// Collects what the cases produce: the Markdown text in writing order, the checks for the summary,
// the figures and the data files. A case only appends, so the order of the calls in
// RunVerification is the order in the manual. RunVerification makes two more of these just for the
// text before and after the cases.
class Manual {
public:
    std::string text;
    std::vector<Check> checks;
    std::vector<Figure> figures;
    std::vector<ManualFile> files;

    // Without an argument it writes an empty line, which Markdown needs around tables, code blocks
    // and paragraphs.
    void Line(const std::string& s = "") { text += s + "\n"; }
    // Records a quantity with its tolerance; it fails when above it (or not a number).
    void Verify(const std::string& caseName, const std::string& quantity, double error, double tolerance,
                const std::string& order = "–") {
        checks.push_back({caseName, quantity, tolerance, error, order, error <= tolerance, false});
    }
    // An order's distance from what the method gives; printed with two decimals.
    void VerifyOrder(const std::string& caseName, const std::string& quantity, double distance, double tolerance) {
        // The shortfall checks pass a tolerance of 0 here, so they hold only when the shortfall is
        // exactly zero.
        checks.push_back({caseName, quantity, tolerance, distance, "–", distance <= tolerance, true});
    }
    void Require(const std::string& caseName, const std::string& quantity, bool ok, const std::string& what) {
        // A yes-or-no result is stored as error 0 or 1 against tolerance 0; the words in `what`
        // say in the summary which of the two it was.
        checks.push_back({caseName, quantity + ": " + what, 0.0, ok ? 0.0 : 1.0, "–", ok, false});
    }
    // Requires that the analyses of `quantity` all completed without a message.
    void RequireClean(const std::string& caseName, const std::string& quantity, bool clean) {
        Require(caseName, quantity, clean, clean ? "completed without a message" : "abandoned or warned");
    }
};

// Ascending, since the order columns compare neighbouring rows and the last entry is read as the
// 1000-element result. 10, 100, 500 and 1000 must stay in the list for Pairwise and At. Each count
// also divides 8000, as case 10 needs, and puts a node at 8 m of a 20 m pile, as case 2 needs.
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
    // 20 m of one layer: shaft stiffness 20·3/0.01 = 6000 kN/m² and strength 60 kN per metre, 1200
    // kN over the length. The point spring is 300/0.02 = 15000 kN/m. Several cases take this pile
    // and replace single fields, so a change here moves their numbers too.
    in.layers = {{20.0, 20.0, 0.0, 0.0, 0.01}};
    return in;
}

// The continuous counterpart of a layer without weight or friction: shaft
// stiffness c·C/q per metre, strength c·C per metre.
double ShaftStiffness(const PileInput& in, const Layer& l) { return l.c * in.circumference / l.q; }
double PointStiffness(const PileInput& in) { return in.pointResistance / in.pointQuake; }

// Valid for layers without weight or stress ratio, whose stiffness is constant. Case 10, with a
// growing stiffness, goes through GradedPile instead.
std::vector<ElasticStretch> Stretches(const PileInput& in) {
    std::vector<ElasticStretch> s;
    for (const Layer& l : in.layers) s.push_back({l.h, ShaftStiffness(in, l)});
    return s;
}

// Reads the first layer alone, so it suits the piles of one uniform layer; case 11 builds its
// LayeredSlipPile itself.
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
    // The stress is 32 kN/m² at the boundary and 92 at the point. The strength runs from 5 to 14.6
    // kN/m² in the upper layer and from 21.4 to 33.4 in the lower, so it jumps at 4 m: an element
    // across that depth makes the capacity err.
    in.layers = {{4.0, 5.0, 8.0, 0.3, 0.01}, {6.0, 15.0, 10.0, 0.2, 0.015}};
    return in;
}

// Shaft resistance of the layered pile, integrated layer by layer:
// C·∫(c + f·σ'(z)) dz with σ' growing by w per metre.
double ShaftResistance(const PileInput& in) {
    double sigmaTop = 0.0;
    double total = 0.0;
    for (const Layer& l : in.layers) {
        // The stress is linear within a layer, so the integral is exact. For the layered pile: 5·4
        // + 0.3·64 = 39.2, then 15·6 + 0.2·(192 + 180) = 164.4; together 203.6, times 3 m gives
        // 610.8 kN.
        total += l.c * l.h + l.f * (sigmaTop * l.h + l.w * l.h * l.h / 2.0);
        // Advanced after the layer has been summed, as the formula above needs the stress at the
        // layer's top.
        sigmaTop += l.w * l.h;
    }
    return in.circumference * total;
}

// Layers are numbered from 1 in the text, from 0 in the code.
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

// Analyses the pile once and measures it against the continuous solution. With `keep` the run
// itself is handed on for the figures; for other counts it is dropped, so not every set of
// profiles is held in memory.
ElasticErrors ElasticCase(const PileInput& in, int elements, double force, Run* keep) {
    Run run = Analyse(in, elements);
    const auto stretches = Stretches(in);
    const double kTip = PointStiffness(in);
    const double exact = force / ElasticHeadStiffness(in.ea, stretches, kTip);
    double profile = 0.0;
    for (int i = 0; i <= elements; ++i) {
        const double u = ElasticDisplacement(in.ea, stretches, kTip, force, run.depth[i]);
        // Divided by the head displacement and not by the local one, so that nodes deep down,
        // where the pile hardly moves, do not dominate. Worst lets a not-a-number through to the
        // check.
        profile = Worst(profile, std::fabs(run.profiles.back()[i] - u) / exact);
    }
    ElasticErrors e{elements, run.head.back(), exact, RelativeError(run.head.back(), exact), profile, run.clean};
    // Moves the run away, so it must stay behind the line that reads the head displacement and the
    // clean flag.
    if (keep) *keep = std::move(run);
    return e;
}

// Expects the rows from coarse to fine. The two order columns compare a row with the one above it,
// so the first row shows a dash.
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
    // The count must be among the rows: there is no test for a missing one before the result is
    // dereferenced.
    return *std::find_if(rows.begin(), rows.end(), [&](const ElasticErrors& r) { return r.elements == elements; });
}

// Observed orders between 10 and 100, 100 and 1000, and 500 and 1000 elements,
// from the largest errors at those counts.
struct PairOrders {
    double decade1;  // 10 -> 100
    double decade2;  // 100 -> 1000
    double last;     // 500 -> 1000
};

// Takes a function from element count to error, since the cases keep their errors in different
// containers. It must answer for 10, 100, 500 and 1000.
template <class ErrorAt>
PairOrders Pairwise(ErrorAt errorAt) {
    return {ObservedOrder(errorAt(10), errorAt(100), 10, 100), ObservedOrder(errorAt(100), errorAt(1000), 100, 1000),
            ObservedOrder(errorAt(500), errorAt(1000), 500, 1000)};
}

std::string OrdersText(const PairOrders& o) { return Format("%.2f / %.2f / %.2f", o.decade1, o.decade2, o.last); }

// The largest distance of the three orders from `expected`.
double OrderDistance(const PairOrders& o, double expected) {
    // Orders of 1.98, 2.00 and 2.03 against 2 give 0.03. An order that is not a number makes the
    // distance not-a-number, which fails its check.
    return Worst(Worst(std::fabs(o.decade1 - expected), std::fabs(o.decade2 - expected)), std::fabs(o.last - expected));
}

// A tolerance as the prose and the summary print it.
std::string Tol(double t) { return Format("%g", t); }

// The exact profile at 401 evenly spaced depths, with displacement in mm across and depth down,
// the layout of the profile figures.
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
    // The two flags are a downward y axis and double logarithmic axes, both off here; the series
    // are added by the case.
    return {file, title, "top displacement u(0) (mm)", "top force F (kN)", false, false, {}};
}

// The capacities in compression (Qs + Qp) and tension (-Qs), across a
// load-displacement figure from uMin to uMax (mm).
void AddCapacityLines(Figure& fig, double uMin, double uMax, double qc, double qs) {
    // The tension line has no point term and lies below zero, because the point carries nothing
    // when the pile is pulled up.
    fig.series.push_back({"capacity Qs + Qp (closed form)", {{uMin, qc}, {uMax, qc}}, Series::Style::Dashed, 0});
    fig.series.push_back({"capacity -Qs (closed form)", {{uMin, -qs}, {uMax, -qs}}, Series::Style::Dashed, 3});
}

// ---------------------------------------------------------------- the cases

struct Convergence {
    // Pairs of element count and relative error of u(0), filled by the cases in the order of
    // kCounts and drawn together by ConvergenceFigure. Cases 3 and 11 store the largest error over
    // their steps.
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
        // A run is kept only for the three counts that the figures show; for the others a null
        // pointer lets it go.
        Run* keep = n == 10 ? &shown.r10 : n == 100 ? &shown.r100 : n == 1000 ? &shown.r1000 : nullptr;
        rows.push_back(ElasticCase(in, n, force, keep));
        convergence.emplace_back(n, rows.back().headError);
    }
    return rows;
}

// Every `every`-th node of a run's last profile, as markers.
Series ProfileMarkers(const std::string& name, const Run& run, int every, Series::Style style, int colour) {
    Series s{name, {}, style, colour};
    // With every 10th of 101 nodes and every 100th of 1001, the finer runs show 11 markers at the
    // same depths as the 10-element run. `every` must be at least 1.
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
    // Set after the braces, which leave it at its default: only y is logarithmic here, unlike the
    // double logarithmic convergence figure.
    fig.logY = true;
    // The exact head displacement, the same divisor as in the table's profile error, so the
    // highest point of a curve is the figure in the table.
    const double u0 = ElasticDisplacement(in.ea, Stretches(in), PointStiffness(in), force, 0.0);
    const Run* runs[] = {&shown.r10, &shown.r100, &shown.r1000};
    const char* names[] = {"10 elements", "100 elements", "1000 elements"};
    for (int r = 0; r < 3; ++r) {
        // Colours 1 to 3 match the markers for 10, 100 and 1000 elements in the profile figure
        // beside it.
        Series s{names[r], {}, Series::Style::Line, r + 1};
        const Run& run = *runs[r];
        for (std::size_t i = 0; i < run.depth.size(); ++i) {
            const double e =
                std::fabs(run.profiles.back()[i] -
                          ElasticDisplacement(in.ea, Stretches(in), PointStiffness(in), force, run.depth[i])) /
                u0;
            // A node that agrees exactly has no place on a logarithmic axis. Not-a-number fails
            // the test too and is left out of the data.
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
                    const ElasticTolerances& tol, const std::string& figure) {
    // Serves cases 1, 2 and 10. It prints the table and the tolerances first and records the
    // checks last, from the same values, so the text cannot state a tolerance other than the one
    // applied.
    ElasticTable(m, rows);
    const PairOrders order = Pairwise([&](int n) { return At(rows, n).headError; });
    const PairOrders orderProfile = Pairwise([&](int n) { return At(rows, n).profileError; });
    m.Line(Format("Pairwise orders (10→100 / 100→1000 / 500→1000 elements): %s for u(0), %s for the profile.",
                  OrdersText(order).c_str(), OrdersText(orderProfile).c_str()));
    m.Line("Each is the order of a linear element with its shaft term at the midpoint; the last pair still shows");
    m.Line("it because the errors at 500 and 1000 elements lie far above the rounding of the solution.");
    m.Line();
    m.Line(Format("**Tolerance.** At 1000 elements the relative error of u(0) is at most %s and the profile error at",
                  Tol(tol.head).c_str()));
    m.Line(Format("most %s; each pairwise order of u(0) and of the profile lies within %s of 2.",
                  Tol(tol.profile).c_str(), Tol(tol.order).c_str()));
    m.Line();
    // Case 10 passes an empty text, as it has no profile figures.
    if (!figure.empty()) {
        m.Line(figure);
        m.Line();
    }
    m.Verify(name, "u(0), 1000 elements", At(rows, 1000).headError, tol.head, OrdersText(order));
    m.Verify(name, "profile, 1000 elements", At(rows, 1000).profileError, tol.profile, OrdersText(orderProfile));
    // One row covers both quantities: the worst of six orders has to lie within the tolerance.
    m.VerifyOrder(name, "orders of u(0) and profile: distance from 2",
                  Worst(OrderDistance(order, 2.0), OrderDistance(orderProfile, 2.0)), tol.order);
    const bool clean = std::all_of(rows.begin(), rows.end(), [](const ElasticErrors& r) { return r.clean; });
    m.RequireClean(name, "every analysis", clean);
}

// The data file of a case, written beside the manual so that a reader opens it
// in the window or runs it with the batch; the line that names it.
std::string CaseFile(Manual& m, const std::string& file, const PileInput& in, int elements) {
    // Builds the record afresh instead of taking the analysed one, so the file holds the problem
    // alone.
    auto problem = MakeProblem(in, elements);
    SetText(problem->fileName, file);
    // Marks the record as having no results before it is written, which is true: nothing has
    // analysed it.
    problem->resultsValid = false;
    std::ostringstream out;
    WriteDataFile(*problem, out);
    // The content is kept in memory. RunVerification returns it with its path, and writing it out
    // or comparing it is left to the caller.
    m.files.push_back({"verification/cases/" + file, out.str()});
    return Format(
        "Data file: [`cases/%s`](verification/cases/%s) (%d elements; the other rows change only the "
        "element count; the file holds forces to 0.001 kN).",
        file.c_str(), file.c_str(), elements);
}

// The simplest case, and the pattern for the others: build the input, write out the derivation
// with its numbers, run the element counts, print a table, state the tolerance, record the checks
// and add the figures. Text and checks go to the manual, the errors of u(0) to the convergence
// data.
void CaseElasticUniform(Manual& m, Convergence& conv) {
    const std::string name = "1 Elastic pile, uniform soil";
    PileInput in = UniformPile();
    const double force = 400.0;
    in.forces = {force};
    const double k = ShaftStiffness(in, in.layers[0]);
    // The inverse of the decay length: √(6000/2e6) = 0.0548 per metre, so λL is about 1.10.
    const double lambda = std::sqrt(k / in.ea);
    const double kTip = PointStiffness(in);
    // About 92400 kN/m, which gives 4.33 mm under 400 kN.
    const double kHead = ElasticHeadStiffness(in.ea, Stretches(in), kTip);
    // Needed only for the force at first slip quoted in the text, about 924 kN; it shows that the
    // elastic solution applies at 400 kN.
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
    m.Line(CaseFile(m, "case01-elastic-uniform.kst", in, 100));
    m.Line();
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
    // Filled by ElasticRuns on the next line and read by the two figures at the end.
    ShownRuns shown;
    const std::vector<ElasticErrors> rows = ElasticRuns(in, force, conv.case1, shown);
    m.Line("**Results.** One step of 400 kN; the profile error is the largest difference over all nodes,");
    m.Line("divided by the closed-form head displacement. The order is log(e₁/e₂)/log(n₂/n₁) between rows.");
    m.Line();
    // In the order of ElasticTolerances: error of u(0), error of the profile, distance of the
    // orders from 2.
    ElasticResults(m, name, rows, {1e-7, 2e-7, 0.01},
                   "![Case 1: displacement profile](verification/case1-profile.png)\n\n"
                   "![Case 1: error of the profile](verification/case1-profile-error.png)");

    m.figures.push_back(
        ElasticProfileFigure("case1-profile.png", "Case 1: elastic pile, uniform soil, F = 400 kN", in, force, shown));
    m.figures.push_back(
        ProfileErrorFigure("case1-profile-error.png", "Case 1: error of the displacement profile", in, force, shown));
}

// Runs the two-layer pile twice over: once with the boundary on a node, where the second order of
// case 1 must appear, and once with it inside an element, where the error against the true
// boundary falls to first order and has to stay within a computed bound.
void CaseElasticLayers(Manual& m, Convergence& conv) {
    const std::string name = "2 Elastic pile, two layers";
    PileInput in = UniformPile();
    // Stiffness 10·3/0.01 = 3000 kN/m² above and 12000 below. The boundary at 8 m is a whole
    // number of elements for each count: 4 elements of 2 m at n = 10, 400 of 0.02 m at n = 1000.
    in.layers = {{8.0, 10.0, 0.0, 0.0, 0.01}, {12.0, 40.0, 0.0, 0.0, 0.01}};
    const double force = 400.0;
    in.forces = {force};
    const double k1 = ShaftStiffness(in, in.layers[0]);
    const double k2 = ShaftStiffness(in, in.layers[1]);
    const double kTip = PointStiffness(in);
    // The head stiffness of the lower layer standing on the point spring, which is what the upper
    // layer feels at its foot. It serves the text only; kHead is computed from both layers at
    // once.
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
    m.Line(CaseFile(m, "case02-elastic-two-layers.kst", in, 100));
    m.Line();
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
    m.Line("**The discrete model.** Each element takes its layer by the layer rule of case 4; with the boundary on");
    m.Line("a node every element lies wholly in one layer, takes that layer, and the error again falls as 1/n².");
    m.Line();
    ShownRuns shown;
    const std::vector<ElasticErrors> rows = ElasticRuns(in, force, conv.case2, shown);
    m.Line("**Results.** One step of 400 kN.");
    m.Line();
    ElasticResults(m, name, rows, {1e-7, 3e-7, 0.01},
                   "![Case 2: displacement profile](verification/case2-profile.png)\n\n"
                   "![Case 2: error of the profile](verification/case2-profile-error.png)");

    // The same pile with the boundary inside an element at every element count.
    const double inside = 8.333;
    // A copy with the boundary moved to 8.333 m. The length stays 20 m, so the depths of the nodes
    // do not change and the boundary is the only difference.
    PileInput off = in;
    off.layers[0].h = inside;
    off.layers[1].h = 20.0 - inside;
    // The exact head displacement as a function of the boundary depth. It is used three ways: at
    // the true boundary, at the boundary that the mesh gives, and for the derivative.
    const auto headOf = [&](double boundary) {
        return force / ElasticHeadStiffness(in.ea, {{boundary, k1}, {20.0 - boundary, k2}}, kTip);
    };
    const double exactOff = headOf(inside);
    // A central difference over 0.1 mm to either side, whose own error is of second order in that
    // distance.
    const double sensitivity = (headOf(inside + 1e-4) - headOf(inside - 1e-4)) / 2e-4;  // m of u(0) per m
    m.Line("**A boundary inside an element.** With both layers thicker than an element, the layer rule gives each");
    m.Line("element the layer of its midpoint (case 4 shows where it does not), and the layers carry no weight, so");
    m.Line(
        "the model's boundary is the element edge nearest to the true one, up to half an element away. The model is");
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
        // The element edge nearest to the true boundary. At n = 50 an element is 0.4 m, 8.333/0.4
        // = 20.83 rounds to 21, so the model's boundary lies at 8.4 m; at n = 1000 it lies at 8.34
        // m.
        const double moved = delta * std::round(inside / delta);
        const double toTrue = RelativeError(run.head.back(), exactOff);
        // Half an element is the farthest that the nearest edge can lie from the boundary. Times
        // the sensitivity this gives the largest shift of u(0), here made relative.
        const double bound = std::fabs(sensitivity) * delta / 2.0 / exactOff;
        const double toModel = RelativeError(run.head.back(), headOf(moved));
        // The bound covers the shifted boundary alone, so the discretisation error is allowed on
        // top, taken twice. A not-a-number compares false and so counts as beyond the bound.
        withinBound = withinBound && toTrue <= bound + 2.0 * toModel;
        m.Line(Format("| %d | %.2f | %.7f | %s | %s | %s |", n, moved, run.head.back() * 1e3, Sci(toTrue).c_str(),
                      Sci(bound).c_str(), Sci(toModel).c_str()));
        // Only the error against the model's boundary is checked with a fixed tolerance, as the
        // other one is ruled by the bound.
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
        ElasticProfileFigure("case2-profile.png", "Case 2: elastic pile, two layers, F = 400 kN", in, force, shown);
    m.figures.push_back(
        ProfileErrorFigure("case2-profile-error.png", "Case 2: error of the displacement profile", in, force, shown));
    Series boundary{"layer boundary", {}, Series::Style::Dashed, 4};
    // A level line at 8 m, from zero to the largest displacement of the profile in mm.
    boundary.points = {{0.0, 8.0}, {force / kHead * 1e3, 8.0}};
    fig.series.push_back(boundary);
    // Pushed only now, since push_back copies the figure and the boundary line had to be in it.
    m.figures.push_back(fig);
}

// Loads the uniform pile past first slip and compares u(0) at each of the 26 steps. The shaft's
// strength per metre is constant, so the exact solution is a function of the slip depth alone, and
// the element across the slip front is the new source of error.
void CaseProgressiveSlip(Manual& m, Convergence& conv) {
    const std::string name = "3 Progressive slip";
    PileInput in = UniformPile();
    for (int i = 1; i <= 26; ++i) in.forces.push_back(50.0 * i);
    const SlipPile pile = SlipOf(in);
    const double q = in.layers[0].q;
    const double f1 = FirstSlipForce(pile);
    // With the whole shaft slipping the point alone is left as a spring: 15000·0.01 + 60·20 = 1350
    // kN. The last step, 1300 kN, stays below it, as VirginHeadDisplacement requires.
    const double fEnd = SlipForce(pile, pile.length);

    m.Line("## Case 3: progressive slip from the head downward");
    m.Line();
    m.Line("**Problem.** The pile of case 1 loaded past first slip, in 26 steps of 50 kN up to 1300 kN. The shaft");
    m.Line("has the same strength t = c·C per metre at every depth. The point quake (0.02 m) is larger than the");
    m.Line("shaft quake (0.01 m), so the point stays elastic while the slipping zone grows.");
    m.Line();
    m.Line(CaseFile(m, "case03-progressive-slip.kst", in, 100));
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
    m.Line(Format("shaft force. The spring states are judged with a tolerance of %s m on the quake, which bounds the",
                  Tol(kStateTolerance).c_str()));
    m.Line(Format("force carried beyond the strength to k·Δ·%s in the one element at the front. The error therefore",
                  Tol(kStateTolerance).c_str()));
    m.Line("still falls roughly as 1/n², less regularly than in case 1 because the front crosses the elements.");
    m.Line();

    // What the table by element count needs. The worst step is counted from 1 and stays 0 if no
    // step shows an error.
    struct Row {
        int n;
        double error;
        int worstStep;
        int passes;
    };
    std::vector<Row> rows;
    std::vector<double> exact;
    // Worked out once, because the exact values do not depend on the element count.
    for (double f : in.forces) exact.push_back(VirginHeadDisplacement(pile, f));
    Run r10, r1000;
    bool clean = true;
    for (int n : kCounts) {
        Run run = Analyse(in, n);
        clean = clean && run.clean;
        Row row{n, 0.0, 0, 0};
        for (std::size_t s = 0; s < in.forces.size(); ++s) {
            const double e = RelativeError(run.head[s], exact[s]);
            // Keeps the step together with its error. Once a not-a-number has been taken it is not
            // replaced, so it reaches the check.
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
    // Step numbers, counted from 1, hence the s - 1 below. The choice brackets the first slip at
    // about 924 kN: step 18 is 900 kN and still elastic, step 19 is 950 kN.
    for (int s : {4, 12, 18, 19, 20, 22, 24, 26}) {
        const double f = in.forces[s - 1];
        // The slipping length is a count of springs times the element length: 100 springs out of
        // 1000 on 20 m are 2 m.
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
    const auto errorAt = [&](int n) {
        // The count must be one of kCounts, as the result of the search is used without a test.
        return std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.n == n; })->error;
    };
    const PairOrders order = Pairwise(errorAt);
    const double tolerance = 1e-6;
    const double leastDecadeOrder = 1.5;
    const double leastLastOrder = 1.0;
    m.Line(Format("Pairwise orders (10→100 / 100→1000 / 500→1000 elements): %s. Over a decade the order is close",
                  OrdersText(order).c_str()));
    m.Line("to 2; between 500 and 1000 elements it depends on where the slip front stands within its element at");
    m.Line("the worst step, and on the state tolerance, so it scatters about 2 and is judged more loosely.");
    m.Line();
    m.Line(Format("**Tolerance.** At 1000 elements the largest relative error of u(0) over the steps is at most %s;",
                  Tol(tolerance).c_str()));
    m.Line(Format("the orders over a decade are at least %s, and the order from 500 to 1000 elements at least %s.",
                  Tol(leastDecadeOrder).c_str(), Tol(leastLastOrder).c_str()));
    m.Line();
    m.Line("![Case 3: load-displacement curve](verification/case3-load-displacement.png)");
    m.Line();
    m.Verify(name, "u(0) over all steps, 1000 elements", errorAt(1000), tolerance, OrdersText(order));
    m.RequireClean(name, "every analysis", clean);
    // A shortfall turns a lower limit into an error that must be zero. Orders of 1.9 and 2.0 give
    // 1.5 - 1.9 = -0.4, raised to 0, which passes; an order of 1.4 leaves 0.1 and fails.
    m.VerifyOrder(name, "orders over a decade: shortfall below " + Tol(leastDecadeOrder),
                  Worst(0.0, leastDecadeOrder - std::min(order.decade1, order.decade2)), 0.0);
    m.VerifyOrder(name, "order 500→1000: shortfall below " + Tol(leastLastOrder),
                  Worst(0.0, leastLastOrder - order.last), 0.0);

    Figure fig = LoadDisplacementFigure("case3-load-displacement.png", "Case 3: progressive slip, pile-top response");
    Series closed{"closed form", {}, Series::Style::Line, 0};
    closed.points.emplace_back(0.0, 0.0);
    // Up to first slip the pile is linear, so two points draw that part exactly.
    closed.points.emplace_back(VirginHeadDisplacement(pile, f1) * 1e3, f1);
    for (int i = 1; i <= 200; ++i) {
        // Beyond first slip the curve is drawn over the slip depth, which gives both force and
        // displacement directly and needs no search for the depth that fits a load. It stops 20 kN
        // past the last step.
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
    // Drawn as far as the displacement q, where the curve leaves its straight part: at first slip
    // the head has moved by just the shaft quake, 10 mm.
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
        // Evenly spaced loads from zero on, so the flat part at depth zero before first slip is
        // shown as well.
        const double f = in.forces.back() * i / 300.0;
        zp.points.emplace_back(f, SlipDepth(pile, f));
    }
    depth.series.push_back(zp);
    Series d10{"KST99, 10 elements", {}, Series::Style::Squares, 1};
    Series d1000{"KST99, 1000 elements", {}, Series::Style::Circles, 2};
    for (std::size_t s = 0; s < in.forces.size(); ++s) {
        // The number of slipping springs times the element length, 2 m for 10 elements: the
        // markers climb in steps of whole elements around the smooth curve.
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
    // Counts down and stops at the first failure, so a count that passes below a failing one is
    // not taken. If 12 passes, 13 fails and 14 to 1000 pass, the result is 14.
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
    // Asks something else than MidpointLayers. A 0.4 m top layer under 1 m elements is taken by
    // none, since the first midpoint lies at 0.5 m, and yet each element there has the layer of
    // its midpoint.
    for (std::size_t k = 0; k < in.layers.size(); ++k)
        if (std::find(m.layer.begin(), m.layer.end(), static_cast<int>(k)) == m.layer.end()) return false;
    return true;
}

// What the layer rule does with thin layers, at 10 elements: which layer each
// element takes, the capacity against the closed form, and the program's advice.
void LayerRuleExamples(Manual& m, const std::string& name) {
    // A label for the table and the layers that replace those of the layered pile; each set adds
    // up to 10 m, so ten elements are 1 m long.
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
    m.Line("**The layer rule with thin layers**, at 10 elements (Δ = 1 m); the layers each element takes by the");
    m.Line("rule against the layer of its midpoint, and the program's own mesh advice for the same input:");
    m.Line();
    m.Line(
        "| example | layers (m) | layer of elements 1–10 | layer of their midpoints | Qs closed form (kN) | "
        "shaft capacity KST99 (kN) | rel. error |");
    m.Line("|---|---|---|---|---|---|---|");
    bool adviceRight = true;
    bool ruleRight = true;
    std::vector<std::string> adviceLines;
    for (const Example& ex : examples) {
        PileInput in = LayeredPile();
        in.layers = ex.layers;
        // One step without load: only the capacities and the layers are of interest here, not the
        // displacements.
        in.forces = {0.0};
        const Run run = Analyse(in, 10);
        const double qs = ShaftResistance(in);
        std::string thick, taken, mids;
        for (std::size_t k = 0; k < in.layers.size(); ++k) thick += (k ? ", " : "") + Format("%g", in.layers[k].h);
        for (std::size_t e = 0; e < run.own.layer.size(); ++e) {
            // One digit per element, counted from 1. The second example reads 1233333333 for the
            // rule and 1333333333 for the midpoints, which shows the element that got the wrong
            // layer.
            taken += Format("%d", run.own.layer[e] + 1);
            mids += Format("%d", LayerAt(in, (run.own.depth[e] + run.own.depth[e + 1]) / 2.0) + 1);
        }
        // The analysis's capacity against that of the manual's own model, which would differ if
        // the program picked its layers in another way. The margin leaves room for rounding only.
        ruleRight = ruleRight && RelativeError(run.shaftCapacity, run.own.shaftCapacity) <= 1e-12;
        m.Line(Format("| %s | %s | %s | %s | %.4f | %.4f | %+.2f %% |", ex.what, thick.c_str(), taken.c_str(),
                      mids.c_str(), qs, run.shaftCapacity, (run.shaftCapacity - qs) / qs * 100.0));
        // The advice must name the least counts that the manual's own rule finds.
        const int leastMidpoint =
            LeastCountFromWhichOn([&](int n) { return MidpointLayers(in, BuildOwnModel(in, n)); });
        // Asks for both conditions, so it is at least as large as the count for the midpoints
        // alone whenever both exist.
        const int leastAll = LeastCountFromWhichOn([&](int n) {
            const OwnModel own = BuildOwnModel(in, n);
            return MidpointLayers(in, own) && EveryLayerTaken(in, own);
        });
        const auto problem = MakeProblem(in, 10);
        // The advice is plain text, so its meaning is read from fixed phrases. These phrases and
        // the form `at least N elements` have to stay in step with the wording of MeshAdvice.
        for (const std::string& a : MeshAdvice(*problem)) {
            adviceLines.push_back(Format("- %s: “%s”", ex.what, a.c_str()));
            if (a.find("every element takes the layer of its midpoint") != std::string::npos)
                adviceRight = adviceRight && a.find(Format("at least %d elements", leastMidpoint)) != std::string::npos;
            if (a.find("every layer is taken") != std::string::npos)
                adviceRight = adviceRight && a.find(Format("at least %d elements", leastAll)) != std::string::npos;
        }
        const bool wrong = !MidpointLayers(in, run.own) || !EveryLayerTaken(in, run.own);
        // Silence is a failure too: where the rule misplaces or skips a layer, the program has to
        // say something.
        if (wrong && MeshAdvice(*problem).empty()) adviceRight = false;
    }
    m.Line();
    m.Line("The program's mesh advice (batch and report) for these inputs:");
    m.Line();
    for (const std::string& a : adviceLines) m.Line(a);
    m.Line();
    m.Line("The counts the advice names are checked against the manual's own layer rule: the least count from which");
    m.Line("on, up to 1000, every element takes the layer of its midpoint (and every layer is taken).");
    m.Line();
    m.Require(name, "layer rule with thin layers", ruleRight,
              ruleRight ? "the analysis follows the manual's rule" : "the analysis departs from the rule");
    m.Require(name, "mesh advice on the layer rule", adviceRight,
              adviceRight ? "names the least counts of the manual's rule" : "names another count or none");
}

// Checks the capacity in three ways: the sum of the element capacities against the integral of the
// strength, the analysis's sum against the manual's layer rule at meshes that do not fit the
// boundary, and the load at which the analysis stops finding equilibrium, from both sides and in
// both directions.
void CaseCapacity(Manual& m) {
    const std::string name = "4 Ultimate capacity";
    const PileInput base = LayeredPile();
    const double qs = ShaftResistance(base);
    // 610.8 kN of shaft and 200 kN of point make 810.8 kN in compression; pulling up, the shaft is
    // alone.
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
    {
        // The data file carries one load, 0.999 of the capacity in compression, which the program
        // can still solve.
        PileInput in = base;
        in.forces = {0.999 * qc};
        m.Line(CaseFile(m, "case04-capacity.kst", in, 100));
        m.Line();
    }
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
    m.Line("its shaft area C·Δ. The element takes its layer by the layer rule of the program, which the manual's");
    m.Line("own code follows:");
    m.Line();
    m.Line("- the elements are taken from the top down; an element steps down to the next layer when the bottom of");
    m.Line("  its present layer lies above the element's midpoint (a midpoint exactly on a boundary stays in the");
    m.Line("  upper layer). The layer steps down at most one per element: there is no search over the layers.");
    m.Line("- the effective stress is accumulated node by node with the unit weight of the layer that each element");
    m.Line("  takes, σ′(zₑ) = σ′(zₑ₋₁) + w·Δ; the element's strength is c + f·σ′ at the mean of its two nodes.");
    m.Line();
    m.Line("With the layer boundary on a node every element lies wholly in one layer, the stress is linear within");
    m.Line("it and the midpoint value integrates it exactly: the sum of the capacities equals Qs up to rounding. With");
    m.Line("a boundary inside an element, the element across it takes one layer over its whole length, and the");
    m.Line("stress below it carries that layer's unit weight over the whole element: the capacity errs to the first");
    m.Line("order in Δ, either way.");
    m.Line();
    const double capacityTolerance = 1e-12;
    {
        m.Line("**Capacity against element count.** The shaft capacity of the analysis (the sum of its elements'");
        m.Line("capacities), that of the manual's own layer rule, and σ′ at the point (the closed form gives");
        double sigma = 0.0;
        // 8·4 + 10·6 = 92 kN/m² at the point, the value that the table's stress column should
        // reach when the boundary lies on a node.
        for (const Layer& l : base.layers) sigma += l.w * l.h;
        m.Line(Format("%g kN/m²). The boundary at 4 m lies on a node for 10, 20, 100 and 1000 elements only.", sigma));
        m.Line();
        m.Line(
            "| elements | Δ (m) | elements in layer 1 | σ′ at the point (kN/m²) | shaft capacity KST99 (kN) | "
            "manual's layer rule (kN) | rel. error to Qs |");
        m.Line("|---|---|---|---|---|---|---|");
        double worstOnNode = 0.0;
        double worstRule = 0.0;
        // 11, 19 and 101 are in the list because no node then falls on 4 m; the others put one
        // there.
        for (int n : {10, 11, 19, 20, 100, 101, 1000}) {
            PileInput in = base;
            in.forces = {0.0};
            const Run run = Analyse(in, n);
            const double own = run.own.shaftCapacity;
            const double error = (run.shaftCapacity - qs) / qs;
            // Compared at each count, also where both depart from the integral: the two should
            // then be wrong in the same way.
            worstRule = Worst(worstRule, RelativeError(run.shaftCapacity, own));
            const double delta = 10.0 / n;
            // True when 4 m is a whole number of elements. At n = 10 it is 4 elements; at n = 11
            // the nearest edge is 4·0.909 = 3.636 m, so that error goes to the table but not into
            // the check.
            if (std::fabs(std::round(4.0 / delta) * delta - 4.0) < 1e-9)
                worstOnNode = Worst(worstOnNode, std::fabs(error));
            // An error too small for two decimals of a percent is printed as exactly zero, so that
            // the sign of a rounding remainder does not turn up in the text.
            m.Line(Format("| %d | %.4f | %d | %.4f | %.6f | %.6f | %+.2f %% |", n, delta,
                          static_cast<int>(std::count(run.own.layer.begin(), run.own.layer.end(), 0)),
                          run.own.stress.back(), run.shaftCapacity, own,
                          std::fabs(error) < 5e-7 ? 0.0 : error * 100.0));
        }
        m.Line();
        m.Verify(name, "capacity, boundary on a node (10, 20, 100, 1000 el.)", worstOnNode, capacityTolerance);
        m.Verify(name, "capacity of the analysis against the manual's layer rule", worstRule, capacityTolerance);
    }
    m.Line(Format("States are judged with a tolerance of %s m on the quake, so a spring whose relative displacement",
                  Tol(kStateTolerance).c_str()));
    m.Line(Format("lies between q and q + %s m is still elastic and carries up to (1 + %s/q) times its capacity: the",
                  Tol(kStateTolerance).c_str(), Tol(kStateTolerance).c_str()));
    m.Line(Format("largest load the model carries lies up to that factor (here at most 1 + %.0e) above the sum of",
                  kStateTolerance / 0.01));
    m.Line("the capacities, far inside the 0.1 % margin of the loads below.");
    m.Line();
    LayerRuleExamples(m, name);
    m.Line("| elements | sum of capacities (kN) | rel. error to Qs | direction | load (kN) | outcome | u(0) (mm) |");
    m.Line("|---|---|---|---|---|---|---|");
    double worstCapacity = 0.0;
    bool allRight = true;
    std::string message;
    for (int n : {10, 100, 1000}) {
        for (int direction : {1, -1}) {
            // The capacity differs by direction, and so does the load that is 0.1 % below or above
            // it.
            const double q = direction > 0 ? qc : qs;
            for (double factor : {0.999, 1.001}) {
                PileInput in = base;
                in.forces = {direction * factor * q};
                const Run run = Analyse(in, n);
                const double capError = RelativeError(run.shaftCapacity, qs);
                worstCapacity = Worst(worstCapacity, capError);
                const bool carried = run.outcome == AnalysisOutcome::Completed && run.messages.empty();
                // Being refused means one definite thing: abandoned, with a single message, and
                // that message the one for missing equilibrium. An analysis that stopped for
                // another reason is neither carried nor refused and prints as WRONG.
                const bool refused = run.outcome == AnalysisOutcome::Abandoned && run.messages.size() == 1 &&
                                     run.messages[0] == kNoEquilibriumMessage;
                // Below the capacity the load must be carried, above it refused. One run that does
                // otherwise fails the requirement for the twelve together.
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
    // The message may end with line breaks, which would leave empty lines inside the code block.
    std::string shown = message;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    m.Line(shown);
    m.Line("```");
    m.Line();
    m.Line(Format("**Tolerance.** With the boundary on a node the sum of the capacities departs from Qs by at most %s",
                  Tol(capacityTolerance).c_str()));
    m.Line(Format(
        "relative, and at every element count the analysis's capacities depart from the manual's layer rule by"));
    m.Line(Format("at most %s; every load at 0.999 of the capacity is carried without a message, and every load at",
                  Tol(capacityTolerance).c_str()));
    m.Line("1.001 is refused with the message above.");
    m.Line();
    m.Line("**The load-displacement curve.** The figure shows the pile loaded from rest in 36 equal steps up to");
    m.Line("0.999 of the capacity, pushed down and pulled up, at 100 elements, against the reference curve of the");
    m.Line("continuous pile: the manual integrates u′ = −N/EA, N′ = −s(z, u) from the point up (fourth-order");
    m.Line("Runge-Kutta in long double, 10000 steps with the layer boundary on a step), with the shaft law");
    m.Line("s = min(k·u, t) of first loading at every depth and the point's law, for a sequence of tip");
    m.Line("displacements. The curve bends over as the slip spreads down and the point reaches its resistance;");
    m.Line("its ends approach the capacities.");
    m.Line();
    m.Line("![Case 4: load-displacement up to the capacity](verification/case4-capacity.png)");
    m.Line();
    m.Verify(name, "sum of capacities, 10, 100, 1000 elements", worstCapacity, capacityTolerance);
    m.Require(name, "0.999 carried, 1.001 refused", allRight, allRight ? "all 12 runs" : "a run went wrong");

    Figure fig =
        LoadDisplacementFigure("case4-capacity.png", "Case 4: loading up to 0.999 of the capacity, 100 elements");
    // Widened by both directions in the loop below; the capacity lines need the final range and
    // are therefore added after it.
    double uMin = 0.0;
    double uMax = 0.0;
    for (int direction : {1, -1}) {
        PileInput in = base;
        const double q = direction > 0 ? qc : qs;
        // Equal steps from rest, so the sets develop as in monotonic loading and the reference,
        // which knows first loading only, applies.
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
        // The closed-form code has a layer type of its own and shares none with this file, so the
        // fields are copied one by one.
        for (const Layer& l : base.layers) pile.layers.push_back({l.h, l.c, l.w, l.f, l.q});
        Series closed{
            direction > 0 ? "reference, compression" : "reference, tension", {{0.0, 0.0}}, Series::Style::Line, 0};
        // Runs over the tip displacement, 0.1 mm at a time and negative for tension, because the
        // integration starts at the point. The force follows from it, and the curve ends where it
        // passes 0.999 of the capacity.
        for (int i = 1; i <= 400; ++i) {
            // 10000 intervals over 10 m are 1 mm each, which puts the boundary at 4 m on a step:
            // the strength jumps there, and the rule should not straddle the jump.
            const HeadResponse r = LoadTransferHead(pile, direction * 1e-4 * i, 10000);
            if (std::fabs(r.force) > 0.999 * q) break;
            closed.points.emplace_back(r.displacement * 1e3, r.force);
        }
        fig.series.push_back(closed);
    }
    AddCapacityLines(fig, uMin, uMax, qc, qs);
    m.figures.push_back(fig);
}

// Takes the pile round a full loop between +1100 and -1100 kN and compares each step with three
// branches made from the virgin curve alone. It also checks that the loop closes on itself, which
// needs no closed form.
void CaseMasing(Manual& m) {
    const std::string name = "5 Unloading and reloading";
    PileInput in = UniformPile();
    // No point resistance gives a point stiffness of zero, so the pile floats and its springs act
    // alike in both directions. The shaft alone carries up to 1200 kN, so 1100 and 1150 kN remain
    // below the capacity.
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
    // The unloading branch taken at zero load. Half the peak, 550 kN, is well below first slip at
    // about 875 kN, so the amount subtracted is elastic.
    const double set = ur - 2.0 * VirginHeadDisplacement(pile, peak / 2.0);
    const int steps = static_cast<int>(in.forces.size());
    std::vector<double> exact;
    for (int s = 1; s <= steps; ++s) {
        const double f = in.forces[s - 1];
        // Three branches by step number. Step 22 (zero load) gives ur - 2·uv(550), the permanent
        // set; step 33 (-1100) gives ur - 2·uv(1100) = -ur; step 44 (zero again) gives the set
        // with its sign reversed. The last step lies beyond the peak and is back on the virgin
        // curve.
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
    m.Line(CaseFile(m, "case05-masing.kst", in, 100));
    m.Line();
    m.Line("**Closed form.** The pile is a linear bar on elastic-perfectly plastic springs of equal strength in");
    m.Line("both directions. At the reversal every slipped spring carries +t, one quake behind its element, and");
    m.Line("every other spring k·u. Take a decrease ΔP = Pr − P of the top force and the change Δu of the");
    m.Line("displacement. A spring that slipped on loading moves back elastically from +t and slips the other way");
    m.Line("after it has moved back 2q: its force change follows the virgin law with strength and quake doubled.");
    m.Line("A spring still elastic at the peak, at u < q, would slip back after q + u only, earlier than 2q; it does");
    m.Line("not reach that point, for another reason. If every spring follows the doubled law, the change is the");
    m.Line("virgin response of a pile with doubled strength, Δu(z) = 2·uv(z; ΔP/2), and a spring at depth z moves");
    m.Line("back by 2·uv(z; ΔP/2). While ΔP ≤ 2·Pr this is at most 2·uv(z; Pr) = 2·u(z) at the peak, because the");
    m.Line("virgin displacement grows with the load at every depth; and 2·u < q + u while u < q. So an elastic");
    m.Line("spring moves back less than it could before slipping, the doubled law is never contradicted, and the");
    m.Line("rule holds for load changes up to 2·Pr, from +Pr to −Pr. It needs the springs to be symmetric, which");
    m.Line("the point spring is not (it carries no tension): the pile must float. The bar is linear, so the");
    m.Line("response of the doubled pile is twice the virgin response at half the load change (Masing's rule).");
    m.Line("With uv(P) the virgin curve of case 3 for kp = 0 and ur = uv(Pr):");
    m.Line();
    m.Line("    unloading from +Pr:  u = ur − 2·uv((Pr − P)/2),     reaching −ur at P = −Pr,");
    m.Line("    reloading from −Pr:  u = −ur + 2·uv((P + Pr)/2),    closing the loop at (Pr, ur),");
    m.Line("    permanent set at zero load on unloading:  u0 = ur − 2·uv(Pr/2).");
    m.Line();
    m.Line("Beyond Pr the pile follows the virgin curve again.");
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
    for (int n : {10, 100, 500, 1000}) {
        Run run = Analyse(in, n);
        clean = clean && run.clean;
        double worst = 0.0;
        // Divided by ur for each step, as the loop passes through small displacements where an
        // error relative to the step's own value would mean little.
        for (int s = 0; s < steps; ++s) worst = Worst(worst, std::fabs(run.head[s] - exact[s]) / ur);
        // Index 21 is step 22, the first return to zero load. The other fixed indices count
        // likewise: 10 is the first peak, 32 the tension peak, 54 the second arrival at +Pr.
        const double setError = RelativeError(run.head[21], set);
        // The same force reached twice, so an exact model gives the same displacement. This
        // compares the analysis with itself and holds apart from the discretisation error.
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
    // Relies on the order of the counts in the loop above, 10, 100, 500, 1000; another number
    // would read the last entry.
    const auto setErrorAt = [&](int n) { return setErrors[n == 10 ? 0 : n == 100 ? 1 : n == 500 ? 2 : 3]; };
    const PairOrders order = Pairwise(setErrorAt);
    const double setTolerance = 1e-6;
    const double stepTolerance = 1e-6;
    const double loopTolerance = 1e-9;
    m.Line(Format("Pairwise orders of the permanent set (10→100 / 100→1000 / 500→1000 elements): %s. The set is a",
                  OrdersText(order).c_str()));
    m.Line("difference of two displacements of nearly equal size, ur and 2·uv(Pr/2), whose errors partly cancel, so");
    m.Line("its orders scatter about the 2 of the virgin curve; they are shown, not judged.");
    m.Line();
    m.Line(Format("**Tolerance.** At 1000 elements the permanent set departs from u0 by at most %s relative, every",
                  Tol(setTolerance).c_str()));
    m.Line(Format("step departs from the closed form by at most %s of ur, and the loop closes to %s of ur.",
                  Tol(stepTolerance).c_str(), Tol(loopTolerance).c_str()));
    m.Line();
    m.Line("![Case 5: load-displacement loop](verification/case5-masing.png)");
    m.Line();
    m.Verify(name, "permanent set u0, 1000 elements", setError1000, setTolerance, OrdersText(order));
    m.Verify(name, "every step / ur, 1000 elements", stepError1000, stepTolerance);
    m.Verify(name, "loop closure / ur, 1000 elements", loop1000, loopTolerance);
    m.RequireClean(name, "every analysis", clean);

    Figure fig = LoadDisplacementFigure("case5-masing.png", "Case 5: loading, unloading and reloading (floating pile)");
    Series virgin{"closed form, virgin", {}, Series::Style::Line, 0};
    // Reaches 1150 kN in steps of 5 kN, the last load of the history.
    for (int i = 0; i <= 230; ++i) {
        const double f = 5.0 * i;
        virgin.points.emplace_back(VirginHeadDisplacement(pile, f) * 1e3, f);
    }
    Series down{"closed form, unloading (Masing)", {}, Series::Style::Line, 3};
    Series up{"closed form, reloading (Masing)", {}, Series::Style::Line, 4};
    // 440 steps of 5 kN cover the way from +1100 to -1100 kN. Both branches are drawn in one loop,
    // one downward and one upward.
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

// Has no displacement to compare with. Instead the manual's own springs, fed with the analysis's
// displacements, must balance the top force at each step, and a second analysis must repeat the
// first bit for bit. The history is built to reach each state of the springs and of the point.
void CaseEquilibrium(Manual& m) {
    const std::string name = "6 Equilibrium and repeatability";
    PileInput in = LayeredPile();
    const double qs = ShaftResistance(in);
    const double qc = qs + in.pointResistance;
    // Cycles of growing amplitude between compression and tension, back to zero.
    const double targets[] = {0.6 * qc, -0.6 * qs, 0.9 * qc, -0.9 * qs, 0.97 * qc, -0.97 * qs, 0.0};
    double f = 0.0;
    for (double target : targets) {
        // A twelfth of the range between the two capacities, (810.8 + 610.8)/12 = 118.5 kN, is the
        // largest step allowed.
        const double stepSize = (qc + qs) / 12.0;
        // Rounded up, so that a leg is cut into equal steps no larger than that. The first leg, to
        // 486.5 kN, needs 4.1 and gets 5 steps of 97.3 kN.
        const int count = static_cast<int>(std::ceil(std::fabs(target - f) / stepSize));
        const double from = f;
        // The last step of a leg has i equal to count and so ends on the target, up to rounding.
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
    m.Line(CaseFile(m, "case06-cycles.kst", in, 100));
    m.Line();
    m.Line("**Closed form.** Whatever the states of the springs, the pile as a whole is in equilibrium: the top");
    m.Line("force equals the sum of the shaft-spring forces plus the point force,");
    m.Line();
    m.Line("    F = Σ Sⱼ + P,");
    m.Line();
    m.Line("each force computed by the manual's own code from the displacements alone: its own discretisation");
    m.Line("(layer rule, stresses, capacities, quakes), each spring's state judged from its relative displacement");
    m.Line(Format("with the state tolerance of %s m, its force by its law (k·(mean displacement − set) when elastic,",
                  Tol(kStateTolerance).c_str()));
    m.Line("± the capacity when slipping; the point k·(u(L) − set), its resistance, or zero), and the sets moved");
    m.Line("after every step by the rule of the model, followed from the first step on by the manual itself. A");
    m.Line("wrong set, state or capacity in the analysis leaves its displacements out of balance with these forces.");
    m.Line("The relative out-of-balance is |F − ΣSⱼ − P| / max(|F|, Σ|Sⱼ| + |P|); the denominator keeps it meaningful");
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
        // Run only for what it leaves in the work record. The pile differs, and so does the mesh:
        // 1000 elements before a run of 10, and 10 before a run of 1000, so leftovers both beyond
        // and within the used range would show.
        Analyse(other, 1000 - n + 10, *work);
        const Run again = Analyse(in, n, *work);
        // Compared as bytes. With == two not-a-numbers would differ and +0 would equal -0; here
        // equal bits are what is asked for.
        bool same = run.outcome == again.outcome && run.profiles.size() == again.profiles.size();
        for (std::size_t s = 0; same && s < run.profiles.size(); ++s)
            same = std::memcmp(run.profiles[s].data(), again.profiles[s].data(),
                               run.profiles[s].size() * sizeof(double)) == 0 &&
                   std::memcmp(&run.head[s], &again.head[s], sizeof(double)) == 0;
        // Two analyses that fail at the same step could still be identical, so the first must also
        // have completed without a message.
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
            // Each comparison adds 0 or 1, so these count steps and not springs.
            down += run.slipping[s] > 0;
            up += run.slippingUp[s] > 0;
            full += run.pointStates[s] > 0;
            apart += run.pointStates[s] < 0;
        }
        // Guards the case itself: a balance that held without some state being reached would say
        // nothing about the law of that state.
        everyState = everyState && down > 0 && up > 0 && full > 0 && apart > 0;
        m.Line(Format("| %d | %s | %d | %d | %d / %d | %d / %d | %s |", n, Sci(worst).c_str(), at, passes, down, up,
                      full, apart, same ? "yes" : "NO"));
        if (n == 100) r100 = run;
    }
    m.Line();
    const double balanceTolerance = 1e-8;
    m.Line(Format("**Tolerance.** The out-of-balance is at most %s at every converged step and every element count;",
                  Tol(balanceTolerance).c_str()));
    m.Line("every second run is bit-identical, every step completes, and the history reaches every state of the");
    m.Line("springs and of the point at every element count.");
    m.Line();
    m.Line("![Case 6: cyclic history](verification/case6-cycles.png)");
    m.Line();
    m.Verify(name, "out-of-balance by the manual's spring laws, every step, 10 to 1000 el.", worstAll,
             balanceTolerance);
    m.Require(name, "every analysis and its second run", allSame,
              allSame ? "completed without a message, bit-identical" : "failed, warned or differ");
    m.Require(name, "history", everyState, everyState ? "reaches every spring and point state" : "misses a state");

    Figure fig = LoadDisplacementFigure("case6-cycles.png", "Case 6: cyclic history, 100 elements");
    Series s{"KST99, 100 elements: one point per step", {{0.0, 0.0}}, Series::Style::Squares, 1};
    for (std::size_t i = 0; i < r100.head.size(); ++i) s.points.emplace_back(r100.head[i] * 1e3, in.forces[i]);
    // Starts from zero, as the curve does, and gives the capacity lines the width of the drawn
    // points.
    double uMin = 0.0, uMax = 0.0;
    for (const auto& p : s.points) {
        uMin = std::min(uMin, p.first);
        uMax = std::max(uMax, p.first);
    }
    fig.series = {s};
    AddCapacityLines(fig, uMin, uMax, qc, qs);
    m.figures.push_back(fig);
}

// The counts of case 9, no more than the three pairwise orders need. The index functions there
// rely on this order.
const int kOrderCounts[] = {10, 100, 500, 1000};

// Isolates the point spring: the shaft stays elastic, so the point is the one part that changes
// its state. The exact response is followed step by step with its own set, and both the set and
// the state are compared as well as u(0).
void CasePointSpring(Manual& m) {
    const std::string name = "9 Point resistance and its set";
    PileInput in = UniformPile();
    in.pointResistance = 300.0;
    in.pointQuake = 0.002;
    // A quake of 0.05 m is more than the head moves, about 33 mm at 1000 kN, so no shaft spring
    // slips. It also makes the shaft soft, 60/0.05 = 1200 kN/m².
    in.layers = {{20.0, 20.0, 0.0, 0.0, 0.05}};
    // The point, 300 kN at 0.002 m or 150000 kN/m, takes about 78 % of the top force while elastic
    // and reaches its resistance near 387 kN, that is in step 4.
    for (int i = 1; i <= 9; ++i) in.forces.push_back(100.0 * i);   // steps 1..9 to 900 kN
    for (int i = 8; i >= 5; --i) in.forces.push_back(100.0 * i);   // 10..13 back to 500 kN
    for (int i = 6; i <= 10; ++i) in.forces.push_back(100.0 * i);  // 14..18 on to 1000 kN
    for (int i = 9; i >= 0; --i) in.forces.push_back(100.0 * i);   // 19..28 to zero
    const PointPile pile{in.ea,        20.0, ShaftStiffness(in, in.layers[0]), PointStiffness(in), in.pointResistance,
                         in.pointQuake};
    const std::vector<PointStep> exact = PointSpringHistory(pile, in.forces);
    double peak = 0.0;
    // The scale for the errors of the whole history. The pile returns to zero at the last step,
    // where a relative error would divide by zero.
    for (const PointStep& s : exact) peak = std::max(peak, s.head);

    m.Line("## Case 9: the point reaching its resistance, and unloading from there");
    m.Line();
    m.Line("**Problem.** The pile of case 1 with a shaft quake so large (0.05 m) that the shaft stays elastic, on a");
    m.Line("stiff point of small quake (0.002 m): loaded to 900 kN, past the point's resistance; unloaded to 500 kN;");
    m.Line("loaded on to 1000 kN; unloaded to zero.");
    m.Line();
    m.Line(PileLine(in));
    m.Line();
    m.Line(LayerTable(in));
    m.Line(CaseFile(m, "case09-point-resistance.kst", in, 100));
    m.Line();
    m.Line("**Closed form.** The shaft is elastic, EA·u″ = k·u, and the point pushes up with P. With Z = EA·λ,");
    m.Line("ch = cosh λL, sh = sinh λL, the top force F and the point force P give");
    m.Line();
    m.Line("    u(0) = (F·ch − P)/(Z·sh),   u(L) = (F − P·ch)/(Z·sh).");
    m.Line();
    m.Line("The point follows its law about its set s: P = kp·(u(L) − s) while 0 ≤ u(L) − s ≤ qp, which gives");
    m.Line("P = kp·(F/(Z·sh) − s)/(1 + kp·ch/(Z·sh)); P = Qp beyond qp; P = 0 below the set (separated). After");
    m.Line("every step the set moves: to u(L) − qp when the point was pushed beyond its quake, to u(L) when the");
    m.Line("tip has risen above the set. On unloading from the resistance the point unloads elastically from Qp");
    m.Line("and separates when the tip has risen qp; at zero load the elastic shaft pulls the pile back to zero,");
    m.Line("and the set follows the tip up to zero.");
    m.Line();
    m.Line(
        Format("Here the shaft's largest displacement is %.4f mm, below its quake, so it stays elastic.", peak * 1e3));
    m.Line();
    m.Line(
        "| step | F (kN) | point closed form | u(0) closed form (mm) | u(L) closed form (mm) | set closed form (mm) | "
        "u(0) KST99 1000 el. (mm) | set, manual's rule on KST99's u(L) (mm) | point state, manual's rule |");
    m.Line("|---|---|---|---|---|---|---|---|---|");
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
            // The states are compared at 1000 elements alone, where the displacements are nearest
            // to the exact ones.
            if (n == 1000) statesAgree = statesAgree && run.pointStates[s] == exact[s].state;
        }
        headErrors.push_back(worstHead);
        setErrors.push_back(worstSet);
        if (n == 1000) r1000 = run;
        if (n == 100) r100 = run;
    }
    int states[3] = {0, 0, 0};
    for (std::size_t s = 0; s < exact.size(); ++s) {
        // States run from -1 to 1, so the counters are separated, elastic and resistance in that
        // order.
        ++states[exact[s].state + 1];
        const int st = static_cast<int>(s) + 1;
        // Each third step is printed, and also the first of the unloading (10), the end of the
        // partial unloading (13) and the return to zero (28).
        if (st % 3 != 0 && st != 10 && st != 13 && st != 28) continue;
        m.Line(Format("| %d | %g | %s | %.6f | %.6f | %.6f | %.6f | %.6f | %s |", st, in.forces[s],
                      PointStateName(exact[s].state), exact[s].head * 1e3, exact[s].tip * 1e3, exact[s].set * 1e3,
                      r1000.head[s] * 1e3, r1000.pointSet[s] * 1e3, PointStateName(r1000.pointStates[s])));
    }
    m.Line();
    // Returns a function that holds a reference to the error list, so the list must live as long
    // as the function is used; here both are within the case.
    const auto at = [](const std::vector<double>& e) {
        return [&e](int n) { return e[n == 10 ? 0 : n == 100 ? 1 : n == 500 ? 2 : 3]; };
    };
    const PairOrders headOrder = Pairwise(at(headErrors));
    const PairOrders setOrder = Pairwise(at(setErrors));
    const double tolerance = 1e-6;
    m.Line("| elements | largest error of u(0) / max u(0) | largest error of the set / max u(0) |");
    m.Line("|---|---|---|");
    for (std::size_t i = 0; i < 4; ++i)
        m.Line(Format("| %d | %s | %s |", kOrderCounts[i], Sci(headErrors[i]).c_str(), Sci(setErrors[i]).c_str()));
    m.Line();
    m.Line(Format("Pairwise orders (10→100 / 100→1000 / 500→1000): %s for u(0), %s for the set. The history",
                  OrdersText(headOrder).c_str(), OrdersText(setOrder).c_str()));
    m.Line(Format("passes %d steps with the point elastic, %d at its resistance and %d separated.", states[1],
                  states[2], states[0]));
    m.Line();
    m.Line(Format("**Tolerance.** At 1000 elements u(0) and the point's set depart from the closed form by at most %s",
                  Tol(tolerance).c_str()));
    m.Line("of the largest u(0) at every step; the point's state by the manual's rule matches the closed form at");
    m.Line("every step, and the history reaches all three states.");
    m.Line();
    m.Line("![Case 9: point resistance and unloading](verification/case9-point.png)");
    m.Line();
    // Entry 3 is the run of 1000 elements.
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

// The stiffness grows with depth, so there is no elementary solution; the reference comes from a
// numerical integration fine enough that its own error does not count, which the case measures and
// prints.
void CaseGradedStiffness(Manual& m, Convergence& conv) {
    const std::string name = "10 Stiffness growing with depth";
    PileInput in = UniformPile();
    in.layers = {{20.0, 5.0, 10.0, 0.3, 0.01}};
    const double force = 400.0;
    in.forces = {force};
    const Layer& l = in.layers[0];
    // The strength 5 + 0.3·10·z times C/q: k0 = 3·5/0.01 = 1500 kN/m² at the head, growing by k1 =
    // 3·0.3·10/0.01 = 900 kN/m² per metre.
    const GradedPile pile{in.ea, 20.0, in.circumference * l.c / l.q, in.circumference * l.f * l.w / l.q,
                          PointStiffness(in)};
    // Has to be a multiple of each element count, so that every node lies on a step point: one
    // element spans 800 steps at n = 10 and 8 at n = 1000.
    const int intervals = 8000;
    const std::vector<double> reference = GradedProfile(pile, force, intervals);
    // Integrating again with half as many steps shows how much the reference still moves. For a
    // fourth-order rule the coarser result carries about 16 times the error of the finer, so the
    // difference bounds it well.
    const double halfError = std::fabs(GradedProfile(pile, force, intervals / 2)[0] - reference[0]) / reference[0];

    m.Line("## Case 10: shaft stiffness growing with depth");
    m.Line();
    m.Line("**Problem.** One layer whose strength grows with the effective stress (w, f > 0), so that the");
    m.Line("shaft stiffness grows linearly with depth; one step of 400 kN, everything elastic.");
    m.Line();
    m.Line(PileLine(in));
    m.Line();
    m.Line(LayerTable(in));
    m.Line(CaseFile(m, "case10-graded-stiffness.kst", in, 100));
    m.Line();
    m.Line("**Reference.** σ′ = w·z, so k(z) = C·(c + f·w·z)/q = k₀ + k₁·z, and EA·u″ = (k₀ + k₁·z)·u, an Airy");
    m.Line("equation. The manual integrates it itself, as the first-order system u′ = −N/EA, N′ = −k(z)·u, from");
    m.Line("the point (u = 1, N = kp) up to the head with the classical fourth-order Runge-Kutta rule in long");
    m.Line(
        Format("double on %d equal steps (every node of every mesh below is a step point), and scales the", intervals));
    m.Line(Format("solution to N(0) = F. Here k₀ = %g and k₁ = %g kN/m³, u(0) = %.7f mm; halving the steps changes",
                  pile.k0, pile.k1, reference[0] * 1e3));
    m.Line(Format("u(0) by %s relative, far below the errors measured.", Sci(halfError).c_str()));
    m.Line();
    m.Line("**The discrete model.** Each element's capacity and stiffness are taken at its mean stress, which for a");
    m.Line("stress linear in depth is the element's mean: the error falls as 1/n² as in case 1.");
    m.Line();
    std::vector<ElasticErrors> rows;
    bool elastic = true;
    for (int n : kCounts) {
        const Run run = Analyse(in, n);
        double profile = 0.0;
        for (int i = 0; i <= n; ++i)
            profile = Worst(profile, std::fabs(run.profiles.back()[static_cast<std::size_t>(i)] -
                                               reference[static_cast<std::size_t>(i * (intervals / n))]) /
                                         reference[0]);
        // The reference assumes an elastic pile. This asks the manual's own spring laws whether
        // that was so in each run, and the answer becomes a requirement below.
        elastic = elastic && run.slipping.back() == 0 && run.slippingUp.back() == 0 && run.pointStates.back() == 0;
        // The same row type as in cases 1 and 2, so that ElasticResults can print and judge it.
        rows.push_back(
            {n, run.head.back(), reference[0], RelativeError(run.head.back(), reference[0]), profile, run.clean});
        conv.case10.emplace_back(n, rows.back().headError);
    }
    m.Line("**Results.** One step of 400 kN.");
    m.Line();
    ElasticResults(m, name, rows, {5e-7, 5e-7, 0.01}, "");
    m.Require(name, "every spring and the point", elastic, elastic ? "elastic by the manual's rule" : "not elastic");
}

// Case 3 with a change of strength on the way of the slip front. It tests that the front passes
// from weak into strong soil without losing accuracy, and that each part of the slipping zone
// carries its own layer's strength.
void CaseSlipAcrossLayers(Manual& m, Convergence& conv) {
    const std::string name = "11 Slip across a layer boundary";
    PileInput in = UniformPile();
    // Both layers have the same quake, as the layered solution requires quakes that do not fall
    // with depth; otherwise slip could start in two places.
    in.layers = {{6.0, 10.0, 0.0, 0.0, 0.01}, {14.0, 30.0, 0.0, 0.0, 0.01}};
    for (int i = 1; i <= 30; ++i) in.forces.push_back(50.0 * i);
    LayeredSlipPile pile{in.ea, {}, PointStiffness(in)};
    // Strength per metre is 30 kN above and 90 kN below. The whole shaft carries 180 + 1260 = 1440
    // kN and the point 150 kN at the shaft quake, so full slip comes at 1590 kN, above the last
    // load of 1500 kN.
    for (const Layer& l : in.layers) pile.layers.push_back({l.h, ShaftStiffness(in, l), l.c * in.circumference});
    std::vector<double> exact;
    for (double f : in.forces) exact.push_back(LayeredVirginHeadDisplacement(pile, f));

    m.Line("## Case 11: progressive slip crossing a layer boundary");
    m.Line();
    m.Line("**Problem.** A weak upper layer (6 m) over a strong lower one, both without weight and stress ratio,");
    m.Line("with the same quake; 30 steps of 50 kN to 1500 kN, so that the slipping zone grows from the head");
    m.Line("through the boundary into the lower layer.");
    m.Line();
    m.Line(PileLine(in));
    m.Line();
    m.Line(LayerTable(in));
    m.Line(CaseFile(m, "case11-slip-across-layers.kst", in, 100));
    m.Line();
    m.Line("**Closed form.** As in case 3, with the layers below zp elastic (the head stiffness K(zp) of case 2's");
    m.Line("recursion over the stretches below zp) and the strength t(z) of each layer above it:");
    m.Line();
    m.Line("    F(zp)    = K(zp)·q + ∫₀^zp t dz,");
    m.Line("    u(0)(zp) = q + (N(zp)·zp + ∫₀^zp t(z)·z dz)/EA,   N(zp) = K(zp)·q.");
    m.Line();
    m.Line("The slipping zone runs from the head because u falls with depth and the quake is the same in both");
    m.Line(Format("layers. The front reaches the boundary at F = %.3f kN; the whole shaft slips at %.3f kN.",
                  LayeredSlipForce(pile, 6.0), LayeredSlipForce(pile, 20.0)));
    m.Line();
    m.Line(
        "| elements | largest relative error of u(0) over the steps | at step | slipping length at 1500 kN, manual's "
        "rule (m) |");
    m.Line("|---|---|---|---|");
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
        // The front as the manual's rule sees it at the last step: slipping springs times the
        // element length 20/n.
        m.Line(Format("| %d | %s | %d | %.2f |", n, Sci(worst).c_str(), at, run.slipping.back() * 20.0 / n));
    }
    m.Line();
    const PairOrders order = Pairwise([&](int n) {
        // The errors were appended in the order of kCounts, so a count's position there is also
        // the index of its error.
        return errors[static_cast<std::size_t>(std::find(std::begin(kCounts), std::end(kCounts), n) -
                                               std::begin(kCounts))];
    });
    const double tolerance = 2e-6;
    const double leastOrder = 1.0;
    m.Line(Format("The closed form puts the front at %.4f m under 1500 kN. Pairwise orders (10→100 / 100→1000 /",
                  LayeredSlipDepth(pile, 1500.0)));
    m.Line(Format("500→1000): %s; as in case 3 the front crossing the elements makes them scatter about 2.",
                  OrdersText(order).c_str()));
    m.Line();
    m.Line(Format("**Tolerance.** At 1000 elements the largest relative error of u(0) is at most %s; every pairwise",
                  Tol(tolerance).c_str()));
    m.Line(Format("order is at least %s.", Tol(leastOrder).c_str()));
    m.Line();
    m.Verify(name, "u(0) over all steps, 1000 elements", errors.back(), tolerance, OrdersText(order));
    // The lowest of the three orders must reach 1; the same form of check as in case 3, passing
    // when the shortfall is zero.
    m.VerifyOrder(name, "orders: shortfall below " + Tol(leastOrder),
                  Worst(0.0, leastOrder - std::min({order.decade1, order.decade2, order.last})), 0.0);
    m.RequireClean(name, "every analysis", clean);
}

// Compares the analysis with itself. Under a load that only grows the path should not matter, so a
// set moved wrongly in an intermediate step would show as a difference between the three
// histories.
void CaseStepSize(Manual& m) {
    const std::string name = "12 Load-step size";
    PileInput base = UniformPile();
    const double target = 1300.0;
    m.Line("## Case 12: the load-step size does not matter on monotonic loading");
    m.Line();
    m.Line("**Problem.** The pile of case 3 brought to 1300 kN, past first slip, in 1, 2 and 26 equal steps.");
    m.Line();
    m.Line("**Closed form.** On loading that only grows, every spring's relative displacement only grows: a spring");
    m.Line("that slips keeps slipping, its set moving with it at its capacity, and an elastic spring's set stays at");
    m.Line("zero. The state at the last step therefore depends on the last force alone, and so does the solution.");
    m.Line();
    PileInput one = base, two = base, many = base;
    one.forces = {target};
    two.forces = {target / 2.0, target};
    // The last force is 1300·26/26 = 1300 exactly, the same number as in the other two histories,
    // so they differ in nothing but the steps between.
    for (int i = 1; i <= 26; ++i) many.forces.push_back(target * i / 26.0);
    m.Line(CaseFile(m, "case12-one-step.kst", one, 100));
    m.Line();
    m.Line(
        "| elements | u(0), 1 step (mm) | u(0), 2 steps (mm) | u(0), 26 steps (mm) | largest difference of the "
        "profiles / u(0) |");
    m.Line("|---|---|---|---|---|");
    double worst = 0.0;
    bool clean = true;
    for (int n : {10, 100, 1000}) {
        const Run a = Analyse(one, n), b = Analyse(two, n), c = Analyse(many, n);
        clean = clean && a.clean && b.clean && c.clean;
        double d = 0.0;
        for (std::size_t i = 0; i < a.profiles.back().size(); ++i) {
            // Both longer histories are compared with the single step over all nodes, relative to
            // its head displacement.
            d = Worst(d, std::fabs(a.profiles.back()[i] - b.profiles.back()[i]) / a.head.back());
            d = Worst(d, std::fabs(a.profiles.back()[i] - c.profiles.back()[i]) / a.head.back());
        }
        worst = Worst(worst, d);
        m.Line(Format("| %d | %.9f | %.9f | %.9f | %s |", n, a.head.back() * 1e3, b.head.back() * 1e3,
                      c.head.back() * 1e3, Sci(d).c_str()));
    }
    m.Line();
    const double tolerance = 1e-12;
    m.Line(Format("**Tolerance.** The profiles of the three histories agree to %s of u(0) at every element count.",
                  Tol(tolerance).c_str()));
    m.Line();
    m.Verify(name, "1, 2 and 26 steps: profile difference / u(0)", worst, tolerance);
    m.RequireClean(name, "every analysis", clean);
}

// Shows what too coarse a mesh does, and that the program warns of it. The measured ratio of the
// first two nodes is set against the exact ratio of the discrete equations, so the agreement has
// to be near rounding even where the mesh is far too coarse for the real pile.
void CaseZigZag(Manual& m) {
    const std::string name = "13 Elements too long: zig-zag";
    PileInput in = UniformPile();
    in.ea = 1.0e5;
    // A stiffness of 50·3/0.001 = 150000 kN/m² on EA = 1e5 kN gives λ = 1.225 per metre and λL =
    // 24.5. An element reaches λh = 2 at about 12 elements, within the counts below.
    in.layers = {{20.0, 50.0, 0.0, 0.0, 0.001}};
    in.forces = {10.0};
    const double k = ShaftStiffness(in, in.layers[0]);
    const double lambda = std::sqrt(k / in.ea);

    m.Line("## Case 13: elements too long for the shaft stiffness");
    m.Line();
    m.Line("**Problem.** A soft pile (EA = 1e5 kN) in stiff soil, one elastic step of 10 kN, at element counts");
    m.Line("around the one where the element length reaches the decay length 1/λ of the pile.");
    m.Line();
    m.Line(PileLine(in));
    m.Line();
    m.Line(LayerTable(in));
    m.Line(CaseFile(m, "case13-zig-zag.kst", in, 10));
    m.Line();
    m.Line("**Closed form of the discrete model.** At an inner node the two elements give, with a = EA/h and");
    m.Line("b = k·h/4 (the shaft spring k·h acts on the mean of its two nodes),");
    m.Line();
    m.Line("    a·(−uᵢ₋₁ + 2uᵢ − uᵢ₊₁) + b·(uᵢ₋₁ + 2uᵢ + uᵢ₊₁) = 0.");
    m.Line();
    m.Line("Its solutions are uᵢ = rⁱ with r + 1/r = 2(4 + λ²h²)/(4 − λ²h²); the root that decays down the pile is");
    m.Line();
    m.Line("    r = (2 − λh)/(2 + λh),   against e^(−λh) for the continuum.");
    m.Line();
    m.Line("r is the (1,1) Padé approximant of e^(−λh). It falls to zero at λh = 2 and is negative beyond: the");
    m.Line("displacements then change sign from node to node (zig-zag), a result of the element length, not of the");
    m.Line("pile. Far from the point (the reflected root 1/r decays up the pile as r^(2(n−i))) the ratio of two");
    m.Line("neighbouring nodes is r itself.");
    m.Line();
    m.Line(Format("Here k = %g kN/m², λ = %.5f 1/m, λL = %.3f.", k, lambda, lambda * 20.0));
    m.Line();
    m.Line(
        "| elements | λh | u(1)/u(0) KST99 | r closed form | e^(−λh) | error of r against e^(−λh) | program's mesh "
        "advice on λh |");
    m.Line("|---|---|---|---|---|---|---|");
    double worst = 0.0;
    bool adviceRight = true;
    bool clean = true;
    int least = 0;
    // The least count that meets the program's limit, found by counting down from 1000 without use
    // of the program's advice, which must name the same number.
    for (int n = 1000; n >= 10 && lambda * 20.0 / n <= kMeshAdviceLambdaH; --n) least = n;
    std::string leastAdvice;
    for (int n : {10, 12, 15, 20, 24, 25, 50, 100}) {
        const Run run = Analyse(in, n);
        clean = clean && run.clean;
        const double x = lambda * 20.0 / n;
        // Read at the head, where the wave reflected from the point has died away: at 10 elements
        // r is -0.10 and the reflected part of the order of r to the 20th power.
        const double ratio = run.profiles.back()[1] / run.profiles.back()[0];
        const double r = DiscreteNodeRatio(x);
        // An absolute difference, because r itself passes near zero around λh = 2.
        worst = Worst(worst, std::fabs(ratio - r));
        std::string advice = "none";
        // MeshAdvice may return several texts; the one about the element length is told by its
        // `lambda*h`.
        for (const std::string& a : MeshAdvice(*MakeProblem(in, n)))
            if (a.find("lambda*h") != std::string::npos) advice = a;
        const bool given = advice != "none";
        // Tested both ways: advice where the limit is exceeded, and none where it is not.
        adviceRight = adviceRight && given == (x > kMeshAdviceLambdaH);
        if (given) {
            adviceRight = adviceRight && advice.find(Format("at least %d elements", least)) != std::string::npos;
            // The first count in the list is 10, so the words quoted in the text belong to 10
            // elements.
            if (leastAdvice.empty()) leastAdvice = advice;
        }
        m.Line(Format("| %d | %.3f | %+.6f | %+.6f | %.6f | %+.1f %% | %s |", n, x, ratio, r, std::exp(-x),
                      (r - std::exp(-x)) / std::exp(-x) * 100.0, given ? "given" : "none"));
    }
    m.Line();
    // Percent error of the decay over one element. At λh = 1, r = 1/3 against 0.368 gives -9.4 %;
    // at λh = 2, r is zero and the error -100 %.
    const auto decayError = [](double x) { return (DiscreteNodeRatio(x) - std::exp(-x)) / std::exp(-x) * 100.0; };
    m.Line(
        Format("**Guidance on element counts.** The discrete decay per element errs by (r − e^(−λh))/e^(−λh): %+.1f %%",
               decayError(0.25)));
    m.Line(
        Format("at λh = 0.25, %+.1f %% at λh = 1, %+.0f %% at 2. The program advises more elements when λh exceeds %s",
               decayError(1.0), decayError(2.0), Format("%.1f", kMeshAdviceLambdaH).c_str()));
    m.Line(Format("(at the stiffest element), that is below n = λL/%s elements, and names the least count that brings",
                  Format("%.1f", kMeshAdviceLambdaH).c_str()));
    m.Line(Format("λh down to it, here %d. Its words for 10 elements:", least));
    m.Line();
    m.Line("> " + leastAdvice);
    m.Line();
    const double tolerance = 1e-9;
    m.Line(Format("**Tolerance.** The node ratio u(1)/u(0) departs from r by at most %s; the program gives its advice",
                  Tol(tolerance).c_str()));
    m.Line(Format("on λh exactly where λh exceeds %s, and names the count %d that the manual finds.",
                  Format("%.1f", kMeshAdviceLambdaH).c_str(), least));
    m.Line();
    m.Line("![Case 13: zig-zag of the profile](verification/case13-zig-zag.png)");
    m.Line();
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
        // Two series per count, in one colour: dashed lines that join the nodes and show the
        // change of sign, and markers on the nodes themselves.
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

// Checks the forces instead of the displacements, in two ways: as the program reports them at the
// nodes, and as the slope of its displacements at the middle of the elements. The loop over the
// two piles gathers the worst error and order, and the rows are recorded once at the end.
void CaseAxialForce(Manual& m) {
    const std::string name = "14 Load transfer N(z)";
    m.Line("## Case 14: the load-transfer curve N(z)");
    m.Line();
    m.Line("**Problem.** The elastic piles of cases 1 and 2 under 400 kN: the normal force down the pile.");
    m.Line();
    m.Line("**Closed form.** N(z) = −EA·u′(z), carried down layer by layer as in case 2:");
    m.Line("N(z) = N(t)·cosh(λx) − EA·λ·u(t)·sinh(λx), x = z − t.");
    m.Line();
    m.Line("**What is compared.** The normal force that the program reports at the nodes, N(zᵢ) = F − (the shaft");
    m.Line("forces of the elements above), against the closed form at the nodes; and EA·(uᵢ − uᵢ₊₁)/Δ, computed");
    m.Line("by the manual from the displacements, against the closed form at the element midpoints. Errors are");
    m.Line("relative to F.");
    m.Line();
    m.Line(
        "| pile | elements | largest error of the reported N at the nodes | largest error of EA·u′ at the midpoints |");
    m.Line("|---|---|---|---|");
    const double tolerance = 1e-6;
    const double orderTolerance = 0.1;
    double worst = 0.0;
    double orderWorst = 0.0;
    bool clean = true;
    std::string orders;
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
            // The last argument asks for the program's own normal forces, which other cases leave
            // out.
            const Run run = Analyse(in, n, true);
            clean = clean && run.clean;
            const std::vector<double>& u = run.profiles.back();
            const std::vector<double>& axial = run.axial.back();
            double eNode = 0.0, eSlope = 0.0;
            // Filled for every run, though only the 10-element run of the second pile ends up in
            // the figure.
            Series sNode{"KST99 reported N, 10 elements (nodes)", {}, Series::Style::Squares, 1};
            Series sSlope{"EA·u′ from KST99's u, 10 elements (midpoints)", {}, Series::Style::Triangles, 2};
            for (int i = 0; i <= n; ++i) {
                const double z = run.depth[static_cast<std::size_t>(i)];
                eNode = Worst(eNode, std::fabs(axial[static_cast<std::size_t>(i)] -
                                               ElasticAxialForce(in.ea, stretches, kTip, force, z)) /
                                         force);
                sNode.points.emplace_back(axial[static_cast<std::size_t>(i)], z);
                // There is one node more than there are elements; the last one has no element
                // below it, and the lines that follow read node i + 1.
                if (i == n) break;
                // The difference of two node displacements gives the slope at the middle of the
                // element to second order, at its ends only to first. Compared at the nodes, the
                // order would fall to 1.
                const double zm = (z + run.depth[static_cast<std::size_t>(i) + 1]) / 2.0;
                // Upper minus lower displacement, so a shortening element gives a positive force:
                // compression, as in the closed form.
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
            m.Line(Format("| %s | %d | %s | %s |", pileIndex == 0 ? "case 1" : "case 2", n, Sci(eNode).c_str(),
                          Sci(eSlope).c_str()));
        }
        // A function that makes a function: the outer takes an error list by reference, the inner
        // gives its entry for a count by the position in kCounts.
        const auto at = [&](const std::vector<double>& e) {
            return [&e](int n) {
                return e[static_cast<std::size_t>(std::find(std::begin(kCounts), std::end(kCounts), n) -
                                                  std::begin(kCounts))];
            };
        };
        const PairOrders oNode = Pairwise(at(nodeErrors));
        const PairOrders oSlope = Pairwise(at(slopeErrors));
        worst = Worst(worst, Worst(nodeErrors.back(), slopeErrors.back()));
        // The worst distance from 2 over both piles and both forces, that is twelve orders in one
        // check.
        orderWorst = Worst(orderWorst, Worst(OrderDistance(oNode, 2.0), OrderDistance(oSlope, 2.0)));
        orders += Format("%s: %s for the reported N, %s for EA·u′. ", pileIndex == 0 ? "Case 1" : "Case 2",
                         OrdersText(oNode).c_str(), OrdersText(oSlope).c_str());
    }
    m.Line();
    m.Line("Pairwise orders (10→100 / 100→1000 / 500→1000): " + orders);
    m.Line();
    m.Line(Format("**Tolerance.** At 1000 elements both forces depart from the closed form by at most %s of F, and",
                  Tol(tolerance).c_str()));
    m.Line(Format("every pairwise order lies within %s of 2.", Tol(orderTolerance).c_str()));
    m.Line();
    m.Line("![Case 14: normal force](verification/case14-axial-force.png)");
    m.Line();
    m.Verify(name, "N at the nodes and EA·u′, 1000 elements", worst, tolerance);
    m.VerifyOrder(name, "orders: distance from 2", orderWorst, orderTolerance);
    m.RequireClean(name, "every analysis", clean);
    m.figures.push_back(fig);
}

// Draws the errors of u(0) of five cases against the element count on double logarithmic axes,
// where an error falling as 1/n² is a straight line.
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
    // The error of case 1 at 10 elements anchors the reference line, so case 1 must have been run
    // before.
    const double e = c.case1.front().second;
    // Starts at four times that error to stay clear of the data. From 10 to 1000 elements n grows
    // a hundredfold, so a slope of -2 lowers the line by 1e-4.
    fig.series.push_back({"slope -2", {{10.0, e * 4.0}, {1000.0, e * 4.0 * 1e-4}}, Series::Style::Dashed, 0});
    return fig;
}

}  // namespace

// The figure as text: title and axes as comment lines, then each series with one x,y pair per
// line. RunVerification stores this very text as the CSV file and FigureDataHash reads it, so a
// change to the format alters the files and the hash of each figure. Style, colour and axis flags
// are not part of it.
std::string FigureData(const Figure& figure) {
    std::string text = "# " + figure.title + "\n# x: " + figure.xLabel + "\n# y: " + figure.yLabel + "\n";
    for (const Series& s : figure.series) {
        text += "\n# series: " + s.name + "\n";
        // Nine significant digits, more than a drawing shows and fewer than a double holds, so
        // that differences in the last bits do not usually reach the text.
        for (const auto& [x, y] : s.points) text += Format("%.9g,%.9g\n", x, y);
    }
    return text;
}

std::string FigureDataHash(const Figure& figure) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64 bits
    // Read as unsigned, because series names and labels hold UTF-8 bytes above 127; as signed
    // values these would be extended with ones and change the upper bits of the hash too.
    for (const unsigned char c : FigureData(figure)) {
        h ^= c;
        // The product wraps round at 64 bits, which the hash intends and C++ defines for unsigned
        // numbers.
        h *= 1099511628211ull;
    }
    // Padded with zeros to 16 digits, so the hash has a fixed length.
    return Format("%016llx", static_cast<unsigned long long>(h));
}

// Produces the whole manual in memory. The cases run first and write their sections, checks,
// figures and files; the summary, which stands before them in the text, can only be written once
// the checks exist. The parts are then joined as head, body and references, and the figures' data
// is added to the files.
Verification RunVerification() {
    Manual m;
    std::string body;
    Convergence conv;
    // The order of these calls is the order of the sections and of the summary rows. The cases
    // share nothing but the manual and the convergence data, which the figure after them needs
    // complete.
    CaseElasticUniform(m, conv);
    CaseElasticLayers(m, conv);
    CaseProgressiveSlip(m, conv);
    CaseCapacity(m);
    CaseMasing(m);
    CaseEquilibrium(m);
    CasePointSpring(m);
    CaseGradedStiffness(m, conv);
    CaseSlipAcrossLayers(m, conv);
    CaseStepSize(m);
    CaseZigZag(m);
    CaseAxialForce(m);
    m.figures.push_back(ConvergenceFigure(conv));
    // Takes the sections out of the collector, whose checks, figures and files are still used
    // below.
    body.swap(m.text);

    Verification v;
    Manual head;
    head.Line("# KST99 verification manual");
    head.Line();
    // The version is a string macro, joined to its neighbours by the compiler.
    head.Line("Program version: KST99 " KST99_VERSION_TEXT
              ". Every number, table and figure below was computed by that");
    head.Line("version's analysis.");
    head.Line();
    head.Line("This manual sets KST99's results against closed-form solutions of the axially loaded pile. Every");
    head.Line("number in it is computed by `kst99-verify`, which builds each problem as a KST99 data record and");
    head.Line("analyses it with the program's own analysis (`RunAnalysis`), exactly as the Calculate command does.");
    head.Line("The checks do not trust the analysis's own bookkeeping: the manual's code has its own discretisation");
    head.Line("(the layer rule, stresses, capacities and quakes), judges every spring's state from the displacements,");
    head.Line("computes the spring forces by their laws and follows the permanent sets from step to step itself.");
    head.Line("The test suite runs it on every test run and fails when a case departs from its closed form by more");
    head.Line("than the tolerance stated here, or when this file, a case's data file or a figure's data differs from");
    head.Line("what the program computes today. The figures are drawn by `kst99-verify-figures` (build target");
    head.Line("`verification_figures`) from the data written beside them (`verification/*.csv`), and each PNG");
    head.Line("carries the hash of its data, which the tests compare.");
    head.Line();
    head.Line("Each case's problem is in `verification/cases/` as a KST99 data file: open it in the window or run");
    head.Line("it with `kst99-batch` to reproduce the case's KST99 column.");
    head.Line();
    head.Line("Conventions: displacements are positive downward, a top force is positive when it pushes the pile");
    head.Line("down; units are kN and m (displacements in mm in the tables). The closed forms are derived here from");
    head.Line("the differential equation of the bar on springs; they are evaluated in double precision (the");
    head.Line("integration of case 10 in long double), with no part of the program's code. Errors are printed to");
    head.Line("two significant digits. Pairwise orders are log(e₁/e₂)/log(n₂/n₁) between 10 and 100, 100 and 1000,");
    head.Line("and 500 and 1000 elements.");
    head.Line();
    head.Line("## Summary");
    head.Line();
    head.Line(
        "| case | quantity | tolerance | largest error | pairwise orders 10→100 / 100→1000 / 500→1000 | result |");
    head.Line("|---|---|---|---|---|---|");
    for (const Check& c : m.checks) {
        // Separates rows with a measured error from the yes-or-no rows of Require. A shortfall row
        // also has tolerance 0 but is marked as an order, so it still shows its numbers.
        const bool measured = c.tolerance > 0.0 || c.isOrder;
        // Orders are printed with two decimals, measured errors in scientific form, and a
        // requirement with a dash: its result is in its words.
        const std::string tol = c.isOrder ? Format("%.2f", c.tolerance) : measured ? Sci(c.tolerance) : "–";
        const std::string err = c.isOrder  ? Format("%.2f", c.error)
                                : measured ? Sci(c.error)
                                           : (c.passed ? "–" : "failed");
        head.Line(Format("| %s | %s | %s | %s | %s | %s |", c.caseName.c_str(), c.quantity.c_str(), tol.c_str(),
                         err.c_str(), c.order.c_str(), c.passed ? "pass" : "**FAIL**"));
        // Each failed row is also returned as a sentence, so a caller can report it without
        // reading the Markdown.
        if (!c.passed)
            v.failures.push_back("case " + c.caseName + ", " + c.quantity + ": error " + err + " above " + tol);
    }
    head.Line();
    head.Line("![Convergence of cases 1, 2, 3, 10 and 11](verification/convergence.png)");
    head.Line();
    Manual tail;
    tail.Line("## References");
    tail.Line();
    tail.Line(
        "- Coyle, H. M., Reese, L. C. (1966). Load transfer for axially loaded piles in clay. Journal of the Soil");
    tail.Line(
        "  Mechanics and Foundations Division, ASCE, 92(SM2), 1–26. (The load-transfer method: the pile as a bar");
    tail.Line("  on nonlinear shaft and point springs.)");
    tail.Line("- Seed, H. B., Reese, L. C. (1957). The action of soft clay along friction piles. Transactions of the");
    tail.Line("  ASCE, 122, 731–754.");
    tail.Line("- Randolph, M. F., Wroth, C. P. (1978). Analysis of deformation of vertically loaded piles. Journal of");
    tail.Line("  the Geotechnical Engineering Division, ASCE, 104(GT12), 1465–1488.");
    tail.Line(
        "- Masing, G. (1926). Eigenspannungen und Verfestigung beim Messing. Proceedings of the 2nd International");
    tail.Line("  Congress of Applied Mechanics, Zürich, 332–335. (Masing's rule for unloading and reloading.)");
    tail.Line("- Hetényi, M. (1946). Beams on Elastic Foundation. University of Michigan Press. (Bars and beams on");
    tail.Line("  elastic foundations, the hyperbolic solutions of cases 1 to 3.)");
    tail.Line("- Abramowitz, M., Stegun, I. A. (1964). Handbook of Mathematical Functions, §10.4 (Airy functions, the");
    tail.Line("  solutions of case 10's equation) and §25.5 (Runge-Kutta integration).");
    tail.Line(
        "- Strang, G., Fix, G. J. (1973). An Analysis of the Finite Element Method. Prentice-Hall. (Second-order");
    tail.Line("  convergence of linear elements.)");
    v.markdown = head.text + body + tail.text;
    v.figures = m.figures;
    v.files = m.files;
    for (const Figure& f : m.figures) {
        std::string csv = f.file;
        // Swaps the last four characters, so a figure's file name must end in an extension of that
        // length: case1-profile.png becomes case1-profile.csv.
        csv.replace(csv.size() - 4, 4, ".csv");
        v.files.push_back({"verification/" + csv, FigureData(f)});
    }
    return v;
}

}  // namespace kst::verify
