#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# Prints the instructions that callgrind counts inside RunAnalysis, and inside
# the fused pass of the benchmark's baseline, for the new problem (20 steps)
# and the cyclic problem (100 steps) at 10, 100 and 1000 elements; their
# ratio; and whether the two end on the same displacement to the last bit.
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

count() {  # count KIND PROBLEM ELEMENTS FUNCTION; leaves the program's output in $scratch/result
    valgrind --tool=callgrind --callgrind-out-file="$scratch/out" --toggle-collect="$4" \
        "$program" "$1" "$2" "$3" >"$scratch/result" 2>"$scratch/log" || { cat "$scratch/log" >&2; exit 1; }
    awk '/^(summary|totals):/ { print $2; exit }' "$scratch/out"
}

for problem in default cyclic; do
    for elements in 10 100 1000; do
        run=$(count run $problem $elements 'kst::RunAnalysis(*')
        runResult=$(cat "$scratch/result")
        fused=$(count fused $problem $elements 'kst::(anonymous namespace)::CountedFusedAnalysis(*')
        same=$([ "$runResult" = "$(cat "$scratch/result")" ] && echo "same result" || echo "RESULTS DIFFER")
        awk -v p="$problem" -v e="$elements" -v r="$run" -v f="$fused" -v s="$same" 'BEGIN {
            printf "%-8s %4d elements  RunAnalysis %10d instructions, fused pass %10d, ratio %.3fx, %s\n",
                   p, e, r, f, r / f, s }'
    done
done
