#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "Problem.h"

namespace kst {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipLeading(std::string_view text, std::string_view skip) {
    std::size_t i = 0;
    while (i < text.size() && skip.find(text[i]) != std::string_view::npos) ++i;
    return i;
}

std::string PadLeft(std::string_view digits, int width) {
    std::string out;
    if (static_cast<int>(digits.size()) < width) out.assign(static_cast<std::size_t>(width) - digits.size(), ' ');
    out.append(digits);
    return out;
}

}  // namespace

std::int64_t ReadInteger(std::string_view text, std::string_view skip) {
    std::size_t i = SkipLeading(text, skip);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        if (value > (kMax - digit) / 10) {
            value = kMax;  // saturate, keep consuming digits
        } else {
            value = value * 10 + digit;
        }
    }
    return negative ? -value : value;
}

double ClampMagnitude(double x) {
    if (std::isnan(x)) return 0.0;
    if (x > kMaxMagnitude) return kMaxMagnitude;
    if (x < -kMaxMagnitude) return -kMaxMagnitude;
    return x;
}

double ReadReal(std::string_view text, std::string_view skip) {
    std::size_t i = SkipLeading(text, skip);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    // Decimal exponent of the leading significant digit, to tell an overflow
    // from an underflow when the value is out of the range of a double.
    std::int64_t leadExponent = 0;
    bool seenNonZero = false;
    std::size_t intDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++intDigits) {
        if (!seenNonZero && text[i] != '0') {
            seenNonZero = true;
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
        if (intDigits + fracDigits > 0) i = j;
    }
    if (intDigits + fracDigits == 0) return 0.0;
    std::size_t end = i;
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            expNegative = text[j] == '-';
            ++j;
        }
        if (j < text.size() && IsDigit(text[j])) {
            for (; j < text.size() && IsDigit(text[j]); ++j) {
                if (exponent < 100000000) exponent = exponent * 10 + (text[j] - '0');
            }
            if (expNegative) exponent = -exponent;
            end = j;
        }
    }
    if (!seenNonZero) return negative ? -0.0 : 0.0;  // "-0" is a zero with its sign, as printf shows it
    double value = 0.0;
    const char* first = text.data() + start;
    const char* last = text.data() + end;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        value = (leadExponent + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return ClampMagnitude(negative ? -value : value);
}

std::string FormatFixed(double value, int width, int precision) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) return PadLeft("?", width);
    return PadLeft(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), width);
}

std::string FormatInteger(std::int64_t value, int width) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return PadLeft(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), width);
}

std::string FormatGeneral(double value) {
    if (value == 0.0) return std::signbit(value) ? "-0" : "0";
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    // %g: exponent X of the value rounded to 6 significant digits; fixed when -4 <= X < 6.
    char buffer[64];
    auto sci = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 5);
    std::string_view s(buffer, static_cast<std::size_t>(sci.ptr - buffer));
    const std::size_t ePos = s.find('e');
    int x = 0;
    std::from_chars(s.data() + ePos + 1 + (s[ePos + 1] == '+' ? 1 : 0), s.data() + s.size(), x);
    std::string out;
    if (x >= -4 && x < 6) {
        auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5 - x);
        out.assign(buffer, fixed.ptr);
        if (out.find('.') != std::string::npos) {
            while (out.back() == '0') out.pop_back();
            if (out.back() == '.') out.pop_back();
        }
        return out;
    }
    std::string mantissa(s.substr(0, ePos));
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    const int absX = x < 0 ? -x : x;
    out = mantissa + (x < 0 ? "e-" : "e+") + (absX < 10 ? "0" : "") + std::to_string(absX);
    return out;
}

}  // namespace kst
