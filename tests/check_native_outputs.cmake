# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# Runs the engine of this build (DEFAULT) and the engine built with -O3
# -march=native (NATIVE) over the same random problems and fails where a line
# differs: a fused multiply-add would change the last bits of the results.
#
# cmake -DDEFAULT=engine_outputs -DNATIVE=engine_outputs_native -P check_native_outputs.cmake
foreach(var DEFAULT NATIVE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()
execute_process(COMMAND "${DEFAULT}" OUTPUT_VARIABLE default_out RESULT_VARIABLE rc1)
execute_process(COMMAND "${NATIVE}" OUTPUT_VARIABLE native_out RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
    message(FATAL_ERROR "an engine run failed: ${rc1} ${rc2}")
endif()
if(NOT default_out STREQUAL native_out)
    string(REPLACE "\n" ";" a "${default_out}")
    string(REPLACE "\n" ";" b "${native_out}")
    set(differ 0)
    set(first "")
    foreach(line IN ZIP_LISTS a b)
        if(NOT line_0 STREQUAL line_1)
            math(EXPR differ "${differ} + 1")
            if(first STREQUAL "")
                set(first "this build '${line_0}', native flags '${line_1}'")
            endif()
        endif()
    endforeach()
    message(FATAL_ERROR "with -O3 -march=native ${differ} problems give other bits; the first: ${first}")
endif()
string(REGEX MATCHALL "\n" lines "${default_out}")
list(LENGTH lines n)
message(STATUS "${n} problems give the same bits with -O3 -march=native")
