// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Writes COUNT random but valid data files (tests/RandomProblems.h) into
// FOLDER, named p0000.kst, p0001.kst, ..., the same files for the same SEED on
// every machine.
//
// Usage: make_random_problems FOLDER COUNT [SEED]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "RandomProblems.h"
#include "datafile/DataFile.h"

using kst_random::MakeProblem;
using kst_random::Random;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT [SEED]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 14u;
    Random r(seed);
    auto problem = std::make_unique<kst::Problem>();
    for (int i = 0; i < count; ++i) {
        MakeProblem(r, *problem, i);
        const std::string path = folder + "/" + problem->fileName;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        kst::WriteDataFile(*problem, out);
        out.close();
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
