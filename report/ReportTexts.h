// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Fixed texts of the printed report, part of the build like the installation's
// identification text. Windows-1252, as the canvas takes them.
// KST99_VERSION_TEXT is the program's version, set by the build.

namespace kst {

// The title at the top of every page.
inline constexpr const char* kReportTitle = "KST99 - Axially Loaded Pile";

// The maker line and the notice line below it, on the first page only.
inline constexpr const char* kReportMakerLine =
    "KST99 " KST99_VERSION_TEXT
    " - analysis of an axially loaded pile by the finite element method, made by the KST99 developers";
inline constexpr const char* kReportNoticeLine =
    "The results must be checked by a qualified engineer before they are used in a design.";

}  // namespace kst
