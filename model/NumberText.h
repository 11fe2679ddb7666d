// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Reading numbers from typed or stored text, and writing them in the fixed
// printf-style fields of the program, always with the point as decimal
// separator whatever the locale of the process.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kst {

// Characters skipped before a value: blanks in a grid cell, tabs in a data-file value.
inline constexpr std::string_view kCellLeading = " ";
inline constexpr std::string_view kFileLeading = "\t";

// What was read from the number at the very start of a text. As with
// std::from_chars nothing is skipped before it: " 7" holds no number.
struct IntegerScan {
    std::int64_t value = 0;  // 0 when the text holds no number
    std::size_t length = 0;  // characters the number takes, its sign included; 0: no number
};

struct RealScan {
    double value = 0.0;      // always finite and within ±kMaxMagnitude; 0 when the text holds no number
    std::size_t length = 0;  // characters the number takes, its sign included; 0: no number
    bool beyond = false;     // written beyond ±kMaxMagnitude (1e13, 1e999): the value is the limit
    bool underflow = false;  // not zero but too small for a double (1e-999): the value is 0
};

// An optional sign and the decimal digits up to the first other character
// ("3.7" gives 3). Saturates at the int64 range, never wraps.
IntegerScan ScanInteger(std::string_view text);

// An optional sign, digits with an optional fraction after a point and an
// optional exponent, read up to the first character that does not fit: "1.5e"
// takes 3 characters, "2.0D6" 3, "0x1p3" 1. Decimal notation only: "nan" and
// "inf" hold no number. A zero keeps its sign: "-0" and "-0.000" give -0.0,
// which "%.3f" shows as -0.000; so does an underflowing "-1e-999".
RealScan ScanReal(std::string_view text);

// The value of ScanInteger and ScanReal after any of the `skip` characters.
std::int64_t ReadInteger(std::string_view text, std::string_view skip);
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
