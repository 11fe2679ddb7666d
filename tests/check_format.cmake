# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# cmake -DSOURCE=... -DCLANG_FORMAT=... -P check_format.cmake: every C++ file of
# the tree is formatted as .clang-format says.
file(GLOB_RECURSE files RELATIVE "${SOURCE}"
     "${SOURCE}/model/*.cpp" "${SOURCE}/model/*.h" "${SOURCE}/analysis/*.cpp" "${SOURCE}/analysis/*.h"
     "${SOURCE}/datafile/*.cpp" "${SOURCE}/datafile/*.h" "${SOURCE}/ui/*.cpp" "${SOURCE}/ui/*.h"
     "${SOURCE}/report/*.cpp" "${SOURCE}/report/*.h" "${SOURCE}/app/*.cpp" "${SOURCE}/app/*.h"
     "${SOURCE}/tests/*.cpp" "${SOURCE}/tests/*.h" "${SOURCE}/bench/*.cpp" "${SOURCE}/fuzz/*.cpp"
     "${SOURCE}/verify/*.cpp" "${SOURCE}/verify/*.h" "${SOURCE}/packaging/*.cpp"
     "${SOURCE}/python/*.cpp" "${SOURCE}/python/*.h")
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files} WORKING_DIRECTORY "${SOURCE}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "not formatted (run clang-format -i on these files):\n${err}")
endif()
