// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// kst99-examples FOLDER: writes the example data files into FOLDER.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Examples.h"
#include "datafile/DataFile.h"

// Writes each example into the given folder, refilling one Problem record in turn. A failed file
// is reported and the loop goes on; the exit status is 0, 1 after a failure, or 2 for wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: kst99-examples FOLDER\n");
        return 2;
    }
    auto problem = std::make_unique<kst::Problem>();
    int status = 0;
    for (const kst::ExampleFile& example : kst::ExampleFiles()) {
        example.make(*problem);
        const std::filesystem::path path = std::filesystem::path(argv[1]) / example.name;
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        kst::WriteDataFile(*problem, stream);
        // Closing flushes the buffer, so the test below catches a late write error as well as a
        // failed open.
        stream.close();
        if (!stream) {
            std::fprintf(stderr, "kst99-examples: %s not written\n", path.c_str());
            status = 1;
        }
    }
    return status;
}
