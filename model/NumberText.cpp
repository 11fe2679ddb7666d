// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "Problem.h"

namespace kst {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns text.size() when every character is skipped, which substr still accepts: the callers
// then scan an empty text and get 0.
std::size_t SkipLeading(std::string_view text, std::string_view skip) {
    std::size_t i = 0;
    while (i < text.size() && skip.find(text[i]) != std::string_view::npos) ++i;
    return i;
}

// Steps `i` past a '+' or '-' at it; true for a '-'.
bool SkipSign(std::string_view text, std::size_t& i) {
    // Without a sign `i` stays where it is and the number counts as positive.
    if (i >= text.size() || (text[i] != '+' && text[i] != '-')) return false;
    return text[i++] == '-';
}

// A text already as wide as the field is kept whole, never cut. The comparison also keeps the
// unsigned subtraction from wrapping.
std::string PadLeft(std::string_view digits, int width) {
    std::string out;
    if (static_cast<int>(digits.size()) < width) out.assign(static_cast<std::size_t>(width) - digits.size(), ' ');
    out.append(digits);
    return out;
}

}  // namespace

IntegerScan ScanInteger(std::string_view text) {
    std::size_t i = 0;
    const bool negative = SkipSign(text, i);
    const std::size_t start = i;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        // Tested before multiplying, since signed overflow is undefined. With 922337203685477580
        // read so far, a 7 still fits and gives kMax exactly, while an 8 saturates. Once at kMax
        // the test holds for every further digit, so the value stays there.
        if (value > (kMax - digit) / 10) {
            value = kMax;  // saturate, keep consuming digits
        } else {
            value = value * 10 + digit;
        }
    }
    if (i == start) return {};
    // `value` lies in 0..kMax, so the negation cannot overflow; the lowest result is -kMax.
    return {negative ? -value : value, i};
}

double ClampMagnitude(double x) {
    // NaN compares false with both limits and would otherwise pass through unchanged.
    if (std::isnan(x)) return 0.0;
    if (x > kMaxMagnitude) return kMaxMagnitude;
    if (x < -kMaxMagnitude) return -kMaxMagnitude;
    return x;
}

RealScan ScanReal(std::string_view text) {
    std::size_t i = 0;
    const bool negative = SkipSign(text, i);
    const std::size_t start = i;
    // Decimal exponent of the leading significant digit, to tell an overflow
    // from an underflow when the value is out of the range of a double.
    std::int64_t leadExponent = 0;
    bool seenNonZero = false;
    std::size_t intDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++intDigits) {
        if (!seenNonZero && text[i] != '0') {
            seenNonZero = true;
            // Each later integer digit raises this by one: "0123.4" ends with 2, and "0.004" gets
            // -3 from the fraction loop below.
            leadExponent = 0;
        } else if (seenNonZero) {
            ++leadExponent;
        }
    }
    std::size_t fracDigits = 0;
    if (i < text.size() && text[i] == '.') {
        std::size_t j = i + 1;
        std::int64_t position = -1;
        for (; j < text.size() && IsDigit(text[j]); ++j, ++fracDigits, --position) {
            if (!seenNonZero && text[j] != '0') {
                seenNonZero = true;
                leadExponent = position;
            }
        }
        // The point belongs to the number only if a digit stands on either side: "5." takes 2
        // characters and ".5" is read, but "." alone holds no number.
        if (intDigits + fracDigits > 0) i = j;
    }
    if (intDigits + fracDigits == 0) return {};
    std::size_t end = i;
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        const bool expNegative = SkipSign(text, j);
        // Without a digit after the 'e' and its sign, `end` stays before the 'e'.
        if (j < text.size() && IsDigit(text[j])) {
            for (; j < text.size() && IsDigit(text[j]); ++j) {
                // The exponent stops growing at nine significant digits, so it cannot overflow,
                // yet its remaining digits are still consumed and counted in the length.
                if (exponent < 100000000) exponent = exponent * 10 + (text[j] - '0');
            }
            if (expNegative) exponent = -exponent;
            end = j;
        }
    }
    RealScan scan;
    scan.length = end;
    if (!seenNonZero) {
        scan.value = negative ? -0.0 : 0.0;  // "-0" is a zero with its sign, as printf shows it
        return scan;
    }
    double value = 0.0;
    // Parsing starts after the sign because from_chars rejects a leading '+'; the sign is put back
    // at the end.
    const auto result = std::from_chars(text.data() + start, text.data() + end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars reports both directions with the same error and leaves `value` untouched.
        // "1e999" gives 0 + 999, beyond; "0.001e-400" gives -3 - 400, an underflow.
        scan.beyond = leadExponent + exponent > 0;
        scan.underflow = !scan.beyond;
        value = scan.beyond ? kMaxMagnitude : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    } else if (value > kMaxMagnitude) {
        scan.beyond = true;
        value = kMaxMagnitude;
    }
    scan.value = negative ? -value : value;
    return scan;
}

std::int64_t ReadInteger(std::string_view text, std::string_view skip) {
    return ScanInteger(text.substr(SkipLeading(text, skip))).value;
}

double ReadReal(std::string_view text, std::string_view skip) {
    return ScanReal(text.substr(SkipLeading(text, skip))).value;
}

std::string FormatFixed(double value, int width, int precision) {
    // Room for the 309 integer digits of the largest double, a sign, the point and up to 201
    // decimals; a longer result is shown as "?".
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) return PadLeft("?", width);
    return PadLeft(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), width);
}

std::string FormatInteger(std::int64_t value, int width) {
    // The longest 64-bit integer takes 20 characters with its sign, so the conversion cannot run
    // out of room.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return PadLeft(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), width);
}

std::string FormatGeneral(double value) {
    char buffer[32];  // "%g" of a double needs at most 13 characters ("-1.23457e-308")
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace kst
