// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The record's texts are single-byte Windows-1252; the window and the printer work in UTF-16.
// These two conversions are the only crossing between them.

#include <string>
#include <string_view>

namespace kst {

// Each byte to its Windows-1252 character. The five bytes that the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of
// the same value, so that any byte read from a file comes back unchanged.
std::u16string FromCodePage(std::string_view bytes);

// Each character to its Windows-1252 byte. A character the code page lacks
// (a surrogate pair counting as one character) and every control character
// (below 0x20, 0x7F, and the C1 controls other than the five above) becomes
// '?', so that a typed text can never break a line of the data file.
std::string ToCodePage(std::u16string_view text);

// Each byte to its Windows-1252 character, written as UTF-8, for a terminal or
// a text file outside the record (the five undefined bytes as their C1 controls).
std::string CodePageToUtf8(std::string_view bytes);

}  // namespace kst
