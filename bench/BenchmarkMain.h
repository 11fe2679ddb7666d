// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The main of a benchmark program whose reporter prints a summary of its own
// after the table.

#include <benchmark/benchmark.h>

namespace kst {

// Runs the benchmarks the command line selects, reporting through `reporter`.
// Returns main's exit status: 1 for an argument the library does not know.
inline int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace kst
