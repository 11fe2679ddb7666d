// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The analysis of a pile: discretisation, the stiffness system and its
// solution, and the load stepping with the status iteration. Checked against
// known numbers of the default problem and against physics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TestProblems.h"
#include "analysis/RunAnalysis.h"
#include "analysis/StiffnessSystem.h"

namespace kst {
namespace {

// The records are large; tests keep them on the heap.
struct Model {
    // Both records belong to the Model and live as long as it does. Observers below keep plain
    // references into them, so a test declares its Model before the observer that watches it.
    std::unique_ptr<Problem> problem = std::make_unique<Problem>();
    std::unique_ptr<AnalysisWork> work = std::make_unique<AnalysisWork>();
    Model() {
        InitNewProblem(*problem);
        // DiscretisePile leaves nodeDisplacement alone, so without this a profile read before the
        // first solution would hold whatever the allocation left. All-zero bytes read as 0.0 for
        // doubles and as the elastic state 0 for springs.
        std::memset(work.get(), 0, sizeof(AnalysisWork));
    }
    Problem& p() { return *problem; }
    AnalysisWork& w() { return *work; }
};

// Records what the analysis reports, and checks the order of the calls.
class RecordingObserver final : public AnalysisObserver {
public:
    // The observer looks at the live records during each callback and copies out what it needs,
    // because the next step overwrites the work record. Tests then compare the collected vectors
    // once the run has ended.
    RecordingObserver(const Problem& problem, const AnalysisWork& work) : problem_(problem), work_(work) {}

    void ShowAnalysisMessage(const char* text) override {
        // Messages, steps and endings go into one list in the order of the calls, so comparing the
        // whole list also proves that no extra call was made and none came early.
        events.push_back(std::string("message:") + text);
        messages.emplace_back(text);
        messagePasses.push_back(work_.iterationCount);
    }
    void StepSolved(int step) override {
        events.push_back("step:" + std::to_string(step));
        steps.push_back(step);
        passes.push_back(work_.iterationCount);
        pointStates.push_back(work_.pointState);
        // Accumulates over all steps: one step whose top displacement was not yet stored in the
        // problem turns the flag false for the rest of the run.
        storedBeforeCall = storedBeforeCall && problem_.stepDisplacement[step] == work_.nodeDisplacement[0];
        // The sets have not moved yet: a slipping spring still lies beyond its quake.
        const int n = problem_.elementCount;
        for (int j = 0; j < n; ++j) {
            const double d = (work_.nodeDisplacement[j] + work_.nodeDisplacement[j + 1]) / 2.0 - work_.springSet[j];
            // Once a set has followed a slipping spring, the spring sits just at its quake. With a
            // quake of 0.02, a displacement of 0.03 and a set of 0, d is 0.03 and passes; after
            // the set moves to 0.01, d is about 0.02 and no longer lies beyond it. Writing the
            // test as a negated "greater" also catches NaN.
            if (work_.springState[j] == 1 && !(d > work_.springQuakeDown[j])) setsMovedEarly = true;
        }
        // The same check for the point, which follows the bottom node n itself instead of a mean
        // of two nodes.
        if (work_.pointState == 1 && !(work_.nodeDisplacement[n] - work_.pointSet > problem_.pointQuake))
            setsMovedEarly = true;
    }
    void AnalysisAbandoned() override {
        events.emplace_back("abandoned");
        // Taken during the callback, so it shows whether resultsValid already had its final value
        // when the ending was announced, not just after RunAnalysis returned.
        validAtEnd = problem_.resultsValid;
    }
    void AnalysisCompleted() override {
        events.emplace_back("completed");
        validAtEnd = problem_.resultsValid;
    }

    std::vector<std::string> events;
    std::vector<std::string> messages;
    std::vector<int> steps;
    std::vector<int> passes;
    std::vector<int> messagePasses;  // iterationCount when each message was shown
    std::vector<int> pointStates;
    bool storedBeforeCall = true;
    bool setsMovedEarly = false;
    bool validAtEnd = false;

private:
    const Problem& problem_;
    const AnalysisWork& work_;
};

// Leaves one computed step. Entry 0 is cleared too, although the analysis starts at step 1 and
// stores nothing for step 0.
void SetSingleStep(Problem& p, double force) {
    p.stepCount = 1;
    p.stepForce[0] = 0.0;
    p.stepForce[1] = force;
}

double Sum(const double* values, int count) {
    double s = 0.0;
    for (int i = 0; i < count; ++i) s += values[i];
    return s;
}

// Names the cases of a table after their `name` field.
struct CaseName {
    // A template because every table has its own parameter type; the one thing it asks of that
    // type is a name field. GoogleTest builds the test's name from the result, so two cases of one
    // table may not share a name.
    template <typename Info>
    std::string operator()(const Info& testInfo) const {
        return testInfo.param.name;
    }
};

// ---------------------------------------------------------------- discretisation

TEST(DiscretisePile, DefaultProblemWithThousandElements) {
    Model m;
    DiscretisePile(m.p(), m.w());
    const AnalysisWork& w = m.w();
    EXPECT_NEAR(w.elementLength[1], 0.03, 1e-15);
    EXPECT_NEAR(w.nodeDepth[1000], 30.0, 1e-9);
    EXPECT_NEAR(w.nodeEffectiveStress[1], 0.3, 1e-12);
    // Capacity per metre is 30 + 0.3 times the stress at the element's middle. For the first
    // element that stress is 0.15, so the capacity is 0.03 x (30 + 0.3 x 0.15) = 0.90135. Dividing
    // by the quake of 0.02 gives the stiffness of 45.0675 checked below.
    EXPECT_NEAR(w.springCapacityDown[0], 0.90135, 1e-12);
    EXPECT_EQ(w.springCapacityUp[0], w.springCapacityDown[0]);
    EXPECT_NEAR(w.springStiffness[0], 45.0675, 1e-10);
    EXPECT_NEAR(w.nodeEffectiveStress[1000], 300.0, 1e-8);
    // The stress grows by 10 per metre over 30 m, so the whole shaft carries 30 x 30 + 0.3 x 10 x
    // 30 x 30 / 2 = 900 + 1350 = 2250 kN. The capacity tests further down are built on this total.
    EXPECT_NEAR(Sum(w.springCapacityDown, 1000), 2250.0, 1e-8);
    EXPECT_EQ(w.pointState, 0);
    EXPECT_EQ(w.pointSet, 0.0);
}

TEST(DiscretisePile, DefaultProblemWithTenElements) {
    Model m;
    m.p().elementCount = 10;
    DiscretisePile(m.p(), m.w());
    EXPECT_NEAR(m.w().elementLength[10], 3.0, 1e-15);
    // The middle of element j + 1 has a stress of 15 + 30j, so its capacity is 3 x (30 + 0.3 x (15
    // + 30j)) = 103.5 + 27j. The sum is again 2250: the stress is linear within each element, so
    // its middle value is the exact mean and the coarse mesh loses nothing.
    for (int j = 0; j < 10; ++j) EXPECT_NEAR(m.w().springCapacityDown[j], 103.5 + 27.0 * j, 1e-9) << j;
    EXPECT_NEAR(Sum(m.w().springCapacityDown, 10), 2250.0, 1e-9);
}

// The thicknesses of each case add up to 10 m, which with ten elements makes each element 1 m long
// and puts the middle of element e at e - 0.5 m.
struct LayerCase {
    const char* name;
    std::vector<double> thickness;
    std::vector<int> layerOfElement;  // 0-based layer taken by elements 1..10
};

class LayerAssignment : public ::testing::TestWithParam<LayerCase> {};

// The layer an element took is not stored under a name the test could read, so each layer gets its
// own quake and the quake found on the spring tells which layer was used.
TEST_P(LayerAssignment, StepsDownAtMostOneLayerPerElement) {
    const LayerCase& c = GetParam();
    Model m;
    Problem& p = m.p();
    p.elementCount = 10;
    p.layerCount = static_cast<int>(c.thickness.size());
    for (int k = 0; k < p.layerCount; ++k) {
        p.layerThickness[k] = c.thickness[k];
        p.layerQuake[k] = 0.01 * (k + 1);  // tells the layers apart
    }
    DiscretisePile(p, m.w());
    for (int j = 0; j < 10; ++j) {
        EXPECT_DOUBLE_EQ(m.w().springQuakeDown[j], 0.01 * (c.layerOfElement[j] + 1)) << "element " << j + 1;
        EXPECT_EQ(m.w().springQuakeUp[j], m.w().springQuakeDown[j]);
    }
}

// An element moves on to the next layer when its middle lies strictly below the current layer's
// bottom, and by one layer at most. In the first case element 3 has its middle at 2.5 m, exactly
// on the bottom, and stays in layer 0. In the second, element 2 at 1.5 m is already past the thin
// layer ending at 1.1 m but still takes it, and element 3 takes the last. In the third, the first
// middle at 0.5 m is past 0.4 m, so layer 0 is not used.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerAssignment,
    ::testing::Values(LayerCase{"MidpointOnLayerBottom", {2.5, 7.5}, {0, 0, 0, 1, 1, 1, 1, 1, 1, 1}},
                      LayerCase{"ThinLayerTakenLate", {1.0, 0.1, 8.9}, {0, 1, 2, 2, 2, 2, 2, 2, 2, 2}},
                      LayerCase{"LayerThinnerThanHalfAnElement", {0.4, 9.6}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}),
    CaseName());

TEST(DiscretisePile, WaterLayerKeepsTheStressAndEmptySoilHasNoSpring) {
    Model m;
    Problem& p = m.p();
    // Thirty elements over 30 m put ten in each layer: nodes 11 to 20 end the elements of the
    // middle layer, and springs 20 to 29 belong to elements 21 to 30 in the lowest. Spring indices
    // start at 0, element and node indices of the pile's elements at 1.
    p.elementCount = 30;
    p.layerUnitWeight[1] = 0.0;     // water in the middle layer
    p.layerShearStrength[2] = 0.0;  // nothing in the lowest layer
    p.layerStressRatio[2] = 0.0;
    DiscretisePile(p, m.w());
    const AnalysisWork& w = m.w();
    for (int e = 11; e <= 20; ++e) EXPECT_DOUBLE_EQ(w.nodeEffectiveStress[e], w.nodeEffectiveStress[10]) << e;
    EXPECT_GT(w.nodeEffectiveStress[10], 0.0);
    // A spring without capacity must also have no stiffness, or it would go on carrying load while
    // it is judged elastic.
    for (int j = 20; j < 30; ++j) {
        EXPECT_EQ(w.springCapacityDown[j], 0.0);
        EXPECT_EQ(w.springStiffness[j], 0.0);
    }
}

TEST(DiscretisePile, PutsEverySetAndStateBackToZero) {
    Model m;
    // Fills the record the way an earlier analysis might have left it, so that zeros found
    // afterwards come from DiscretisePile and not from the Model's constructor.
    for (int j = 0; j < kMaxElements; ++j) {
        m.w().springSet[j] = 1.0;
        m.w().springState[j] = -1;
    }
    m.w().pointSet = 2.0;
    m.w().pointState = 1;
    m.w().nodeDisplacement[5] = 0.25;
    DiscretisePile(m.p(), m.w());
    for (int j = 0; j < 1000; ++j) {
        ASSERT_EQ(m.w().springSet[j], 0.0);
        ASSERT_EQ(m.w().springState[j], 0);
    }
    EXPECT_EQ(m.w().pointSet, 0.0);
    EXPECT_EQ(m.w().pointState, 0);
    EXPECT_EQ(m.w().nodeDisplacement[5], 0.25);  // left for the plots until the next solution
}

// ---------------------------------------------------------------- stiffness system

void SetAllStates(Model& m, int shaftState, int pointState) {
    for (int j = 0; j < m.p().elementCount; ++j) m.w().springState[j] = shaftState;
    m.w().pointState = pointState;
}

// One pass by the reference operations. The order is fixed: the spring terms come from the current
// states and sets, the rows are built from those terms, and the solver works on the rows. Returns
// false when nothing holds the pile.
bool Pass(Model& m, double force) {
    FormSpringTerms(m.p(), m.w());
    AssembleSystem(m.p(), m.w(), force);
    return SolveSystem(m.w());
}

TEST(StiffnessSystem, TenElementsElasticAtTwoHundredKilonewton) {
    Model m;
    m.p().elementCount = 10;
    DiscretisePile(m.p(), m.w());
    FormSpringTerms(m.p(), m.w());
    AssembleSystem(m.p(), m.w(), 200.0);
    const AnalysisWork& w = m.w();
    // With EA = 2e6 and elements of 3 m, the doubled axial term is 2 x 2e6 / 3 = 1333333.33. The
    // first spring's stiffness is 103.5 / 0.02 = 5175, and half of it, 2587.5, is added to both
    // terms: 1335920.83 on the diagonal and -1330745.83 beside it.
    EXPECT_NEAR(w.rowCoefficients[0][1], 1335920.8333333, 1e-6);
    EXPECT_NEAR(w.rowCoefficients[0][2], -1330745.8333333, 1e-6);
    EXPECT_EQ(w.rowCoefficients[0][3], 0.0);
    // Each row is the equilibrium of its node multiplied by two, so the 200 kN at the top appears
    // as 400. Elastic springs with sets of zero add no offset.
    EXPECT_EQ(w.rowCoefficients[0][kRhsSlot], 400.0);
    EXPECT_EQ(w.rowColumns[0][1], 0);
    EXPECT_EQ(w.rowColumns[0][2], 1);
    EXPECT_EQ(w.rowColumns[0][3], 0);
    EXPECT_EQ(w.rowColumns[0][kCountSlot], 2);
    // Inner rows keep their own node in slot 1, the node above in slot 2 and the node below in
    // slot 3. The top and bottom rows have a single neighbour, in slot 2, and leave slot 3 at
    // zero.
    EXPECT_EQ(w.rowColumns[4][1], 4);
    EXPECT_EQ(w.rowColumns[4][2], 3);
    EXPECT_EQ(w.rowColumns[4][3], 5);
    EXPECT_EQ(w.rowColumns[4][kCountSlot], 3);
    EXPECT_EQ(w.rowColumns[10][2], 9);
    EXPECT_EQ(w.rowColumns[10][kCountSlot], 2);
    // Solving comes after the checks on the rows because it works in place: the right-hand sides
    // end up as displacements. The reference w sees the same record, so the lines below read the
    // new solution.
    ASSERT_TRUE(SolveSystem(m.w()));
    EXPECT_NEAR(w.nodeDisplacement[0], 0.0029503, 5e-8);
    EXPECT_NEAR(w.nodeDisplacement[10], 0.0013026, 5e-8);
}

// Every row against the table of the equilibrium rows, written out here
// element by element: inner rows come two at a time, so both an even and an
// odd number of them is checked, with springs in all three states.
struct RowsCase {
    int elements;
    double axialStiffness;
};

class AssembledRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(AssembledRows, FollowTheRowTableSlotForSlot) {
    const RowsCase c = GetParam();
    SCOPED_TRACE(std::to_string(c.elements) + " elements, EA " + std::to_string(c.axialStiffness));
    Model m;
    // The element count is set before DiscretisePile because lengths, stresses and springs are all
    // laid out from it.
    m.p().elementCount = c.elements;
    DiscretisePile(m.p(), m.w());
    // A first assembly with the default EA; the case's EA then comes with a
    // new discretisation of the same work record, as the next analysis does.
    FormSpringTerms(m.p(), m.w());
    AssembleSystem(m.p(), m.w(), 0.0);
    // Changing EA between two assemblies shows that no axial term worked out for the old value
    // survives into the rows of the next analysis.
    m.p().axialStiffness = c.axialStiffness;
    DiscretisePile(m.p(), m.w());
    const int n = c.elements;
    for (int j = 0; j < n; ++j) {
        // Runs through -1, 0, 1 along the pile, so neighbouring elements differ in state and a row
        // that took its terms from the wrong element would show. The sets grow with j for the same
        // reason.
        m.w().springState[j] = (j % 3) - 1;
        m.w().springSet[j] = 0.001 * j;
    }
    m.w().pointState = 0;
    m.w().pointSet = 0.002;
    const double force = 321.5;
    FormSpringTerms(m.p(), m.w());
    AssembleSystem(m.p(), m.w(), force);
    const AnalysisWork& w = m.w();
    ASSERT_EQ(w.rowCount, n + 1);
    // A spring acts on the mean displacement of its element and passes half its force to each end
    // node, which is a quarter of its stiffness per node displacement. Doubling the row turns that
    // into half the stiffness, the axial term EA / L into 2 EA / L, and each node's half of the
    // offset into the whole of it.
    auto axial = [&](int e) { return 2.0 * c.axialStiffness / w.elementLength[e]; };
    auto halfK = [&](int e) { return w.elementStiffness[e] / 2.0; };
    auto g = [&](int e) { return w.elementForceOffset[e]; };
    struct Row {
        int columns[4];
        double coefficients[4];
    };
    for (int r = 0; r <= n; ++r) {
        Row want{};
        if (r == 0) {
            want = {{0, 1, 0, 2}, {axial(1) + halfK(1), -axial(1) + halfK(1), 0.0, 2.0 * force - g(1)}};
        } else if (r == n) {
            // The point spring acts on the last node alone, so its stiffness and offset enter in
            // full and are doubled with the row. Offsets belong to the spring forces and change
            // sign on their way to the right-hand side.
            want = {{n, n - 1, 0, 2},
                    {axial(n) + halfK(n) + 2.0 * w.pointStiffness, -axial(n) + halfK(n), 0.0,
                     -2.0 * w.pointForceOffset - g(n)}};
        } else {
            // The order of the terms is part of the check. Floating-point addition is not
            // associative, so summing the two halves of the stiffness first could change the last
            // bit and fail the comparison.
            want = {{r, r - 1, r + 1, 3},
                    {axial(r) + axial(r + 1) + halfK(r) + halfK(r + 1), -axial(r) + halfK(r),
                     -axial(r + 1) + halfK(r + 1), -g(r) - g(r + 1)}};
        }
        // Slots count from 1 while the expected arrays count from 0. Slot 4 holds the number of
        // used columns in rowColumns and the right-hand side in rowCoefficients.
        for (int s = 1; s <= 4; ++s) {
            ASSERT_EQ(w.rowColumns[r][s], want.columns[s - 1]) << "row " << r << " slot " << s;
            // Bit for bit: the same operations in the same order.
            ASSERT_EQ(std::memcmp(&w.rowCoefficients[r][s], &want.coefficients[s - 1], sizeof(double)), 0)
                << "row " << r << " slot " << s << ": " << w.rowCoefficients[r][s] << " against "
                << want.coefficients[s - 1];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AssembledRows,
                         ::testing::Values(RowsCase{10, 1e6}, RowsCase{11, 1e6}, RowsCase{12, 3.5e7},
                                           RowsCase{999, 250.0}, RowsCase{1000, 2e6}));

TEST(StiffnessSystem, RaisesASmallOrMissingPointQuakeInTheProblem) {
    // The raised value is written back to the problem, not just used for the stiffness. NaN is in
    // the list because any ordinary comparison with it is false: a test written as "quake below
    // 0.001" would let it through.
    for (double quake : {0.0005, 0.0, -1.0, std::nan("")}) {
        Model m;
        m.p().pointQuake = quake;
        m.p().elementCount = 10;
        DiscretisePile(m.p(), m.w());
        FormSpringTerms(m.p(), m.w());
        EXPECT_EQ(m.p().pointQuake, 0.001) << quake;
        EXPECT_EQ(m.w().pointStiffness, m.p().pointResistance / 0.001);
    }
}

TEST(StiffnessSystem, PointWithoutResistanceCarriesNothing) {
    Model m;
    m.p().pointResistance = 0.0;
    m.p().elementCount = 10;
    DiscretisePile(m.p(), m.w());
    // The state is set by hand, together with a set of 0.01, so that a zero resistance has to win
    // over each state and an offset computed from the set would be noticed.
    for (int state : {0, 1, -1}) {
        m.w().pointState = state;
        m.w().pointSet = 0.01;
        FormSpringTerms(m.p(), m.w());
        EXPECT_EQ(m.w().pointStiffness, 0.0) << state;
        EXPECT_EQ(m.w().pointForceOffset, 0.0) << state;
    }
}

TEST(StiffnessSystem, ElasticPointIsUnloadedAtItsSet) {
    Model m;
    m.p().elementCount = 10;
    DiscretisePile(m.p(), m.w());
    m.w().pointSet = 0.005;
    FormSpringTerms(m.p(), m.w());
    const double k = m.w().pointStiffness;
    // The point force is k u plus the offset. With k = 100 / 0.02 = 5000 and a set of 0.005 the
    // offset is -25, so the force is 0 at 0.005 and 5000 x 0.025 - 25 = 100, the full resistance,
    // one quake further down.
    EXPECT_NEAR(k * 0.005 + m.w().pointForceOffset, 0.0, 1e-12);
    EXPECT_NEAR(k * (0.005 + m.p().pointQuake) + m.w().pointForceOffset, m.p().pointResistance, 1e-9);
}

struct UnheldCase {
    const char* name;
    int shaftState;
    int pointState;
    double force;
};

class UnheldPile : public ::testing::TestWithParam<UnheldCase> {};

// With every spring slipping and the point at its resistance or separated, all spring forces are
// constants and no stiffness ties the pile to the soil. The system then has no unique solution at
// whatever force, and the solver has to notice this before it touches nodeDisplacement.
TEST_P(UnheldPile, FailsAndKeepsThePreviousDisplacements) {
    const UnheldCase& c = GetParam();
    Model m;
    m.p().elementCount = 10;
    DiscretisePile(m.p(), m.w());
    // A recognisable profile stands in for the previous solution, so that even a partly written
    // result shows up in the comparison below.
    for (int i = 0; i <= 10; ++i) m.w().nodeDisplacement[i] = 0.1 * i;
    SetAllStates(m, c.shaftState, c.pointState);
    EXPECT_FALSE(Pass(m, c.force));
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(m.w().nodeDisplacement[i], 0.1 * i);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnheldPile,
                         ::testing::Values(UnheldCase{"AllSlippingDownPointAtResistance", 1, 1, 2400.0},
                                           UnheldCase{"PulledOut", -1, -1, -2400.0}),
                         CaseName());

// Shows that one remaining stiffness is enough: the shaft gives its 2250 kN as a constant and the
// elastic point alone makes the system solvable.
TEST(StiffnessSystem, ElasticPointTakesWhatTheSlippingShaftCannot) {
    Model m;
    m.p().elementCount = 10;
    DiscretisePile(m.p(), m.w());
    SetAllStates(m, 1, 0);
    ASSERT_TRUE(Pass(m, 2400.0));
    EXPECT_NEAR(m.w().nodeDisplacement[10], 0.03, 1e-12);  // 150 kN on the point: 150 / (100 / 0.02)
}

// The one-sweep pass against the reference pass (FormSpringTerms,
// AssembleSystem, SolveSystem, UpdateSpringStates) on two copies of the same
// record: every term, every eliminated row, every displacement and state the
// same to the last bit.
struct SweepCase {
    const char* name;
    int elements;
    int shaftState;  // 2: a pattern of all three states along the pile; 3: seeded random states
    int pointState;
    double force;
    double pointQuake;
    bool held;
};

// GoogleTest finds this by the argument's type and prints the name when a case fails; without it
// the report would show the raw bytes of the structure.
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class SweepAgainstReference : public ::testing::TestWithParam<SweepCase> {};

// The first slot of the range [values, values + count) where the two differ
// bit for bit, or -1.
int FirstBitDifference(const double* a, const double* b, int count) {
    // Compares bytes because == treats 0.0 and -0.0 as equal and a NaN as different from itself,
    // and either would blur a bit-for-bit check.
    for (int i = 0; i < count; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return i;
    return -1;
}

TEST_P(SweepAgainstReference, SameTermsRowsDisplacementsAndStatesSlotForSlot) {
    const SweepCase& c = GetParam();
    Model reference;
    reference.p().elementCount = c.elements;
    reference.p().pointQuake = c.pointQuake;
    DiscretisePile(reference.p(), reference.w());
    const int n = c.elements;
    // The standard fixes the output of mt19937 for a given seed, so the random states of a case
    // are the same in every run and on every machine.
    std::mt19937 random(12345u + static_cast<unsigned>(n));
    for (int j = 0; j < n; ++j) {
        int state = c.shaftState;
        if (c.shaftState == 2) state = (j % 3) - 1;
        // The remainder is cast to int before 1 is taken off. Subtracting first would be unsigned
        // arithmetic, where 0 - 1 wraps around to a huge value.
        if (c.shaftState == 3) state = static_cast<int>(random() % 3u) - 1;
        reference.w().springState[j] = state;
        reference.w().springSet[j] = 0.0005 * (j % 7) - 0.001;
    }
    reference.w().pointState = c.pointState;
    reference.w().pointSet = 0.002;
    for (int i = 0; i <= n; ++i) reference.w().nodeDisplacement[i] = -0.5 - i;  // the previous solution
    // The second model is copied only after states, sets and the old displacements are in place,
    // and before either pass runs, so both passes start from identical records.
    Model sweep;
    *sweep.problem = *reference.problem;
    *sweep.work = *reference.work;
    const AnalysisWork& r = reference.w();
    const AnalysisWork& w = sweep.w();

    FormSpringTerms(reference.p(), reference.w());
    AssembleSystem(reference.p(), reference.w(), c.force);
    const bool referenceHeld = SolveSystem(reference.w());
    // The sweep does the judging of states within its single call and skips it when the pile is
    // not held. The reference has to skip it as well, or the states compared below would differ.
    if (referenceHeld) UpdateSpringStates(reference.p(), reference.w());
    const bool sweepHeld = SweepPass(sweep.p(), sweep.w(), c.force);

    ASSERT_EQ(referenceHeld, c.held);
    ASSERT_EQ(sweepHeld, c.held);
    EXPECT_EQ(std::memcmp(&sweep.p().pointQuake, &reference.p().pointQuake, sizeof(double)), 0);
    // Element terms are stored from index 1, so the comparison starts there and covers n values.
    EXPECT_EQ(FirstBitDifference(w.elementStiffness + 1, r.elementStiffness + 1, n), -1);
    EXPECT_EQ(FirstBitDifference(w.elementForceOffset + 1, r.elementForceOffset + 1, n), -1);
    EXPECT_EQ(FirstBitDifference(&w.pointStiffness, &r.pointStiffness, 1), -1);
    EXPECT_EQ(FirstBitDifference(&w.pointForceOffset, &r.pointForceOffset, 1), -1);
    // The eliminated rows are compared for solved systems only. There each row is reduced to one
    // factor for the node below, kept in slot 2 by the reference and in sweptUpper by the sweep,
    // and a right-hand side.
    if (c.held) {
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(std::memcmp(&w.sweptUpper[i], &r.rowCoefficients[i][2], sizeof(double)), 0)
                << "row " << i << " slot 2: " << w.sweptUpper[i] << " against " << r.rowCoefficients[i][2];
            // Slot 4 ends as the displacement: the sweep's right-hand side
            // carried through the same step of the back substitution.
            const double substituted = w.sweptRhs[i] - w.sweptUpper[i] * r.nodeDisplacement[i + 1];
            ASSERT_EQ(std::memcmp(&substituted, &r.rowCoefficients[i][kRhsSlot], sizeof(double)), 0)
                << "row " << i << " slot 4: " << substituted << " against " << r.rowCoefficients[i][kRhsSlot];
        }
        // The last node has no node below it, so its right-hand side is already its displacement
        // and no substitution step is needed.
        EXPECT_EQ(std::memcmp(&w.nodeDisplacement[n], &r.rowCoefficients[n][kRhsSlot], sizeof(double)), 0);
    }
    // Held or not: a failed pass leaves the previous solution and the states as they were.
    EXPECT_EQ(FirstBitDifference(w.nodeDisplacement, r.nodeDisplacement, n + 1), -1);
    for (int j = 0; j < n; ++j) ASSERT_EQ(w.springState[j], r.springState[j]) << "spring " << j;
    EXPECT_EQ(w.pointState, r.pointState);
    // After a failed pass the reference has not judged anything, so its change count says nothing
    // about this pass and is left out.
    if (c.held) {
        EXPECT_EQ(w.stateChangeCount, r.stateChangeCount);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepAgainstReference,
                         ::testing::Values(SweepCase{"TenElasticAt200", 10, 0, 0, 200.0, 0.02, true},
                                           SweepCase{"OneElement", 1, 0, 0, 50.0, 0.02, true},
                                           SweepCase{"TwoElementsMixed", 2, 2, 1, 300.0, 0.02, true},
                                           SweepCase{"ElevenMixedPointSeparated", 11, 2, -1, -321.5, 0.02, true},
                                           SweepCase{"ThousandRandomStates", 1000, 3, 0, 1234.5, 0.02, true},
                                           SweepCase{"NineHundredNinetyNineRandomStates", 999, 3, 1, -700.0, 0.0005,
                                                     true},
                                           SweepCase{"SlippingShaftElasticPoint", 10, 1, 0, 2400.0, 0.02, true},
                                           SweepCase{"SmallPointQuakeRaised", 10, 0, 0, 200.0, 0.0005, true},
                                           SweepCase{"UnheldPushedDown", 10, 1, 1, 2400.0, 0.02, false},
                                           SweepCase{"UnheldPulledOut", 1000, -1, -1, -2400.0, 0.02, false}),
                         CaseName());

// ---------------------------------------------------------------- states and sets

struct JudgeCase {
    const char* name;
    double relative;  // displacement of every node above the sets, m
    int shaftState;
    int pointState;
    bool shaftSetMoves;
    bool pointSetMoves;
};

class StatesAndSets : public ::testing::TestWithParam<JudgeCase> {};

// Quakes of 0.02 m everywhere: states are judged with 1e-6 m of tolerance,
// sets move without any.
TEST_P(StatesAndSets, StatesUseTheToleranceAndSetsDoNot) {
    const JudgeCase& c = GetParam();
    Model m;
    m.p().elementCount = 10;
    DiscretisePile(m.p(), m.w());
    AnalysisWork& w = m.w();
    for (int j = 0; j < 10; ++j) w.springSet[j] = 0.1;
    w.pointSet = 0.1;
    // Giving every node the same displacement makes the mean over each element equal to the
    // displacement at the point, so a single number drives all eleven springs.
    for (int i = 0; i <= 10; ++i) w.nodeDisplacement[i] = 0.1 + c.relative;
    const int changes = UpdateSpringStates(m.p(), w);
    EXPECT_EQ(w.springState[3], c.shaftState);
    EXPECT_EQ(w.pointState, c.pointState);
    // All springs start elastic, so each one that leaves state 0 counts once: 10 for the shaft and
    // 1 for the point. When both move, the count is 11.
    EXPECT_EQ(changes, (c.shaftState != 0 ? 10 : 0) + (c.pointState != 0 ? 1 : 0));
    EXPECT_EQ(w.stateChangeCount, changes);
    UpdatePermanentSets(m.p(), w);
    const double u = 0.1 + c.relative;
    if (c.shaftSetMoves) {
        // The set follows at a distance of one quake. Pushed down by 0.0200005 from a set of 0.1,
        // the new set is 0.1000005, although the state stays 0 within the tolerance. Pulled up by
        // the same amount it becomes 0.0999995.
        EXPECT_DOUBLE_EQ(w.springSet[3], c.relative > 0 ? u - 0.02 : u + 0.02);
    } else {
        EXPECT_EQ(w.springSet[3], 0.1);
    }
    if (c.pointSetMoves) {
        // Downwards the point set trails by its quake as the shaft sets do. Upwards it goes to the
        // displacement itself, since the point cannot pull and simply lifts off.
        EXPECT_DOUBLE_EQ(w.pointSet, c.relative > 0 ? u - 0.02 : u);
    } else {
        EXPECT_EQ(w.pointSet, 0.1);
    }
}

// Each threshold is tried on both sides of the tolerance of 1e-6: 0.0200005 and 0.0200015 around
// the quake, and -0.0000005 and -0.0000015 around zero for the point, which separates as soon as
// it rises.
INSTANTIATE_TEST_SUITE_P(Cases, StatesAndSets,
                         ::testing::Values(JudgeCase{"WithinQuake", 0.01, 0, 0, false, false},
                                           JudgeCase{"JustPastQuakeWithinTolerance", 0.0200005, 0, 0, true, true},
                                           JudgeCase{"PastQuakeAndTolerance", 0.0200015, 1, 1, true, true},
                                           JudgeCase{"PointRisesWithinTolerance", -0.0000005, 0, 0, false, true},
                                           JudgeCase{"PointRisesPastTolerance", -0.0000015, 0, -1, false, true},
                                           JudgeCase{"PulledBackWithinTolerance", -0.0200005, 0, -1, true, true},
                                           JudgeCase{"PulledBackPastTolerance", -0.0200015, -1, -1, true, true}),
                         CaseName());

// ---------------------------------------------------------------- load stepping

TEST(RunAnalysis, DefaultProblem) {
    Model m;
    m.p().stepDisplacement[0] = 0.123;  // step 0 is never computed
    RecordingObserver obs(m.p(), m.w());
    ASSERT_EQ(RunAnalysis(m.p(), m.w(), obs), AnalysisOutcome::Completed);
    const Problem& p = m.p();
    EXPECT_TRUE(p.resultsValid);
    EXPECT_TRUE(obs.validAtEnd);
    EXPECT_TRUE(obs.messages.empty());
    EXPECT_EQ(p.stepDisplacement[0], 0.123);
    EXPECT_NEAR(p.stepDisplacement[1], 0.002955, 5e-7);
    EXPECT_NEAR(p.stepDisplacement[10], 0.031496, 5e-7);
    EXPECT_NEAR(p.stepDisplacement[20], 0.001942, 5e-7);
    ASSERT_EQ(obs.steps.size(), 20u);
    // One pass means that judging the first solution changed no state. Step 10 needs four, as
    // further springs start to slip after each solution. On unloading the springs are back within
    // their quakes, so a single pass is enough again.
    EXPECT_EQ(obs.passes[0], 1);
    EXPECT_EQ(obs.passes[9], 4);
    for (int s = 11; s <= 20; ++s) EXPECT_EQ(obs.passes[s - 1], 1) << "unloading step " << s;
    for (int s = 1; s <= 20; ++s) EXPECT_EQ(obs.steps[s - 1], s);
    EXPECT_EQ(obs.events.back(), "completed");
    EXPECT_TRUE(obs.storedBeforeCall);
    EXPECT_FALSE(obs.setsMovedEarly);
}

// A load of zero must give exactly 0.0, not just a small number: any offset or set appearing from
// nowhere would leave a trace here.
TEST(RunAnalysis, ZeroForcesGiveZeroInOnePassEach) {
    Model m;
    for (double& f : m.p().stepForce) f = 0.0;
    RecordingObserver obs(m.p(), m.w());
    ASSERT_EQ(RunAnalysis(m.p(), m.w(), obs), AnalysisOutcome::Completed);
    for (int s = 1; s <= 20; ++s) {
        EXPECT_EQ(m.p().stepDisplacement[s], 0.0);
        EXPECT_EQ(obs.passes[s - 1], 1);
    }
}

struct CapacityCase {
    const char* name;
    double force;
    bool holds;
    double displacement;  // when it holds
};

class NearCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(NearCapacity, HoldsUpToTheTotalResistance) {
    const CapacityCase& c = GetParam();
    Model m;
    SetSingleStep(m.p(), c.force);
    // A value the analysis could not produce here, so the abandoned cases can tell an untouched
    // entry from a computed one.
    m.p().stepDisplacement[1] = -7.0;
    RecordingObserver obs(m.p(), m.w());
    const AnalysisOutcome outcome = RunAnalysis(m.p(), m.w(), obs);
    if (c.holds) {
        EXPECT_EQ(outcome, AnalysisOutcome::Completed);
        EXPECT_TRUE(m.p().resultsValid);
        EXPECT_NEAR(m.p().stepDisplacement[1], c.displacement, 5e-5);
    } else {
        EXPECT_EQ(outcome, AnalysisOutcome::Abandoned);
        EXPECT_FALSE(m.p().resultsValid);
        EXPECT_FALSE(obs.validAtEnd);
        EXPECT_EQ(m.p().stepDisplacement[1], -7.0);
        // The full list of events: the message comes before the closing call, and no step is
        // reported for the load that could not be held.
        const std::vector<std::string> expected = {std::string("message:") + kNoEquilibriumMessage, "abandoned"};
        EXPECT_EQ(obs.events, expected);
    }
}

// 2250 kN of shaft plus 100 kN at the point in compression; the shaft alone in tension.
INSTANTIATE_TEST_SUITE_P(Cases, NearCapacity,
                         ::testing::Values(CapacityCase{"Compression2349", 2349.0, true, 0.0416},
                                           CapacityCase{"Compression2351", 2351.0, false, 0.0},
                                           CapacityCase{"Tension2249", -2249.0, true, -0.0401},
                                           CapacityCase{"Tension2251", -2251.0, false, 0.0}),
                         CaseName());

// The texts are pinned down to the line breaks, so a change of wording has to be made here as
// well.
TEST(RunAnalysis, MessageTextsAreExact) {
    EXPECT_STREQ(kNoEquilibriumMessage,
                 "Error : Total resistance practically zero.\nNo equilibrium possible. Insufficient strength.\n"
                 "No output given.\n");
    EXPECT_STREQ(kNoConvergenceMessage, "Error : No convergence after 1000 iterations.");
}

TEST(RunAnalysis, SoftPointReachesItsResistanceAndSeparatesOnUnloading) {
    Model m;
    m.p().pointQuake = 0.005;
    RecordingObserver obs(m.p(), m.w());
    ASSERT_EQ(RunAnalysis(m.p(), m.w(), obs), AnalysisOutcome::Completed);
    for (int s = 1; s <= 20; ++s) {
        SCOPED_TRACE(s);
        const int state = obs.pointStates[s - 1];
        // The point reaches its resistance from step 5 on, stays there to the peak at step 10, and
        // has separated by step 15. Steps 11 to 14, where it passes from one to the other, are
        // deliberately not tied to a state.
        if (s < 5) {
            EXPECT_EQ(state, 0);
        } else if (s <= 10) {
            EXPECT_EQ(state, 1);
        } else if (s >= 15) {
            EXPECT_EQ(state, -1);
        }
        if (s > 10) {
            EXPECT_LE(obs.passes[s - 1], 2);
        }
    }
    EXPECT_NEAR(m.p().stepDisplacement[20], 0.001849, 5e-7);
}

TEST(RunAnalysis, AbandonedRunKeepsTheStepsItDidNotReach) {
    Model m;
    Problem& p = m.p();
    p.stepCount = 5;
    // Step 3 asks for 3000 kN against a total of 2350, so the run ends there. Steps 4 and 5 would
    // hold by themselves but are not tried, which is why their old values must remain.
    const double forces[] = {0, 1000, 2000, 3000, 500, 100};
    for (int i = 0; i <= 5; ++i) {
        p.stepForce[i] = forces[i];
        p.stepDisplacement[i] = -1.0 - i;
    }
    p.resultsValid = true;
    RecordingObserver obs(p, m.w());
    ASSERT_EQ(RunAnalysis(p, m.w(), obs), AnalysisOutcome::Abandoned);
    EXPECT_FALSE(p.resultsValid);
    EXPECT_GT(p.stepDisplacement[1], 0.0);
    EXPECT_GT(p.stepDisplacement[2], p.stepDisplacement[1]);
    for (int i : {0, 3, 4, 5}) EXPECT_EQ(p.stepDisplacement[i], -1.0 - i) << i;
    const std::vector<std::string> expected = {"step:1", "step:2", std::string("message:") + kNoEquilibriumMessage,
                                               "abandoned"};
    EXPECT_EQ(obs.events, expected);
}

TEST(RunAnalysis, StepThatNeverSettlesMakesThousandAndOnePassesAndGoesOn) {
    Model m;
    MakeCyclingPile(m.p());
    RecordingObserver obs(m.p(), m.w());
    ASSERT_EQ(RunAnalysis(m.p(), m.w(), obs), AnalysisOutcome::Completed);
    // The message comes before the report of the same step. Failing to settle does not end the
    // run: step 1 is still stored and reported, step 2 follows, and the results count as valid.
    const std::vector<std::string> expected = {std::string("message:") + kNoConvergenceMessage, "step:1", "step:2",
                                               "completed"};
    EXPECT_EQ(obs.events, expected);
    // The limit is tested after a pass has been counted, and with "greater than", so the run stops
    // at pass 1001 even though the message speaks of 1000.
    EXPECT_EQ(obs.passes[0], 1001);
    EXPECT_TRUE(m.p().resultsValid);
    EXPECT_TRUE(std::isfinite(m.p().stepDisplacement[1]));
    EXPECT_GT(m.p().stepDisplacement[1], 1.0);  // far into the soft response
}

// The record counts the passes of the step whenever a message is shown: the
// 1001 of a step that never settles, and those made before the pass that finds
// nothing holding the pile.
TEST(RunAnalysis, RecordCountsThePassesWhenAMessageIsShown) {
    Model cycling;
    MakeCyclingPile(cycling.p());
    RecordingObserver settling(cycling.p(), cycling.w());
    RunAnalysis(cycling.p(), cycling.w(), settling);
    EXPECT_EQ(settling.messagePasses, std::vector<int>{1001});

    Model unheld;
    SetSingleStep(unheld.p(), 2351.0);
    RecordingObserver abandoned(unheld.p(), unheld.w());
    ASSERT_EQ(RunAnalysis(unheld.p(), unheld.w(), abandoned), AnalysisOutcome::Abandoned);
    ASSERT_EQ(abandoned.messagePasses.size(), 1u);
    // The elastic first pass can be solved, so at least one pass is on record by the time slipping
    // has used up all the stiffness.
    EXPECT_GT(abandoned.messagePasses[0], 0);
}

// Force of each spring at the displacements of the last pass, for the states
// of that pass.
double ShaftForce(const AnalysisWork& w, int j) {
    // Measured from the sets as they were during the solution. This holds inside StepSolved, since
    // the sets move only after that call.
    const double d = (w.nodeDisplacement[j] + w.nodeDisplacement[j + 1]) / 2.0 - w.springSet[j];
    if (w.springState[j] == 1) return w.springCapacityDown[j];
    if (w.springState[j] == -1) return -w.springCapacityUp[j];
    return w.springStiffness[j] * d;
}

double PointForce(const Problem& p, const AnalysisWork& w) {
    const int n = p.elementCount;
    // Outside the elastic state the point gives either its full resistance or nothing at all;
    // there is no negative force, because it cannot pull.
    if (w.pointState == 1) return p.pointResistance;
    if (w.pointState == -1) return 0.0;
    return p.pointResistance / p.pointQuake * (w.nodeDisplacement[n] - w.pointSet);
}

// Checks at every converged step that the top force is held by the springs.
class EquilibriumObserver final : public AnalysisObserver {
public:
    EquilibriumObserver(const Problem& p, const AnalysisWork& w) : p_(p), w_(w) {}
    void ShowAnalysisMessage(const char*) override { ++messages; }
    void StepSolved(int step) override {
        double held = PointForce(p_, w_);
        for (int j = 0; j < p_.elementCount; ++j) held += ShaftForce(w_, j);
        const double force = p_.stepForce[step];
        // The error is relative to the load, but the divisor does not drop below 1 kN, so a step
        // with a force of 0 neither divides by zero nor magnifies rounding.
        worst = std::max(worst, std::fabs(force - held) / std::max(1.0, std::fabs(force)));
    }
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}
    double worst = 0.0;
    int messages = 0;

private:
    const Problem& p_;
    const AnalysisWork& w_;
};

struct LoadingCase {
    const char* name;
    int elements;
    std::vector<double> forces;  // steps 1..
    double pointQuake;
};

class Equilibrium : public ::testing::TestWithParam<LoadingCase> {};

TEST_P(Equilibrium, TopForceEqualsSpringForcesAtEveryStep) {
    const LoadingCase& c = GetParam();
    Model m;
    Problem& p = m.p();
    p.elementCount = c.elements;
    p.pointQuake = c.pointQuake;
    p.stepCount = static_cast<int>(c.forces.size());
    for (int i = 0; i < p.stepCount; ++i) p.stepForce[i + 1] = c.forces[i];
    EquilibriumObserver obs(p, m.w());
    ASSERT_EQ(RunAnalysis(p, m.w(), obs), AnalysisOutcome::Completed);
    // The force balance is meaningful for settled steps only. After a step that hit the iteration
    // limit, the states would be newer than the displacements solved with them.
    EXPECT_EQ(obs.messages, 0);
    EXPECT_LT(obs.worst, 1e-8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Equilibrium,
    ::testing::Values(LoadingCase{"LoadUnloadTension", 1000, {500, 1500, 2200, 1000, 0, -800, -2000, -500, 1800}, 0.02},
                      LoadingCase{"SoftPointCycles", 50, {2000, 0, 2300, -1000, 2340, 100}, 0.005},
                      LoadingCase{"TenElements", 10, {2300, -2200, 2300}, 0.02}),
    CaseName());

// An all-elastic pile in a soil of constant spring stiffness k per metre,
// EA u'' = k u, with the force F at the top and a point spring kp:
// u(z) = A cosh(lz) + B sinh(lz), l = sqrt(k / EA), B = -F / (EA l),
// A = -B (kp sinh(lL) + EA l cosh(lL)) / (EA l sinh(lL) + kp cosh(lL)).
double ClosedFormTopDisplacement(double ea, double k, double kp, double length, double force) {
    const double l = std::sqrt(k / ea);
    const double b = -force / (ea * l);
    const double sh = std::sinh(l * length);
    const double ch = std::cosh(l * length);
    // At the top z is 0, where sinh vanishes and cosh is 1, so u(0) is the constant A itself.
    return -b * (kp * sh + ea * l * ch) / (ea * l * sh + kp * ch);
}

TEST(RunAnalysis, ElasticPileAgreesWithTheClosedFormAndConverges) {
    // No unit weight: c + f s stays c, so every element gets the same spring.
    const double c = 20.0, circumference = 2.0, quake = 0.05, ea = 1.0e5, length = 20.0, force = 50.0;
    // Gives 20 x 2 / 0.05 = 800. With a point stiffness of 5000 the exact top displacement is
    // about 5.7 mm, well below the quakes of 50 mm and 20 mm, so the elastic formula applies.
    const double k = c * circumference / quake;  // kN/m per metre of pile
    const double kp = 100.0 / 0.02;              // point resistance / point quake
    const double exact = ClosedFormTopDisplacement(ea, k, kp, length, force);
    double previousError = 1.0;
    // Each finer mesh must come closer to the exact value, and the finest must be within 1e-5 of
    // it. A mistake in the model itself would leave an error that refining does not remove.
    for (int elements : {10, 100, 1000}) {
        Model m;
        Problem& p = m.p();
        p.axialStiffness = ea;
        p.circumference = circumference;
        p.elementCount = elements;
        p.layerCount = 2;
        for (int i = 0; i < 2; ++i) {
            p.layerThickness[i] = length / 2.0;
            p.layerShearStrength[i] = c;
            p.layerUnitWeight[i] = 0.0;
            p.layerQuake[i] = quake;
        }
        SetSingleStep(p, force);
        RecordingObserver obs(p, m.w());
        ASSERT_EQ(RunAnalysis(p, m.w(), obs), AnalysisOutcome::Completed);
        // A second pass would mean that a spring had slipped, and the closed form would no longer
        // describe the pile being solved.
        ASSERT_EQ(obs.passes[0], 1) << "the pile must stay elastic";
        const double error = std::fabs(p.stepDisplacement[1] - exact) / exact;
        EXPECT_LT(error, previousError) << elements << " elements";
        previousError = error;
    }
    EXPECT_LT(previousError, 1e-5);
}

TEST(RunAnalysis, SecondRunGivesBitIdenticalResults) {
    Model m;
    m.p().stepCount = 30;
    // Continues from the default unloading into tension, from -150 to -1500 kN, so the first run
    // also leaves permanent sets behind that the second must clear.
    for (int i = 21; i <= 30; ++i) m.p().stepForce[i] = -150.0 * (i - 20);
    RecordingObserver first(m.p(), m.w());
    RunAnalysis(m.p(), m.w(), first);
    double firstRun[kMaxStepCount + 1];
    std::memcpy(firstRun, m.p().stepDisplacement, sizeof firstRun);
    // Leave the work record in a state of its own first.
    SetAllStates(m, 1, -1);
    RecordingObserver second(m.p(), m.w());
    RunAnalysis(m.p(), m.w(), second);
    EXPECT_EQ(std::memcmp(firstRun, m.p().stepDisplacement, sizeof firstRun), 0);
    EXPECT_EQ(first.passes, second.passes);
}

// What the work record holds when a step is reported: the profile, the
// spring terms of the step's last pass and the states judged from it.
struct StepRecord {
    int step = 0;
    int passes = 0;
    std::vector<double> displacement, stiffness, forceOffset;
    double pointStiffness = 0.0, pointForceOffset = 0.0;
    std::vector<int> states;
    int pointState = 0;
    bool operator==(const StepRecord& o) const {
        // The sizes are compared first, which keeps memcmp from reading past the shorter vector.
        // Bytes are compared, not values, so a change in the sign of a zero counts as a
        // difference.
        auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
        };
        return step == o.step && passes == o.passes && same(displacement, o.displacement) &&
               same(stiffness, o.stiffness) && same(forceOffset, o.forceOffset) &&
               std::memcmp(&pointStiffness, &o.pointStiffness, sizeof(double)) == 0 &&
               std::memcmp(&pointForceOffset, &o.pointForceOffset, sizeof(double)) == 0 && states == o.states &&
               pointState == o.pointState;
    }
};

StepRecord TakeRecord(const Problem& p, const AnalysisWork& w, int step) {
    const int n = p.elementCount;
    StepRecord r;
    r.step = step;
    r.passes = w.iterationCount;
    // Copies, since the work record is overwritten by the next step. There is one displacement
    // more than there are elements; element terms start at index 1, while spring states start at
    // 0.
    r.displacement.assign(w.nodeDisplacement, w.nodeDisplacement + n + 1);
    r.stiffness.assign(w.elementStiffness + 1, w.elementStiffness + n + 1);
    r.forceOffset.assign(w.elementForceOffset + 1, w.elementForceOffset + n + 1);
    r.pointStiffness = w.pointStiffness;
    r.pointForceOffset = w.pointForceOffset;
    r.states.assign(w.springState, w.springState + n);
    r.pointState = w.pointState;
    return r;
}

class StepRecordingObserver final : public AnalysisObserver {
public:
    StepRecordingObserver(const Problem& p, const AnalysisWork& w) : p_(p), w_(w) {}
    void ShowAnalysisMessage(const char* text) override { messages.emplace_back(text); }
    void StepSolved(int step) override { records.push_back(TakeRecord(p_, w_, step)); }
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}
    std::vector<StepRecord> records;
    std::vector<std::string> messages;

private:
    const Problem& p_;
    const AnalysisWork& w_;
};

// The load stepping written out with the reference operations, one pass at a
// time: form, assemble, solve, judge.
void ReferenceAnalysis(Problem& p, AnalysisWork& w, StepRecordingObserver& observer) {
    // Discretising once at the start clears sets and states for the whole run. Within it the sets
    // carry over from step to step, which is how a step depends on the loads before it.
    DiscretisePile(p, w);
    for (int step = 1; step <= p.stepCount; ++step) {
        ResetSpringStates(p, w);
        w.iterationCount = 0;
        do {
            FormSpringTerms(p, w);
            AssembleSystem(p, w, p.stepForce[step]);
            // Leaves at once, before the pass is counted or anything is stored, so this step and
            // the later ones keep their earlier displacements.
            if (!SolveSystem(w)) {
                observer.ShowAnalysisMessage(kNoEquilibriumMessage);
                return;
            }
            UpdateSpringStates(p, w);
            // The count is raised before the test, which allows 1001 passes. Breaking out still
            // stores and reports the step, with spring terms formed from the states before the
            // last judgement.
            if (++w.iterationCount > kIterationLimit) {
                observer.ShowAnalysisMessage(kNoConvergenceMessage);
                break;
            }
        } while (w.stateChangeCount != 0);
        p.stepDisplacement[step] = w.nodeDisplacement[0];
        observer.StepSolved(step);
        // Comes after the report, so that observers see the displacements together with the sets
        // they were solved with.
        UpdatePermanentSets(p, w);
    }
}

struct AnalysisCase {
    const char* name;
    void (*make)(Problem&);
};

void PrintTo(const AnalysisCase& c, std::ostream* os) { *os << c.name; }

class AnalysisAgainstReference : public ::testing::TestWithParam<AnalysisCase> {};

// At every step reported, RunAnalysis leaves in the record what the reference
// passes leave: the same displacements, states and passes, and the spring
// terms of the step's last pass (which, in a step that does not settle,
// belong to the states before the last judgement).
TEST_P(AnalysisAgainstReference, ReportsEveryStepAsTheReferencePassesDo) {
    const AnalysisCase& c = GetParam();
    Model reference;
    c.make(reference.p());
    // The problem is copied before either analysis starts, because forming the spring terms may
    // raise the point quake in the problem itself.
    Model run;
    *run.problem = *reference.problem;
    StepRecordingObserver expected(reference.p(), reference.w());
    ReferenceAnalysis(reference.p(), reference.w(), expected);
    StepRecordingObserver got(run.p(), run.w());
    RunAnalysis(run.p(), run.w(), got);
    // Without this, two runs that both failed at their first step would agree on an empty list and
    // prove nothing.
    ASSERT_FALSE(expected.records.empty());
    ASSERT_EQ(got.records.size(), expected.records.size());
    for (std::size_t i = 0; i < got.records.size(); ++i)
        ASSERT_TRUE(got.records[i] == expected.records[i]) << "step " << expected.records[i].step;
    EXPECT_EQ(got.messages, expected.messages);
    EXPECT_EQ(
        std::memcmp(run.p().stepDisplacement, reference.p().stepDisplacement, sizeof reference.p().stepDisplacement),
        0);
    EXPECT_EQ(std::memcmp(&run.p().pointQuake, &reference.p().pointQuake, sizeof(double)), 0);
}

// Empty because the Model's constructor has already filled in the defaults.
void MakeNewProblem(Problem&) {}
void MakeCyclic(Problem& p) {
    p.stepCount = 100;
    // One full cycle takes 50 steps, so this makes two. The peaks stay below 2200 kN, under the
    // 2250 that hold in tension and the 2350 that hold in compression, and most of the shaft is
    // driven to slip in both directions without the run being abandoned.
    for (int i = 0; i <= 100; ++i) p.stepForce[i] = 2200.0 * std::sin(i * 3.14159265358979 / 25.0);
}
void MakeCyclicTenElementsSoftPoint(Problem& p) {
    MakeCyclic(p);
    p.elementCount = 10;
    p.pointQuake = 0.0004;  // raised to 1 mm
}
void MakeLoadedBeyondCapacity(Problem& p) {
    p.stepCount = 3;
    p.stepForce[1] = 1000.0;
    p.stepForce[2] = 2000.0;
    // One kilonewton above the total of 2350, so two steps are reported before the run is
    // abandoned.
    p.stepForce[3] = 2351.0;
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalysisAgainstReference,
                         ::testing::Values(AnalysisCase{"NewProblem", MakeNewProblem},
                                           AnalysisCase{"Cyclic", MakeCyclic},
                                           AnalysisCase{"CyclicTenElementsSoftPoint", MakeCyclicTenElementsSoftPoint},
                                           AnalysisCase{"StepThatNeverSettles", MakeCyclingPile},
                                           AnalysisCase{"AbandonedAtTheThirdStep", MakeLoadedBeyondCapacity}),
                         CaseName());

// ---------------------------------------------------------------- extremes stay finite

class FiniteObserver final : public AnalysisObserver {
public:
    FiniteObserver(const Problem& p, const AnalysisWork& w) : p_(p), w_(w) {}
    void ShowAnalysisMessage(const char*) override {}
    // Checks the whole profile at every step, since the problem keeps just the top displacement
    // and the next step overwrites the rest.
    void StepSolved(int) override {
        for (int i = 0; i <= p_.elementCount; ++i)
            if (!std::isfinite(w_.nodeDisplacement[i])) finite = false;
    }
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}
    bool finite = true;

private:
    const Problem& p_;
    const AnalysisWork& w_;
};

// The outcome of the run is ignored: at such values both a completed and an abandoned analysis are
// fine, as long as every number left behind is finite. Steps that were not reached are checked as
// well and keep the values they started with.
void ExpectFiniteAnalysis(Model& m, const std::string& label) {
    Problem& p = m.p();
    FiniteObserver obs(p, m.w());
    RunAnalysis(p, m.w(), obs);
    EXPECT_TRUE(obs.finite) << label;
    for (int i = 0; i <= kMaxStepCount; ++i)
        ASSERT_TRUE(std::isfinite(p.stepDisplacement[i])) << label << " step " << i;
    EXPECT_TRUE(std::isfinite(p.pointQuake)) << label;
}

TEST(RunAnalysis, ExtremeProblemsNeverProduceNonFiniteNumbers) {
    struct Extreme {
        const char* name;
        void (*apply)(Problem&);
    };
    const Extreme extremes[] = {
        {"SoftestPile", [](Problem& p) { p.axialStiffness = 0.1; }},
        {"StiffestPile", [](Problem& p) { p.axialStiffness = 1e12; }},
        {"ThinnestShaft", [](Problem& p) { p.circumference = 0.001; }},
        {"NoShaftStrength",
         [](Problem& p) {
             for (int k = 0; k < kMaxLayerCount; ++k) p.layerShearStrength[k] = p.layerStressRatio[k] = 0.0;
         }},
        {"NoWeight",
         [](Problem& p) {
             for (double& w : p.layerUnitWeight) w = 0.0;
         }},
        {"NoPoint", [](Problem& p) { p.pointResistance = 0.0; }},
        {"TenElements", [](Problem& p) { p.elementCount = 10; }},
        {"HugeSoil",
         [](Problem& p) {
             p.layerCount = 10;
             for (int k = 0; k < 10; ++k) {
                 p.layerThickness[k] = 1e12;
                 // Stress grows to about 1e25 at the bottom, strength to 1e37, and with the
                 // circumference and elements of 1e10 m a spring's capacity to about 1e59. Divided
                 // by the quake of 0.001 this is around 1e62, far from the largest double near
                 // 1.8e308 even when two such numbers are multiplied.
                 p.layerShearStrength[k] = p.layerUnitWeight[k] = p.layerStressRatio[k] = 1e12;
                 p.layerQuake[k] = 0.001;
             }
             p.circumference = 1e12;
             p.pointResistance = 1e12;
         }},
        {"TinySoil",
         [](Problem& p) {
             p.layerCount = 10;
             for (int k = 0; k < 10; ++k) {
                 p.layerThickness[k] = 0.001;
                 p.layerShearStrength[k] = 1e-12;
                 p.layerQuake[k] = 1e12;
             }
             p.pointQuake = 1e12;
         }},
    };
    for (const Extreme& extreme : extremes) {
        for (double magnitude : {1e12, 2000.0, 1e-3}) {
            Model m;
            Problem& p = m.p();
            extreme.apply(p);
            p.stepCount = 100;
            // The sign changes at every step, push on odd and pull on even ones, so sets and
            // states are reversed as hard as the load allows. The three sizes cover loads far
            // beyond the default pile's resistance, close to it and next to nothing.
            for (int i = 0; i <= 100; ++i) p.stepForce[i] = (i % 2 ? 1.0 : -1.0) * magnitude;
            ExpectFiniteAnalysis(m, std::string(extreme.name) + " " + std::to_string(magnitude));
        }
    }
}

TEST(RunAnalysis, RandomProblemsAcrossTheKeptRangesStayFinite) {
    // The seed fixes the engine's numbers, but the standard leaves the distribution's method to
    // the library, so a trial number names the same problem only with the same library.
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Log-uniform between the lower bound and the magnitude limit, with the bounds themselves often.
    auto logUniform = [&](double low) {
        const double r = unit(random);
        // One draw in ten gives the lower bound and one in ten the upper limit; the rest spread
        // evenly over the powers of ten. For a bound of 0.001 and a draw of 0.5 the exponent is -3
        // + 15 x 0.5 = 4.5. A bound of zero has no logarithm, so 1e-6 takes its place there.
        if (r < 0.1) return low > 0.0 ? low : 0.0;
        if (r < 0.2) return kMaxMagnitude;
        const double lo = std::log10(low > 0.0 ? low : 1e-6);
        return std::pow(10.0, lo + (12.0 - lo) * unit(random));
    };
    for (int trial = 0; trial < 60; ++trial) {
        Model m;
        Problem& p = m.p();
        // Every third trial uses the full 1000 elements, the others 10 to 109, which keeps the
        // sixty runs short.
        p.elementCount = trial % 3 == 0 ? 1000 : 10 + static_cast<int>(unit(random) * 100);
        p.layerCount = 1 + static_cast<int>(unit(random) * 10);
        p.axialStiffness = logUniform(kMinAxialStiffness);
        p.circumference = logUniform(kMinCircumference);
        p.pointResistance = logUniform(kMinPointResistance);
        p.pointQuake = logUniform(kMinPointQuake);
        for (int k = 0; k < kMaxLayerCount; ++k) {
            p.layerThickness[k] = logUniform(kMinLayerThickness);
            p.layerShearStrength[k] = logUniform(kMinLayerShearStrength);
            p.layerUnitWeight[k] = logUniform(kMinLayerUnitWeight);
            p.layerStressRatio[k] = logUniform(kMinLayerStressRatio);
            p.layerQuake[k] = logUniform(kMinLayerQuake);
        }
        p.stepCount = 1 + static_cast<int>(unit(random) * 30);
        for (int i = 0; i <= p.stepCount; ++i) p.stepForce[i] = (unit(random) < 0.5 ? -1.0 : 1.0) * logUniform(0.0);
        ExpectFiniteAnalysis(m, "trial " + std::to_string(trial));
    }
}

}  // namespace
}  // namespace kst

namespace kst {
namespace {

// The summary and the record's count of result steps agree with what the
// observer saw, for each way an analysis can end.
struct SummaryCase {
    const char* name;
    void (*prepare)(Problem& p);
    AnalysisOutcome outcome;
    int lastStep;
    int resultStepCount;
    int notConvergedStep;  // -1 for none
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class RunAnalysisSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(RunAnalysisSummary, MatchesTheStepsMade) {
    const SummaryCase& c = GetParam();
    Model m;
    c.prepare(m.p());
    // Left-overs of an earlier run must not survive into this one.
    AnalysisSummary summary;
    // Values that no case expects, so an entry that RunAnalysis forgets to write is noticed.
    for (int& passes : summary.passes) passes = 77;
    summary.lastStep = 99;
    summary.outcome = AnalysisOutcome::Completed;
    m.p().resultStepCount = 50;
    RecordingObserver obs(m.p(), m.w());
    EXPECT_EQ(RunAnalysis(m.p(), m.w(), obs, &summary), c.outcome);
    EXPECT_EQ(summary.outcome, c.outcome);
    EXPECT_EQ(summary.lastStep, c.lastStep);
    EXPECT_EQ(m.p().resultStepCount, c.resultStepCount);
    EXPECT_EQ(summary.passes[0], 0);
    // Stops the test here on a mismatch, because the loop below uses lastStep to index the
    // observer's passes.
    ASSERT_EQ(static_cast<int>(obs.passes.size()), c.lastStep);
    for (int step = 1; step <= kMaxStepCount; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Entries past the last step made must read 0, including those beyond the problem's own
        // step count.
        EXPECT_EQ(summary.passes[step], step <= c.lastStep ? obs.passes[step - 1] : 0);
        // Compared at every step, so the check also fails when a step that did settle is marked.
        // With -1 in the table no step may be marked.
        EXPECT_EQ(StepNotConverged(summary, step), step == c.notConvergedStep);
        EXPECT_EQ(StepHoldsResult(m.p(), step), step < c.resultStepCount && step <= m.p().stepCount);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunAnalysisSummary,
    ::testing::Values(SummaryCase{"defaults", [](Problem&) {}, AnalysisOutcome::Completed, 20, 21, -1},
                      SummaryCase{"abandoned_at_step_10", [](Problem& p) { p.stepForce[10] = 2600.0; },
                                  AnalysisOutcome::Abandoned, 9, 10, -1},
                      SummaryCase{"abandoned_at_step_1", [](Problem& p) { p.stepForce[1] = 2351.0; },
                                  AnalysisOutcome::Abandoned, 0, 1, -1},
                      SummaryCase{"iteration_limit", MakeCyclingPile, AnalysisOutcome::Completed, 2, 3, 1}),
    CaseName());

TEST(RunAnalysisSummary, WithoutASummaryTheRecordStillCountsItsResults) {
    Model m;
    m.p().stepForce[10] = 2600.0;
    SilentObserver observer;
    // The summary is an optional argument; the count in the problem must be right without it. The
    // load of 2600 kN exceeds the total of 2350, so steps 0 to 9 count as held.
    EXPECT_EQ(RunAnalysis(m.p(), m.w(), observer), AnalysisOutcome::Abandoned);
    EXPECT_EQ(m.p().resultStepCount, 10);
    ClearResults(m.p());
    EXPECT_EQ(m.p().resultStepCount, 0);
    EXPECT_FALSE(m.p().resultsValid);
    // With the count back at 0 not even step 0 holds a result, unlike after a run abandoned at
    // step 1, which leaves a count of 1.
    EXPECT_FALSE(StepHoldsResult(m.p(), 0));
}

}  // namespace
}  // namespace kst
