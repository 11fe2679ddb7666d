// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// A locale that writes decimals with a comma (de_DE.UTF-8), built into a
// private folder of the test, so that the machine's locales stay untouched.
// A program finds it with LOCPATH set to that folder.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kst {

// Builds de_DE.UTF-8 into `folder` (made if missing). localedef warns with a
// non-zero status even when it succeeds, so whether the locale loads is for
// the caller to check.
inline void BuildDecimalCommaLocale(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::string command =
        "localedef -c -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    (void)status;
}

}  // namespace kst
