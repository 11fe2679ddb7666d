# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# Runs a libFuzzer target deterministically for ctest: a fresh work folder for
# the inputs it finds, the seed corpus read-only behind it, a fixed seed and a
# fixed number of runs.
#   cmake -DFUZZER=... -DCORPUS=... -DWORK=... -DRUNS=... [-DDICT=...] -P RunFuzzer.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")
set(options -seed=1 -runs=${RUNS} -max_len=4096 -print_final_stats=1 "-artifact_prefix=${WORK}/")
if(DICT)
    list(APPEND options "-dict=${DICT}")
endif()
execute_process(COMMAND "${FUZZER}" ${options} "${WORK}/corpus" "${CORPUS}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${status}); the input is in ${WORK}")
endif()
