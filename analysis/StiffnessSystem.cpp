// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "StiffnessSystem.h"

#include <cmath>
#include <cstring>

#include "RunAnalysis.h"

namespace kst {

namespace {

// Two neighbouring values of an array, worked on at once; each lane rounds
// exactly as the same operation on one double does.
using Pair [[gnu::vector_size(2 * sizeof(double))]] = double;
// Slots 1 to 4 of a row's column list.
using ColumnSlots [[gnu::vector_size(4 * sizeof(int))]] = int;

inline Pair Load(const double* x) {
    Pair v;
    std::memcpy(&v, x, sizeof v);
    return v;
}

inline void Store(double* x, Pair v) { std::memcpy(x, &v, sizeof v); }

// The point spring linearised for its state: P = kp u[n] + gp.
inline void PointSpringTerms(const Problem& problem, const AnalysisWork& work, double& kp, double& gp) {
    switch (work.pointState) {
        case 0:
            kp = problem.pointResistance / problem.pointQuake;
            gp = -kp * work.pointSet;
            break;
        case 1:
            kp = 0.0;
            gp = problem.pointResistance;
            break;
        default:
            kp = 0.0;
            gp = 0.0;
            break;
    }
}

// Shaft spring j (of element j+1) linearised for its state: stiffness k and
// force offset g.
inline void ShaftSpringTerms(const AnalysisWork& work, int j, double& k, double& g) {
    switch (work.springState[j]) {
        case 0:
            k = work.springStiffness[j];
            g = -work.springStiffness[j] * work.springSet[j];
            break;
        case 1:
            k = 0.0;
            g = work.springCapacityDown[j];
            break;
        default:
            k = 0.0;
            g = -work.springCapacityUp[j];
            break;
    }
}

// ShaftSpringTerms for the sweep: writes the terms of shaft spring j into
// elementStiffness[j+1] and elementForceOffset[j+1], and gives half the
// stiffness and the offset for the row.
inline void FormShaftSpring(AnalysisWork& work, int j, double& halfK, double& g) {
    switch (work.springState[j]) {
        case 0: {
            const double k = work.springStiffness[j];
            work.elementStiffness[j + 1] = k;
            halfK = k / 2.0;
            g = -work.springStiffness[j] * work.springSet[j];
            break;
        }
        case 1:
            work.elementStiffness[j + 1] = 0.0;
            halfK = 0.0;
            g = work.springCapacityDown[j];
            break;
        default:
            work.elementStiffness[j + 1] = 0.0;
            halfK = 0.0;
            g = -work.springCapacityUp[j];
            break;
    }
    work.elementForceOffset[j + 1] = g;
}

// JudgeSpringState, written here so that the sweep judges each spring
// without a call: the engine is also built as position-independent code (for
// the Python module), and there the compiler keeps calls to exported functions.
inline int SpringStateAt(double d, double quakeDown, double quakeUp) {
    if (d > quakeDown + kStateTolerance) return 1;
    if (d < -quakeUp - kStateTolerance) return -1;
    return 0;
}

inline void RaisePointQuake(Problem& problem) {
    if (!(problem.pointQuake >= kAnalysisMinPointQuake)) problem.pointQuake = kAnalysisMinPointQuake;
}

}  // namespace

void FormSpringTerms(Problem& problem, AnalysisWork& work) {
    RaisePointQuake(problem);
    PointSpringTerms(problem, work, work.pointStiffness, work.pointForceOffset);
    const int n = problem.elementCount;
    for (int j = 0; j < n; ++j) ShaftSpringTerms(work, j, work.elementStiffness[j + 1], work.elementForceOffset[j + 1]);
}

void AssembleSystem(const Problem& problem, AnalysisWork& work, double force) {
    const int n = problem.elementCount;
    const double* axialTerm = work.elementAxialTerm;
    work.rowCount = n + 1;

    // Every slot of a row is written: the entries in use, and column 0 with
    // coefficient 0 in the slots not in use.
    auto setRow = [&work](int r, int count, int col2, int col3, double diagonal, double c2, double c3, double rhs) {
        int* col = work.rowColumns[r];
        double* c = work.rowCoefficients[r];
        col[1] = r;
        col[2] = col2;
        col[3] = col3;
        col[kCountSlot] = count;
        c[1] = diagonal;
        c[2] = c2;
        c[3] = c3;
        c[kRhsSlot] = rhs;
    };

    // Element e's axial term a_e = 2 EA / length, half its spring stiffness k_e
    // and its force offset g_e.
    double a = axialTerm[1];
    double halfK = work.elementStiffness[1] / 2.0;
    double g = work.elementForceOffset[1];
    // Row 0, the pile top: the top force against element 1.
    setRow(0, 2, 1, 0, a + halfK, -a + halfK, 0.0, 2.0 * force - g);

    // Inner nodes: elements i and i+1 meet. Two rows, i and i+1, at a time,
    // one in each lane: a0 holds the axial terms of elements i and i+1, a1
    // those of elements i+1 and i+2, and so on. Row i's entries left and right
    // of its diagonal, -a_i + k_i/2 and -a_(i+1) + k_(i+1)/2, come out side by
    // side in off0, as slots 2 and 3 hold them.
    static_assert(sizeof(ColumnSlots) == 4 * sizeof work.rowColumns[0][1]);
    // Slots 1 to 4 of row i's column list: i, i-1, i+1 and the count 3.
    ColumnSlots columns = {1, 0, 2, kMaxRowEntries};
    const ColumnSlots nextRow = {1, 1, 1, 0};
    auto setColumns = [&work, &columns, nextRow](int r) {
        std::memcpy(&work.rowColumns[r][1], &columns, sizeof columns);
        columns += nextRow;
    };
    int i = 1;
    for (; i + 1 < n; i += 2) {
        const Pair a0 = Load(axialTerm + i);
        const Pair a1 = Load(axialTerm + i + 1);
        const Pair halfK0 = Load(work.elementStiffness + i) / 2.0;
        const Pair halfK1 = Load(work.elementStiffness + i + 1) / 2.0;
        const Pair diagonal = a0 + a1 + halfK0 + halfK1;
        const Pair off0 = -a0 + halfK0;
        const Pair off1 = -a1 + halfK1;
        const Pair rhs = -Load(work.elementForceOffset + i) - Load(work.elementForceOffset + i + 1);
        double* c0 = work.rowCoefficients[i];
        double* c1 = work.rowCoefficients[i + 1];
        c0[1] = diagonal[0];
        Store(c0 + 2, off0);
        c0[kRhsSlot] = rhs[0];
        c1[1] = diagonal[1];
        Store(c1 + 2, off1);
        c1[kRhsSlot] = rhs[1];
        setColumns(i);
        setColumns(i + 1);
    }
    // The last inner row when their number is odd.
    for (; i < n; ++i) {
        const double aNext = axialTerm[i + 1];
        const double halfKNext = work.elementStiffness[i + 1] / 2.0;
        double* c = work.rowCoefficients[i];
        c[1] = axialTerm[i] + aNext + work.elementStiffness[i] / 2.0 + halfKNext;
        c[2] = -axialTerm[i] + work.elementStiffness[i] / 2.0;
        c[3] = -aNext + halfKNext;
        c[kRhsSlot] = -work.elementForceOffset[i] - work.elementForceOffset[i + 1];
        setColumns(i);
    }

    // Row n, the pile point: element n against the point spring.
    a = axialTerm[n];
    halfK = work.elementStiffness[n] / 2.0;
    g = work.elementForceOffset[n];
    setRow(n, 2, n - 1, 0, a + halfK + 2.0 * work.pointStiffness, -a + halfK, 0.0, -2.0 * work.pointForceOffset - g);
}

bool SolveSystem(AnalysisWork& work) {
    const int n = work.rowCount - 1;
    // The rows come in the shape AssembleSystem builds, so no slot needs a
    // search: when row i becomes the pivot row its entries are the diagonal in
    // slot 1 and column i+1 in slot 2, and in row i+1 below it the entry of
    // column i is in slot 2, and column i+1 (its diagonal) in slot 1. No fill-in
    // arises. The diagonal and right-hand side of the coming pivot row are
    // carried from one row to the next; what is stored is the same.
    double diagonal = work.rowCoefficients[0][1];
    double rhs = work.rowCoefficients[0][kRhsSlot];
    for (int i = 0; i < n; ++i) {
        if (!(std::fabs(diagonal) >= kPivotTolerance)) return false;
        double* ci = work.rowCoefficients[i];
        const double upper = ci[2];
        const double factor = upper / diagonal;
        const int r = work.rowColumns[i][2];
        double* cr = work.rowCoefficients[r];
        int* colr = work.rowColumns[r];
        const double rhsBelow = cr[kRhsSlot] - factor * rhs;
        cr[kRhsSlot] = rhsBelow;
        // Row r's entry in column i is the symmetric twin of ci[2]: drop it
        // unread, moving the last entry into its slot.
        const int last = colr[kCountSlot];
        colr[2] = colr[last];
        cr[2] = cr[last];
        colr[last] = 0;
        cr[last] = 0.0;
        colr[kCountSlot] = last - 1;
        const double diagonalBelow = cr[1] - factor * upper;
        cr[1] = diagonalBelow;
        const double scale = 1.0 / diagonal;
        ci[1] = diagonal * scale;
        ci[2] = upper * scale;
        ci[kRhsSlot] = rhs * scale;
        diagonal = diagonalBelow;
        rhs = rhsBelow;
    }
    // Row n, the pile point: only its diagonal is left.
    if (!(std::fabs(diagonal) >= kPivotTolerance)) return false;
    double* cn = work.rowCoefficients[n];
    const double scale = 1.0 / diagonal;
    cn[1] = diagonal * scale;
    double below = rhs * scale;
    cn[kRhsSlot] = below;
    // Back substitution up the pile; row p's one entry right of its diagonal is
    // column p+1, whose displacement is the one just found.
    work.nodeDisplacement[n] = below;
    for (int p = n - 1; p >= 0; --p) {
        double* cp = work.rowCoefficients[p];
        below = cp[kRhsSlot] - cp[2] * below;
        cp[kRhsSlot] = below;
        work.nodeDisplacement[p] = below;
    }
    return true;
}

int JudgeSpringState(double d, double quakeDown, double quakeUp) { return SpringStateAt(d, quakeDown, quakeUp); }

bool SweepPass(Problem& problem, AnalysisWork& work, double force) {
    RaisePointQuake(problem);
    const int n = problem.elementCount;
    const double* axialTerm = work.elementAxialTerm;
    // The point's terms go to the record at once and are read back for row n.
    PointSpringTerms(problem, work, work.pointStiffness, work.pointForceOffset);

    // Down the pile. Pivot row i carries its diagonal, its coefficient right
    // of the diagonal (column i+1) and its right-hand side; a, halfK and g are
    // the axial term, half the spring stiffness and the force offset of
    // element i+1 below it. Each row is built with the expressions of
    // AssembleSystem and eliminated with those of SolveSystem, in their order.
    double halfK, g;
    FormShaftSpring(work, 0, halfK, g);
    double a = axialTerm[1];
    double diagonal = a + halfK;  // row 0, the pile top
    double upper = -a + halfK;
    double rhs = 2.0 * force - g;
    // A pivot too small: nothing holds the pile. The terms of the elements
    // that the sweep did not reach are formed as the pass forms them.
    auto unheld = [&problem, &work] {
        FormSpringTerms(problem, work);
        return false;
    };
    // Inner rows i+1 = 1..n-1: elements i+1 and i+2 meet at node i+1.
    for (int i = 0; i < n - 1; ++i) {
        if (!(std::fabs(diagonal) >= kPivotTolerance)) return unheld();
        const double aNext = axialTerm[i + 2];
        double halfKNext, gNext;
        FormShaftSpring(work, i + 1, halfKNext, gNext);
        const double factor = upper / diagonal;
        const double rhsBelow = (-g - gNext) - factor * rhs;
        const double diagonalBelow = (a + aNext + halfK + halfKNext) - factor * upper;
        const double scale = 1.0 / diagonal;
        work.sweptUpper[i] = upper * scale;
        work.sweptRhs[i] = rhs * scale;
        diagonal = diagonalBelow;
        rhs = rhsBelow;
        upper = -aNext + halfKNext;
        a = aNext;
        halfK = halfKNext;
        g = gNext;
    }
    // Row n, the pile point: element n against the point spring; then only
    // its diagonal is left.
    if (!(std::fabs(diagonal) >= kPivotTolerance)) return unheld();
    {
        const double factor = upper / diagonal;
        const double rhsBelow = (-2.0 * work.pointForceOffset - g) - factor * rhs;
        const double diagonalBelow = (a + halfK + 2.0 * work.pointStiffness) - factor * upper;
        const double scale = 1.0 / diagonal;
        work.sweptUpper[n - 1] = upper * scale;
        work.sweptRhs[n - 1] = rhs * scale;
        diagonal = diagonalBelow;
        rhs = rhsBelow;
    }
    if (!(std::fabs(diagonal) >= kPivotTolerance)) return unheld();
    double below = rhs * (1.0 / diagonal);

    // Back up the pile: row p's one entry right of its diagonal is column p+1,
    // whose displacement is the one just found; then spring p between them is
    // judged. The point carries no tension: it separates as soon as the tip
    // rises above its set.
    double* u = work.nodeDisplacement;
    u[n] = below;
    const int pointState = SpringStateAt(below - work.pointSet, problem.pointQuake, 0.0);
    int changes = pointState != work.pointState;
    work.pointState = pointState;
    for (int p = n - 1; p >= 0; --p) {
        const double above = work.sweptRhs[p] - work.sweptUpper[p] * below;
        u[p] = above;
        const double d = (above + below) / 2.0 - work.springSet[p];
        const int state = SpringStateAt(d, work.springQuakeDown[p], work.springQuakeUp[p]);
        changes += state != work.springState[p];
        work.springState[p] = state;
        below = above;
    }
    work.stateChangeCount = changes;
    return true;
}

}  // namespace kst
