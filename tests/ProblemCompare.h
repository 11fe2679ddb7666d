// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Field-by-field comparison of two problem records for the tests.

#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "model/Problem.h"

namespace kst::testing {

// Empty when every field is equal (texts compared up to their terminator),
// otherwise the first differing field with both values.
inline std::string FirstDifference(const Problem& a, const Problem& b) {
    std::ostringstream out;
    out.precision(17);
    auto report = [&](const std::string& name, auto x, auto y) {
        if (out.tellp() == 0 && !(x == y)) out << name << ": " << x << " vs " << y;
    };
    VisitFields(a, b, [&](std::string_view name, FieldKind, const auto& x, const auto& y) {
        using Field = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<Field, char[kTextCapacity]>) {
            if (out.tellp() == 0 && std::strncmp(x, y, kTextCapacity) != 0)
                out << name << ": '" << x << "' vs '" << y << "'";
        } else if constexpr (std::is_array_v<Field>) {
            for (std::size_t i = 0; i < std::extent_v<Field>; ++i) {
                report(std::string(name) + "[" + std::to_string(i) + "]", x[i], y[i]);
            }
        } else {
            report(std::string(name), x, y);
        }
    });
    return out.str();
}

}  // namespace kst::testing
