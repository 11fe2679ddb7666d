# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# The analysis must give the same bytes, to the last digit of every
# displacement, as when the outputs in EXPECTED were recorded: the response
# (--csv) of every example, every test data file and a few thousand random
# problems, and the whole profiles (--profiles) of the examples and test files.
#
# cmake -DBATCH=kst99-batch -DGENERATOR=make_random_problems -DSOURCE=<tree>
#       -DWORK=<scratch folder> -DEXPECTED=<table> [-DCOUNT=3000] [-DRECORD=ON]
#       -P check_analysis_outputs.cmake
#
# Each line of the table: NAME INPUT CSV PROFILES, the last three the first 16
# hex digits of the SHA-256 of the input file and of its outputs ("-" where an
# output is not compared, "none" where the batch wrote none). With RECORD=ON
# the table is written instead of checked.
foreach(var BATCH GENERATOR SOURCE WORK EXPECTED)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()
if(NOT DEFINED COUNT)
    set(COUNT 3000)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/random")
execute_process(COMMAND "${GENERATOR}" "${WORK}/random" ${COUNT} 14 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the generator failed: ${rc}")
endif()

function(short_hash file out)
    if(EXISTS "${file}")
        file(SHA256 "${file}" h)
        string(SUBSTRING "${h}" 0 16 h)
    else()
        set(h none)
    endif()
    set(${out} "${h}" PARENT_SCOPE)
endfunction()

set(table "")
# group: a name for the lines, the folder of the inputs, whether profiles are compared.
foreach(group examples:examples:ON golden:tests/golden:ON corpus:fuzz/corpus:ON random:random:OFF)
    string(REPLACE ":" ";" parts "${group}")
    list(GET parts 0 name)
    list(GET parts 1 folder)
    list(GET parts 2 profiles)
    if(name STREQUAL "random")
        set(inputs_dir "${WORK}/random")
    else()
        set(inputs_dir "${SOURCE}/${folder}")
    endif()
    file(GLOB inputs LIST_DIRECTORIES false "${inputs_dir}/*.kst")
    list(SORT inputs)
    set(out "${WORK}/out-${name}")
    file(MAKE_DIRECTORY "${out}")
    set(args --csv "${out}")
    if(profiles)
        list(APPEND args --profiles "${out}")
    endif()
    # Abandoned runs (1) and unreadable files (3) set the exit status; the outputs tell.
    execute_process(COMMAND "${BATCH}" ${args} -- ${inputs}
                    OUTPUT_FILE "${WORK}/stdout-${name}.txt" ERROR_FILE "${WORK}/stderr-${name}.txt"
                    RESULT_VARIABLE rc)
    if(NOT (rc EQUAL 0 OR rc EQUAL 1 OR rc EQUAL 3))
        message(FATAL_ERROR "kst99-batch on ${name} ended with ${rc}")
    endif()
    foreach(input IN LISTS inputs)
        get_filename_component(stem "${input}" NAME_WE)
        short_hash("${input}" hin)
        short_hash("${out}/${stem}.csv" hcsv)
        if(profiles)
            short_hash("${out}/${stem}.profiles.csv" hprof)
        else()
            set(hprof "-")
        endif()
        string(APPEND table "${name}/${stem} ${hin} ${hcsv} ${hprof}\n")
    endforeach()
endforeach()

if(RECORD)
    file(WRITE "${EXPECTED}" "${table}")
    message(STATUS "recorded ${EXPECTED}")
    return()
endif()

file(STRINGS "${EXPECTED}" expected_lines)
string(REGEX REPLACE "\n$" "" table "${table}")
string(REPLACE "\n" ";" actual_lines "${table}")
set(differ "")
set(index 0)
list(LENGTH expected_lines expected_count)
list(LENGTH actual_lines actual_count)
if(NOT expected_count EQUAL actual_count)
    message(SEND_ERROR "${actual_count} problems analysed, ${expected_count} recorded")
endif()
foreach(line IN LISTS actual_lines)
    if(index LESS expected_count)
        list(GET expected_lines ${index} want)
        if(NOT line STREQUAL want)
            string(REGEX MATCH "^[^ ]+ [^ ]+" key_got "${line}")
            string(REGEX MATCH "^[^ ]+ [^ ]+" key_want "${want}")
            if(NOT key_got STREQUAL key_want)
                string(APPEND differ "  input differs (generator or test file changed): got '${line}', recorded '${want}'\n")
            else()
                string(APPEND differ "  outputs differ: got '${line}', recorded '${want}'\n")
            endif()
        endif()
    endif()
    math(EXPR index "${index} + 1")
endforeach()
if(differ)
    message(FATAL_ERROR "analysis outputs differ from the recorded ones (NAME INPUT CSV PROFILES):\n${differ}"
                        "The outputs are kept in ${WORK}.")
endif()
message(STATUS "${actual_count} problems give the recorded outputs")
