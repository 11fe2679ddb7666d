// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The data files of examples/, made with the program's own writer.

#include <span>

#include "model/Problem.h"

namespace kst {

struct ExampleFile {
    const char* name;                // file name, also stored in fileName as Save would
    void (*make)(Problem& problem);  // fills every field from a new problem
};

// new-problem.kst: the new problem; layered-soil.kst: five layers from soft
// clay down to dense sand under a bored pile; cyclic-load.kst: the new
// problem's pile loaded, unloaded, pulled and loaded again.
std::span<const ExampleFile> ExampleFiles();

}  // namespace kst
