// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// SHA-256 of a byte string, as the study database names the bytes of an input.

#include <string>
#include <string_view>

namespace kst {

// The SHA-256 digest of `bytes` in 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace kst
