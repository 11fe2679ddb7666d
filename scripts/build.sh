#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# Configures and builds the program (build/) and, with "asan", the sanitizer
# builds: the parts without Qt (build-asan/, clang with ASan, UBSan and
# libFuzzer) and the window with its tests (build-asan-ui/, clang with ASan
# and UBSan over our own code; Qt itself is not instrumented).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KST99_JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
if [ "${1:-}" = "asan" ]; then
    CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKST99_SANITIZERS=ON \
        -DKST99_ENGINE_ONLY=ON -DKST99_FUZZ=ON >/dev/null
    cmake --build build-asan -j "$jobs"
    CC=clang CXX=clang++ cmake -S . -B build-asan-ui -DCMAKE_BUILD_TYPE=Debug -DKST99_SANITIZERS=ON \
        -DKST99_BENCH=OFF >/dev/null
    cmake --build build-asan-ui -j "$jobs" --target test_ui_window test_ui_commands test_ui_dialogs test_string_grid
fi
