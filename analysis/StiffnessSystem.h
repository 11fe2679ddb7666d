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

// The state a spring takes at the relative displacement `d` (m): +1 beyond
// quakeDown + kStateTolerance, -1 beyond -quakeUp - kStateTolerance, else 0.
int JudgeSpringState(double d, double quakeDown, double quakeUp);

// One whole pass of the status iteration, with the results of
// FormSpringTerms, AssembleSystem, SolveSystem and UpdateSpringStates to the
// last bit: one sweep down the pile forms each element's spring terms, builds
// its row and eliminates it; one sweep back up substitutes and judges each
// spring. Writes elementStiffness and elementForceOffset (1..n),
// pointStiffness and pointForceOffset as FormSpringTerms does (so that at the
// end of a step they hold the terms of its last pass), sweptUpper and
// sweptRhs, and raises a small point quake; the equation rows are left alone.
// Returns true and writes nodeDisplacement, springState, pointState and
// stateChangeCount; returns false, leaving these four untouched, when a pivot
// falls below kPivotTolerance (nothing holds the pile).
bool SweepPass(Problem& problem, AnalysisWork& work, double force);

}  // namespace kst
