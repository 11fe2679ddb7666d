# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# cmake -DVERIFY=... -DMANUAL=... -DWORK=... -P check_stale_manual.cmake
# Changes one digit of a copy of the manual inside WORK and expects kst99-verify
# --check to refuse the copy and to name the line; the unchanged copy passes.
# The same for a figure's data beside it.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(READ "${MANUAL}" text)

file(WRITE "${WORK}/same.md" "${text}")
get_filename_component(folder "${MANUAL}" DIRECTORY)
file(COPY "${folder}/verification" DESTINATION "${WORK}")
execute_process(COMMAND "${VERIFY}" --check "${WORK}/same.md" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "an unchanged copy was refused (${rc}):\n${err}")
endif()

string(FIND "${text}" "| 1000 | " at)
if(at LESS 0)
    message(FATAL_ERROR "no row of 1000 elements in the manual")
endif()
string(SUBSTRING "${text}" 0 ${at} before)
math(EXPR rest "${at} + 8")
string(SUBSTRING "${text}" ${rest} -1 after)
file(WRITE "${WORK}/stale.md" "${before}| 1001 | ${after}")
execute_process(COMMAND "${VERIFY}" --check "${WORK}/stale.md" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
    message(FATAL_ERROR "a changed copy passed the check")
endif()
if(NOT err MATCHES "differs from the manual computed now" OR NOT err MATCHES "committed: \\| 1001 \\|")
    message(FATAL_ERROR "the refusal does not say where the copy differs:\n${err}")
endif()

execute_process(COMMAND "${VERIFY}" --check "${WORK}/missing.md" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "cannot read")
    message(FATAL_ERROR "a missing manual was not refused (${rc}):\n${err}")
endif()
# A stale figure's data or case file is refused too.
file(APPEND "${WORK}/verification/case1-profile.csv" "1,1\n")
execute_process(COMMAND "${VERIFY}" --check "${WORK}/same.md" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "case1-profile.csv differs")
    message(FATAL_ERROR "a changed figure's data passed the check (${rc}):\n${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
