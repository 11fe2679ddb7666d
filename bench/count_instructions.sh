#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# Prints the instructions that callgrind counts inside RunAnalysis, and inside
# the Thomas baseline of the benchmark, for the new problem (1000 elements,
# 20 steps) and the cyclic problem (100 steps); and their ratio.
# Usage: bench/count_instructions.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build=${1:-build}
program=$build/bench/count_analysis
if [ ! -x "$program" ]; then
    echo "no $program: cmake --build $build --target count_analysis" >&2
    exit 1
fi
command -v valgrind >/dev/null || { echo "valgrind is not installed (scripts/install-deps.sh)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

count() {  # count KIND PROBLEM FUNCTION
    valgrind --tool=callgrind --callgrind-out-file="$scratch/out" --toggle-collect="$3" \
        "$program" "$1" "$2" >/dev/null 2>"$scratch/log" || { cat "$scratch/log" >&2; exit 1; }
    awk '/^(summary|totals):/ { print $2; exit }' "$scratch/out"
}

for problem in default cyclic; do
    compact=$(count compact $problem 'kst::RunAnalysis(*')
    thomas=$(count thomas $problem 'kst::(anonymous namespace)::CountedThomasAnalysis(*')
    awk -v p="$problem" -v c="$compact" -v t="$thomas" 'BEGIN {
        printf "%-8s RunAnalysis %12d instructions, Thomas baseline %12d, ratio %.2fx\n", p, c, t, c / t }'
done
