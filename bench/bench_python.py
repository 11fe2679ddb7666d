#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
"""Benchmarks of the Python module kst99, in one run:

1. kst99.analyse on the default problem against the C++ analysis of the same
   problem (kst99_bench's RunAnalysis/default_20_steps, run from here);
2. kst99.analyse_many on every usable core against one core;
3. the resident memory of this process over many analyses one after another.

Usage: PYTHONPATH=build/python python3 bench/bench_python.py [--bench build/bench/kst99_bench]
       [--analyses 100000] [--problems N]
"""
import argparse
import os
import re
import subprocess
import time

import kst99


def resident_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def best_of(function, rounds, repeats):
    """The least time of one call over `rounds` rounds of `repeats` calls, s."""
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(repeats):
            function()
        best = min(best, (time.perf_counter() - start) / repeats)
    return best


def cpp_seconds(bench):
    """The least real time of each C++ benchmark of the default problem over five repetitions, s:
    RunAnalysis alone, and with what the Python Result holds (step results, capacity, advice)."""
    names = ["RunAnalysis/default_20_steps", "RunAnalysisWithStepResults/default_20_steps"]
    out = subprocess.run(
        [bench, "--benchmark_filter=^(" + "|".join(names) + ")$", "--benchmark_color=false",
         "--benchmark_repetitions=5", "--benchmark_min_time=0.5"],
        check=True, capture_output=True, text=True).stdout
    out = re.sub(r"\x1b\[[0-9;]*m", "", out)  # the console reporter colours even a pipe
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    best = {}
    for name in names:
        times = [float(m.group(1)) * unit[m.group(2)]
                 for m in re.finditer("^" + re.escape(name) + r"\s+([\d.]+) (ns|us|ms|s)\s", out, re.M)]
        best[name] = min(times)
    return best[names[0]], best[names[1]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default="build/bench/kst99_bench")
    parser.add_argument("--analyses", type=int, default=100_000)
    parser.add_argument("--problems", type=int, default=0, help="problems for analyse_many (default 16 per core)")
    args = parser.parse_args()
    cores = len(os.sched_getaffinity(0))
    print(f"kst99 {kst99.__version__}, {cores} usable cores, load average {os.getloadavg()[0]:.1f}")

    # Python and C++ on one processor, Python before and after the C++ run,
    # so that both meet the same load of the machine.
    cores_before = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {max(cores_before)})
    default = kst99.Problem()
    python_seconds = best_of(lambda: kst99.analyse(default), 5, 20)
    bare, same_work = cpp_seconds(args.bench)  # the benchmark inherits the processor
    python_seconds = min(python_seconds, best_of(lambda: kst99.analyse(default), 5, 20))
    os.sched_setaffinity(0, cores_before)
    print(f"analyse, default problem: Python {python_seconds * 1e3:.3f} ms; C++ RunAnalysis {bare * 1e3:.3f} ms"
          f" (ratio {python_seconds / bare:.2f}); C++ RunAnalysis with the step results, capacity and advice"
          f" {same_work * 1e3:.3f} ms (ratio {python_seconds / same_work:.2f}; goal at most 1.1)")

    small = kst99.Problem()
    small.element_count = 100
    marks = {1_000, 10_000, args.analyses}
    start_kib = None
    for i in range(1, args.analyses + 1):
        result = kst99.analyse(small)
        result.node_displacement  # a view, made and dropped as a user would
        if i == 100:
            start_kib = resident_kib()
        if i in marks:
            print(f"memory after {i} analyses: {resident_kib()} KiB resident (after 100: {start_kib} KiB)")

    count = args.problems or 16 * cores
    problems = [kst99.Problem() for _ in range(count)]
    one = best_of(lambda: kst99.analyse_many(problems, jobs=1), 3, 1)
    for jobs in sorted({2, 4, 8, cores}):
        if jobs > cores:
            continue
        some = best_of(lambda: kst99.analyse_many(problems, jobs=jobs), 3, 1)
        speedup = one / some
        print(f"analyse_many, {count} default problems: 1 core {one:.3f} s, {jobs} cores {some:.3f} s,"
              f" speed-up {speedup:.2f} = {speedup / jobs:.2f} x cores (goal at least 0.7)")

if __name__ == "__main__":
    main()
