// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// kst99-verify: writes the verification manual, or checks a committed copy.
//   kst99-verify --write FILE   writes the manual to FILE
//   kst99-verify --check FILE   fails (status 1) when a case misses its tolerance
//                               or FILE differs from the manual computed now
#include <cstdio>
#include <cstring>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Usage();
    const bool write = std::strcmp(argv[1], "--write") == 0;
    const bool check = std::strcmp(argv[1], "--check") == 0;
    if (!write && !check) return Usage();

    const kst::verify::Verification v = kst::verify::RunVerification();
    for (const std::string& f : v.failures) std::fprintf(stderr, "beyond tolerance: %s\n", f.c_str());

    if (write) {
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << v.markdown;
        out.close();
        if (!out) {
            std::fprintf(stderr, "kst99-verify: cannot write %s\n", argv[2]);
            return 1;
        }
        return v.failures.empty() ? 0 : 1;
    }

    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kst99-verify: cannot read %s\n", argv[2]);
        return 1;
    }
    std::ostringstream committed;
    committed << in.rdbuf();
    bool ok = v.failures.empty();
    if (committed.str() != v.markdown) {
        std::fprintf(stderr,
                     "%s differs from the manual computed now; regenerate it with the build target "
                     "verification_manual\n",
                     argv[2]);
        ReportDifference(committed.str(), v.markdown);
        ok = false;
    }
    if (ok) std::printf("verification manual up to date; every case within its tolerance\n");
    return ok ? 0 : 1;
}
