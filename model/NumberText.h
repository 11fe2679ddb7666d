// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Reading numbers from typed or stored text, and writing them in the fixed
// printf-style fields of the program, always with the point as decimal
// separator whatever the locale of the process.

#include <cstdint>
#include <string>
#include <string_view>

namespace kst {

// Characters skipped before a value: blanks in a grid cell, tabs in a data-file value.
inline constexpr std::string_view kCellLeading = " ";
inline constexpr std::string_view kFileLeading = "\t";

// The integer at the start of `text` after any of the `skip` characters: an
// optional sign and the decimal digits up to the first other character
// ("3.7" gives 3). No digits give 0. Saturates at the int64 range, never wraps.
std::int64_t ReadInteger(std::string_view text, std::string_view skip);

// The real at the start of `text` after any of the `skip` characters: an
// optional sign, digits with an optional fraction after a point and an
// optional exponent, read up to the first character that does not fit.
// Decimal notation only ("nan", "inf", hex floats give 0); no number gives 0.
// A zero keeps its sign: "-0" and "-0.000" give -0.0, which "%.3f" shows as -0.000.
// The result is always finite and held within ±kMaxMagnitude (an overflowing
// 1e999 gives the limit, an underflowing 1e-999 gives 0).
double ReadReal(std::string_view text, std::string_view skip);

// Holds a real within ±kMaxMagnitude; NaN gives 0.
double ClampMagnitude(double x);

// printf "%W.Pf": rounded to `precision` decimals, right-aligned in `width`.
std::string FormatFixed(double value, int width, int precision);

// printf "%Wd": right-aligned in `width`.
std::string FormatInteger(std::int64_t value, int width);

// printf "%g": six significant digits, no trailing zeros ("nan", "-nan", "inf", "-inf" as printf writes them).
std::string FormatGeneral(double value);

}  // namespace kst
