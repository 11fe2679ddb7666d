// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The four fixed help texts, as shown in their message boxes. Single-byte
// text; nothing in them depends on the problem or the window's state.

#include <string>

namespace kst {

std::string MainHelpText();     // the program as a whole, with its notice
std::string GeneralHelpText();  // the general data grid
std::string LayersHelpText();   // the layer grid
std::string StepsHelpText();    // the step grid

}  // namespace kst
