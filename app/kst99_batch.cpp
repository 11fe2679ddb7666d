// kst99-batch: the headless analysis of pile data files (see --help).
#include <iostream>
#include <string>
#include <vector>

#include "Batch.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::vector<kst::BatchOutputKind> kinds = kst::StandardBatchOutputs();
    return kst::RunBatch(arguments, kinds, std::cout, std::cerr);
}
