// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// What the pile carries: the results of each solved step against the
// equilibrium they must keep, the capacities, and the mesh advice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RandomProblems.h"
#include "TestProblems.h"
#include "analysis/PileResults.h"
#include "analysis/RunAnalysis.h"
#include "datafile/DataFile.h"

namespace kst {
namespace {

// Checks every step's results as the analysis solves it.
class CheckingObserver final : public AnalysisObserver {
public:
    // Keeps references to the problem and the work record, so both must outlive the observer.
    CheckingObserver(const Problem& problem, const AnalysisWork& work, std::string name)
        : problem_(problem), work_(work), name_(std::move(name)) {}
    void ShowAnalysisMessage(const char*) override {}
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}
    // The results are taken here, while the work record holds this step. A fatal failure in Check
    // returns only from Check, so the step is counted all the same.
    void StepSolved(int step) override {
        TakeStepResults(problem_, work_, step, *results_);
        Check(*results_);
        ++steps;
    }
    int steps = 0;

private:
    // Returns void because ASSERT_EQ needs it. The element count is asserted, not just expected,
    // as the loops below use it as their bound.
    void Check(const StepResults& r) {
        const std::string where = name_ + " step " + std::to_string(r.step);
        const int n = r.elementCount;
        ASSERT_EQ(n, problem_.elementCount) << where;
        EXPECT_EQ(r.force, problem_.stepForce[r.step]) << where;
        EXPECT_EQ(r.passes, work_.iterationCount) << where;
        EXPECT_EQ(r.nodeAxialForce[0], r.force) << where;
        // Sums absolute values, so the tolerance does not shrink to nothing when forces of
        // opposite sign cancel.
        double scale = std::fabs(r.force) + std::fabs(r.pointForce);
        for (int j = 0; j < n; ++j) scale += std::fabs(r.shaftSpringForce[j]);
        // The equilibrium holds up to the elimination's rounding, which grows
        // with the axial terms 2 EA / length times the displacements.
        double largestDisplacement = 0.0;
        for (int i = 0; i <= n; ++i)
            largestDisplacement = std::max(largestDisplacement, std::fabs(r.nodeDisplacement[i]));
        // The last node's depth is the pile's length, so n / depth is one over the element length.
        // With EA = 2e6, 1000 elements on 30 m and a largest displacement of 0.01, the term is
        // 1.33e8 and the rounding allowance 1.33e-6.
        const double axialTerm = 2.0 * problem_.axialStiffness * n / r.nodeDepth[n];
        const double rounding = 1e-15 * n * axialTerm * largestDisplacement;
        const double tolerance = 1e-9 * scale + rounding;

        // The springs' forces alone, and their sum, are those of the whole results to the bit.
        double pointForce = 0.0;
        // The buffer has room for kMaxElements forces, but only the first n belong to this step;
        // what lies behind them may stem from an earlier one.
        TakeSpringForces(problem_, work_, forces_.data(), pointForce);
        EXPECT_EQ(pointForce, r.pointForce) << where;
        EXPECT_EQ(SumOfShaftForces(forces_.data(), n), r.shaftForce) << where;
        EXPECT_TRUE(std::equal(forces_.begin(), forces_.begin() + n, r.shaftSpringForce)) << where;

        // Equilibrium is checked at the foot and for the whole pile: the axial force left in the
        // last node is the point's force, and shaft and point together carry the applied force.
        EXPECT_NEAR(r.nodeAxialForce[n], r.pointForce, tolerance) << where;
        EXPECT_NEAR(r.shaftForce + r.pointForce, r.force, tolerance) << where;
        for (int j = 0; j < n; ++j) {
            const std::string element = where + " element " + std::to_string(j + 1);
            EXPECT_NEAR(r.elementAxialForce[j], (r.nodeAxialForce[j] + r.nodeAxialForce[j + 1]) / 2.0, tolerance)
                << element;
            EXPECT_GE(r.mobilised[j], -1.0) << element;
            EXPECT_LE(r.mobilised[j], 1.0) << element;
            // The sign of the state picks the limit, down for positive and up for negative. For
            // state 0 the value chosen here is not used.
            const double capacity = r.state[j] > 0 ? r.capacityDown[j] : r.capacityUp[j];
            if (r.state[j] != 0) {
                EXPECT_EQ(r.mobilised[j], r.state[j]) << element;
                // The force is compared with its limit only where there is one above zero; the
                // mobilised share must equal the state in either case.
                if (capacity > 0.0) {
                    EXPECT_EQ(std::fabs(r.shaftSpringForce[j]), capacity) << element;
                }
            }
            EXPECT_EQ(r.elementTop[j], r.nodeDepth[j]) << element;
            EXPECT_EQ(r.elementBottom[j], r.nodeDepth[j + 1]) << element;
            EXPECT_GE(r.elementLayer[j], 1) << element;
            EXPECT_LE(r.elementLayer[j], problem_.layerCount) << element;
            // From one element to the next the layer stays or moves on by one, and never goes
            // back. The first element is exempt, as it may start below a thin top layer.
            if (j > 0) {
                EXPECT_GE(r.elementLayer[j], r.elementLayer[j - 1]) << element;
                EXPECT_LE(r.elementLayer[j], r.elementLayer[j - 1] + 1) << element;
            }
            const double length = r.elementBottom[j] - r.elementTop[j];
            // Turns the unit friction back into a force over the element's surface. The allowance
            // is relative, with 1e-300 as its floor where the spring carries nothing.
            EXPECT_NEAR(r.unitFriction[j] * problem_.circumference * length, r.shaftSpringForce[j],
                        1e-9 * std::fabs(r.shaftSpringForce[j]) + 1e-300)
                << element;
            // Stops at the first bad element, so one fault does not print a message for each of up
            // to kMaxElements.
            if (testing::Test::HasFailure()) break;
        }
    }

    const Problem& problem_;
    const AnalysisWork& work_;
    std::string name_;
    std::unique_ptr<StepResults> results_ = std::make_unique<StepResults>();
    std::vector<double> forces_ = std::vector<double>(kMaxElements);
};

// Whatever the analysis did with the work record, the capacities read from it
// afterwards are those of the input.
void ExpectSameCapacity(const PileCapacity& a, const PileCapacity& b, const std::string& where) {
    EXPECT_EQ(a.shaftDown, b.shaftDown) << where;
    EXPECT_EQ(a.shaftUp, b.shaftUp) << where;
    EXPECT_EQ(a.point, b.point) << where;
    EXPECT_EQ(a.compression, b.compression) << where;
    EXPECT_EQ(a.tension, b.tension) << where;
    // A fatal check, since the loop below reads both records up to this count.
    ASSERT_EQ(a.layerCount, b.layerCount) << where;
    for (int k = 0; k < a.layerCount; ++k) {
        EXPECT_EQ(a.layerShare[k], b.layerShare[k]) << where << " layer " << k + 1;
        EXPECT_EQ(a.layerElements[k], b.layerElements[k]) << where << " layer " << k + 1;
    }
}

TEST(StepResults, KeepTheEquilibriumOfEveryStepOfRandomProblems) {
    // The fixed seed gives the same sequence of problems in each run, so a failing index can be
    // reproduced.
    kst_random::Random random(14u);
    auto problem = std::make_unique<Problem>();
    auto work = std::make_unique<AnalysisWork>();
    int steps = 0;
    for (int index = 0; index < 300; ++index) {
        // One problem and one work record serve all 300 rounds, so leftovers from an earlier,
        // larger problem would show up as wrong results.
        kst_random::MakeProblem(random, *problem, index);
        CheckingObserver observer(*problem, *work, FieldText(problem->fileName).data());
        RunAnalysis(*problem, *work, observer);
        ExpectSameCapacity(CapacityOfDiscretised(*problem, *work), EvaluateCapacity(*problem),
                           FieldText(problem->fileName).data());
        steps += observer.steps;
        if (HasFailure()) break;
    }
    // Guards against a run that passes because hardly a step was solved: 300 problems must yield
    // more than ten steps each on average.
    EXPECT_GT(steps, 3000);
}

TEST(StepResults, SlippingSpringsAndThePointAtTheirLimits) {
    // Loaded past the shaft's capacity, the springs near the top slip and the
    // point reaches its resistance.
    auto problem = std::make_unique<Problem>(NewProblem());
    auto work = std::make_unique<AnalysisWork>();
    problem->elementCount = 50;
    problem->pointResistance = 10.0;
    problem->pointQuake = 0.001;
    // Taken after the point resistance is set, because the compression capacity includes it.
    const PileCapacity capacity = EvaluateCapacity(*problem);
    problem->stepCount = 1;
    // Steps count from 1. The load stays just below capacity: with 990 on the shaft and 10 at the
    // point, 999 of 1000 would be applied, so nearly all springs must give their limit while
    // equilibrium is still possible.
    problem->stepForce[1] = 0.999 * capacity.compression;
    SilentObserver silent;
    ASSERT_EQ(RunAnalysis(*problem, *work, silent), AnalysisOutcome::Completed);
    auto r = std::make_unique<StepResults>();
    TakeStepResults(*problem, *work, 1, *r);
    EXPECT_EQ(r->pointState, 1);
    EXPECT_EQ(r->pointForce, problem->pointResistance);
    EXPECT_EQ(std::string(PointStateName(r->pointState)), "resistance reached");
    EXPECT_EQ(r->state[0], 1);
    EXPECT_EQ(r->mobilised[0], 1.0);
    EXPECT_EQ(std::string(SpringStateName(r->state[0])), "slipping down");
    // The point force above is exactly its limit, but the last node's axial force carries rounding
    // and gets a tolerance.
    EXPECT_NEAR(r->nodeAxialForce[r->elementCount], problem->pointResistance, 1e-6);
}

TEST(PileCapacity, SumsTheSpringsAndThePoint) {
    auto problem = std::make_unique<Problem>(NewProblem());
    // One layer of shear strength only: the shaft carries c x circumference x length.
    problem->layerCount = 1;
    problem->layerThickness[0] = 12.0;
    problem->layerShearStrength[0] = 25.0;
    // A zero ratio removes the part of the friction that grows with the effective stress, leaving
    // 25 x 12 = 300 times the circumference.
    problem->layerStressRatio[0] = 0.0;
    // 37 elements do not divide 12 m into round lengths, so the sum is tested on uneven numbers.
    problem->elementCount = 37;
    PileCapacity c = EvaluateCapacity(*problem);
    EXPECT_NEAR(c.shaftDown, 25.0 * problem->circumference * 12.0, 1e-9);
    EXPECT_EQ(c.shaftUp, c.shaftDown);
    EXPECT_EQ(c.compression, c.shaftDown + problem->pointResistance);
    // The point adds to compression only; in tension the shaft stands alone.
    EXPECT_EQ(c.tension, c.shaftUp);
    EXPECT_EQ(c.layerShare[0], 1.0);
    EXPECT_EQ(c.layerElements[0], 37);

    // The new problem: three layers of 10 m whose boundaries fall on nodes.
    *problem = NewProblem();
    c = EvaluateCapacity(*problem);
    double share = 0.0;
    int elements = 0;
    for (int k = 0; k < c.layerCount; ++k) {
        share += c.layerShare[k];
        elements += c.layerElements[k];
    }
    EXPECT_NEAR(share, 1.0, 1e-12);
    // Each element is counted in one layer, so the counts add up to the mesh.
    EXPECT_EQ(elements, problem->elementCount);
    EXPECT_NEAR(c.shaftDown, kst_random::Capacity(*problem, false), 1e-9 * c.shaftDown);
    // Deeper layers carry more: the effective stress grows with depth.
    EXPECT_LT(c.layerShare[0], c.layerShare[1]);
    EXPECT_LT(c.layerShare[1], c.layerShare[2]);
}

// The advice is compared word for word and in order; an empty list means the mesh must draw none.
struct AdviceCase {
    const char* name;
    std::vector<double> thicknesses;
    int elements;
    double axialStiffness;
    std::vector<std::string> advice;
};

class MeshAdviceCases : public testing::TestWithParam<AdviceCase> {};

TEST_P(MeshAdviceCases, SaysWhatTheMeshDoes) {
    const AdviceCase& c = GetParam();
    auto problem = std::make_unique<Problem>(NewProblem());
    problem->layerCount = static_cast<int>(c.thicknesses.size());
    // Only thicknesses are replaced. The other layer values stay those of the new problem, which
    // has three layers, so a case should not use more.
    for (int k = 0; k < problem->layerCount; ++k) problem->layerThickness[k] = c.thicknesses[k];
    problem->elementCount = c.elements;
    problem->axialStiffness = c.axialStiffness;
    EXPECT_EQ(MeshAdvice(*problem), c.advice);
}

// Ten elements on 10 m have midpoints at 0.5, 1.5 and so on. With layers of 1.0, 0.1 and 8.9 m,
// element 2 has its midpoint at 1.5 in layer 3 but can move on by one layer only, so it takes
// layer 2. A top layer of 0.4 m is missed by the first midpoint at 0.5; 12 elements would put it
// at 0.417, still too deep, and 13 put it at 0.385.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeshAdviceCases,
    testing::Values(
        AdviceCase{"NewProblem", {10.0, 10.0, 10.0}, 1000, 2e6, {}},
        AdviceCase{"TenElementsOnLayersOfTenMetres", {10.0, 10.0, 10.0}, 10, 2e6, {}},
        AdviceCase{"ThinLayerTakenByTheWrongElement",
                   {1.0, 0.1, 8.9},
                   10,
                   2e6,
                   {"element 2 takes layer 2 (0.100 m thick) although its midpoint lies in layer 3; with at least "
                    "96 elements every element takes the layer of its midpoint"}},
        AdviceCase{"ThinTopLayerSkipped",
                   {0.4, 9.6},
                   10,
                   2e6,
                   {"layer 1 (0.400 m) is taken by no element; with at least 13 elements every layer is taken by "
                    "the elements of its depth"}},
        AdviceCase{"LayerTooThinForAnyCount",
                   {5.0, 0.001, 5.0},
                   10,
                   2e6,
                   {"element 6 takes layer 2 (0.001 m thick) although its midpoint lies in layer 3; no element "
                    "count up to 1000 gives every element the layer of its midpoint"}},
        AdviceCase{"SoftPile",
                   {10.0, 10.0, 10.0},
                   10,
                   1000.0,
                   {"elements of 3.000 m are long for the shaft stiffness of layer 3: lambda*h = 7.21, above 1.0 "
                    "(lambda = sqrt(k/EA); the displacement profile zig-zags from node to node above 2); with at "
                    "least 74 elements it stays at or below 1.0"}}),
    [](const testing::TestParamInfo<AdviceCase>& row) { return std::string(row.param.name); });

TEST(MeshAdvice, NoneForTheExamples) {
    int read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KST99_SOURCE_DIR "/examples")) {
        // Other files in the folder are passed over and do not count as read.
        if (entry.path().extension() != ".kst") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        auto problem = std::make_unique<Problem>();
        ASSERT_TRUE(ReadDataFile(in, *problem)) << entry.path();
        EXPECT_EQ(MeshAdvice(*problem), std::vector<std::string>{}) << entry.path();
        ++read;
    }
    // Without this count, a folder holding no examples would pass unnoticed.
    EXPECT_GE(read, 3);
}

}  // namespace
}  // namespace kst
