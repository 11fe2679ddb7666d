#include "StiffnessSystem.h"

#include <cmath>

namespace kst {

void FormSpringTerms(Problem& problem, AnalysisWork& work) {
    if (!(problem.pointQuake >= kAnalysisMinPointQuake)) problem.pointQuake = kAnalysisMinPointQuake;

    switch (work.pointState) {
        case 0:
            work.pointStiffness = problem.pointResistance / problem.pointQuake;
            work.pointForceOffset = -work.pointStiffness * work.pointSet;
            break;
        case 1:
            work.pointStiffness = 0.0;
            work.pointForceOffset = problem.pointResistance;
            break;
        default:
            work.pointStiffness = 0.0;
            work.pointForceOffset = 0.0;
            break;
    }

    const int n = problem.elementCount;
    for (int j = 0; j < n; ++j) {
        const int e = j + 1;
        switch (work.springState[j]) {
            case 0:
                work.elementStiffness[e] = work.springStiffness[j];
                work.elementForceOffset[e] = -work.springStiffness[j] * work.springSet[j];
                break;
            case 1:
                work.elementStiffness[e] = 0.0;
                work.elementForceOffset[e] = work.springCapacityDown[j];
                break;
            default:
                work.elementStiffness[e] = 0.0;
                work.elementForceOffset[e] = -work.springCapacityUp[j];
                break;
        }
    }
}

void AssembleSystem(const Problem& problem, AnalysisWork& work, double force) {
    const int n = problem.elementCount;
    const double ea2 = 2.0 * problem.axialStiffness;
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

    // Element e's axial term a_e = 2 EA / length and half its spring stiffness,
    // carried from one row to the next.
    double a = ea2 / work.elementLength[1];
    double halfK = work.elementStiffness[1] / 2.0;
    double g = work.elementForceOffset[1];
    // Row 0, the pile top: the top force against element 1.
    setRow(0, 2, 1, 0, a + halfK, -a + halfK, 0.0, 2.0 * force - g);
    // Inner nodes: elements i and i+1 meet.
    for (int i = 1; i < n; ++i) {
        const double aNext = ea2 / work.elementLength[i + 1];
        const double halfKNext = work.elementStiffness[i + 1] / 2.0;
        const double gNext = work.elementForceOffset[i + 1];
        setRow(i, 3, i - 1, i + 1, a + aNext + halfK + halfKNext, -a + halfK, -aNext + halfKNext, -g - gNext);
        a = aNext;
        halfK = halfKNext;
        g = gNext;
    }
    // Row n, the pile point: element n against the point spring.
    setRow(n, 2, n - 1, 0, a + halfK + 2.0 * work.pointStiffness, -a + halfK, 0.0, -2.0 * work.pointForceOffset - g);
}

namespace {

// Last slot among first..count of `columns` holding `column`, or 0.
inline int FindSlot(const int* columns, int first, int column) {
    int found = 0;
    for (int s = first; s <= columns[kCountSlot]; ++s) {
        if (columns[s] == column) found = s;
    }
    return found;
}

}  // namespace

bool SolveSystem(AnalysisWork& work) {
    const int n = work.rowCount - 1;
    for (int i = 0; i <= n; ++i) {
        double* ci = work.rowCoefficients[i];
        const int* coli = work.rowColumns[i];
        const double diagonal = ci[1];
        if (!(std::fabs(diagonal) >= kPivotTolerance)) return false;
        const int count = coli[kCountSlot];
        // The entries right of the diagonal; those left of it are gone already.
        for (int j = 2; j <= count; ++j) {
            const double factor = ci[j] / diagonal;
            const int r = coli[j];
            double* cr = work.rowCoefficients[r];
            int* colr = work.rowColumns[r];
            cr[kRhsSlot] -= factor * ci[kRhsSlot];
            // Row r's entry in column i is the symmetric twin of ci[j]: drop it unread.
            const int a = FindSlot(colr, 2, i);
            if (a != 0) {
                const int last = colr[kCountSlot];
                colr[a] = colr[last];
                cr[a] = cr[last];
                colr[last] = 0;
                cr[last] = 0.0;
                colr[kCountSlot] = last - 1;
            }
            for (int l = 2; l <= count; ++l) {
                int h = FindSlot(colr, 1, coli[l]);
                if (h == 0) {
                    // Fill-in; a tridiagonal system never needs it, and the
                    // rows have no room for a fourth entry.
                    h = colr[kCountSlot] + 1;
                    if (h > kMaxRowEntries) return false;
                    colr[h] = coli[l];
                    cr[h] = 0.0;
                    colr[kCountSlot] = h;
                }
                cr[h] -= factor * ci[l];
            }
        }
        const double scale = 1.0 / diagonal;
        for (int s = 1; s <= count; ++s) ci[s] *= scale;
        ci[kRhsSlot] *= scale;
    }
    for (int p = n; p >= 0; --p) {
        double* cp = work.rowCoefficients[p];
        const int* colp = work.rowColumns[p];
        for (int l = 2; l <= colp[kCountSlot]; ++l) cp[kRhsSlot] -= cp[l] * work.rowCoefficients[colp[l]][kRhsSlot];
    }
    for (int i = 0; i <= n; ++i) work.nodeDisplacement[i] = work.rowCoefficients[i][kRhsSlot];
    return true;
}

}  // namespace kst
