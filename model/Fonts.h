// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The installed face that stands in for "MS Sans Serif" on screen and on paper.
// The set-up installs it (fonts-liberation).

namespace kst {
inline constexpr const char* kSansFamily = "Liberation Sans";
}  // namespace kst
