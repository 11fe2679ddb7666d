// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// One pass of the status iteration: linearise the springs for their current
// states, assemble the equilibrium of the n+1 nodes for the top force, and
// solve it. The system is symmetric and tridiagonal, held in compact rows with
// explicit column lists, and solved by symmetric elimination in node order
// without pivoting.

#include "AnalysisWork.h"
#include "model/Problem.h"

namespace kst {

// Smallest absolute pivot accepted (the square of the state tolerance, 1e-6 m).
inline constexpr double kPivotTolerance = 1e-12;

// Lowest point quake the analysis uses, m.
inline constexpr double kAnalysisMinPointQuake = 0.001;

// Linearises every spring for its state: writes elementStiffness and
// elementForceOffset (elements 1..n), pointStiffness and pointForceOffset.
// Raises problem.pointQuake to 0.001 m when it is smaller or not a number; the
// raised value stays in the problem.
void FormSpringTerms(Problem& problem, AnalysisWork& work);

// Fills the rows 0..n for the top force `force` (kN, positive pushing down)
// and sets rowCount to n+1. Each row is twice the equilibrium of its node:
// row 0 holds columns 0 and 1, an inner row i columns i, i-1 and i+1, row n
// columns n and n-1, in this slot order. Takes the axial terms DiscretisePile
// formed, with the EA the problem had then.
void AssembleSystem(const Problem& problem, AnalysisWork& work, double force);

// Solves the rows that AssembleSystem filled, relying on their slot order
// (rows filled any other way are not solved correctly). Returns true
// and writes nodeDisplacement[0..n] on success; returns false, leaving
// nodeDisplacement untouched, when a pivot falls below kPivotTolerance in
// absolute value (nothing holds the pile). The rows are consumed either way.
bool SolveSystem(AnalysisWork& work);

}  // namespace kst
