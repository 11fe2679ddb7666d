// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// kst99-verify: writes the verification manual, or checks a committed copy.
//   kst99-verify --write FILE   writes the manual to FILE, and beside it (paths
//                               relative to FILE's folder) every figure's data
//                               and every case's data file
//   kst99-verify --check FILE   fails (status 1) when a case misses its tolerance
//                               or FILE or one of the files beside it differs
//                               from what is computed now
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Verification.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: kst99-verify --write FILE | --check FILE\n");
    return 2;
}

// Reports the first line in which the two texts differ.
void ReportDifference(const std::string& committed, const std::string& computed) {
    std::istringstream a(committed);
    std::istringstream b(computed);
    std::string la;
    std::string lb;
    for (int line = 1;; ++line) {
        const bool ha = static_cast<bool>(std::getline(a, la));
        const bool hb = static_cast<bool>(std::getline(b, lb));
        if (!ha && !hb) return;
        if (!ha || !hb || la != lb) {
            std::fprintf(stderr, "first difference at line %d:\n  committed: %s\n  computed:  %s\n", line,
                         ha ? la.c_str() : "(end of file)", hb ? lb.c_str() : "(end of file)");
            return;
        }
    }
}

bool ReadAll(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool WriteAll(const std::string& path, const std::string& text) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "kst99-verify: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

// Compares a committed file with the one computed now.
bool CheckFile(const std::string& path, const std::string& computed) {
    std::string committed;
    if (!ReadAll(path, committed)) {
        std::fprintf(stderr, "kst99-verify: cannot read %s\n", path.c_str());
        return false;
    }
    if (committed == computed) return true;
    std::fprintf(stderr,
                 "%s differs from the manual computed now; regenerate it with the build target "
                 "verification_manual\n",
                 path.c_str());
    ReportDifference(committed, computed);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Usage();
    const bool write = std::strcmp(argv[1], "--write") == 0;
    const bool check = std::strcmp(argv[1], "--check") == 0;
    if (!write && !check) return Usage();

    const kst::verify::Verification v = kst::verify::RunVerification();
    for (const std::string& f : v.failures) std::fprintf(stderr, "beyond tolerance: %s\n", f.c_str());

    const std::filesystem::path folder = std::filesystem::path(argv[2]).parent_path();
    const auto beside = [&](const std::string& relative) { return (folder / relative).string(); };
    if (write) {
        bool ok = WriteAll(argv[2], v.markdown);
        for (const kst::verify::ManualFile& f : v.files) ok = WriteAll(beside(f.path), f.text) && ok;
        return ok && v.failures.empty() ? 0 : 1;
    }

    bool ok = v.failures.empty();
    ok = CheckFile(argv[2], v.markdown) && ok;
    for (const kst::verify::ManualFile& f : v.files) ok = CheckFile(beside(f.path), f.text) && ok;
    if (ok) std::printf("verification manual up to date; every case within its tolerance\n");
    return ok ? 0 : 1;
}
