# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# The identification text of an installation is a build setting. It is written
# into every data file and printed on every report page, so a value that would
# spoil them is refused here, at configure time:
#   - more than 39 bytes once held in Windows-1252,
#   - a leading '#' (the line would read as a comment),
#   - a comma (the record ends at the first comma),
#   - a control character, or a character Windows-1252 cannot hold.
# The setting is taken as UTF-8 and converted to Windows-1252. The header it
# produces holds the bytes as numbers, so no quote or backslash can break the build.

# Characters of the bytes 0x80..0x9F as code point:byte, the five bytes that
# Windows-1252 leaves undefined omitted. model/CodePage.cpp holds the same table
# for the program; a test checks that the two agree on all 256 bytes.
set(_kst99_cp1252_specials
    "8364:128" "8218:130" "402:131" "8222:132" "8230:133" "8224:134" "8225:135"
    "710:136" "8240:137" "352:138" "8249:139" "338:140" "381:142" "8216:145"
    "8217:146" "8220:147" "8221:148" "8226:149" "8211:150" "8212:151" "732:152"
    "8482:153" "353:154" "8250:155" "339:156" "382:158" "376:159")

function(_kst99_hex_byte hex out)
    math(EXPR _v "0x${hex}")
    set(${out} ${_v} PARENT_SCOPE)
endfunction()

function(kst99_identification_bytes text out)
    string(HEX "${text}" hex)
    string(LENGTH "${hex}" hexlen)
    set(bytes "")
    set(count 0)
    set(pos 0)
    while(pos LESS hexlen)
        string(SUBSTRING "${hex}" ${pos} 2 b0hex)
        _kst99_hex_byte(${b0hex} b0)
        math(EXPR pos "${pos} + 2")
        if(b0 LESS 128)
            set(cp ${b0})
        else()
            if(b0 GREATER_EQUAL 194 AND b0 LESS_EQUAL 223)
                set(extra 1)
                math(EXPR cp "${b0} & 31")
            elseif(b0 GREATER_EQUAL 224 AND b0 LESS_EQUAL 239)
                set(extra 2)
                math(EXPR cp "${b0} & 15")
            elseif(b0 GREATER_EQUAL 240 AND b0 LESS_EQUAL 244)
                set(extra 3)
                math(EXPR cp "${b0} & 7")
            else()
                message(FATAL_ERROR "KST99_USER_IDENTIFICATION is not valid UTF-8 text")
            endif()
            foreach(_i RANGE 1 ${extra})
                if(pos GREATER_EQUAL hexlen)
                    message(FATAL_ERROR "KST99_USER_IDENTIFICATION is not valid UTF-8 text")
                endif()
                string(SUBSTRING "${hex}" ${pos} 2 bxhex)
                _kst99_hex_byte(${bxhex} bx)
                math(EXPR pos "${pos} + 2")
                math(EXPR top "${bx} & 192")
                if(NOT top EQUAL 128)
                    message(FATAL_ERROR "KST99_USER_IDENTIFICATION is not valid UTF-8 text")
                endif()
                math(EXPR cp "(${cp} << 6) | (${bx} & 63)")
            endforeach()
        endif()
        # Code point to Windows-1252 byte.
        set(byte "")
        if(cp LESS 32 OR cp EQUAL 127)
            message(FATAL_ERROR "KST99_USER_IDENTIFICATION holds a control character")
        elseif(cp LESS 127)
            set(byte ${cp})
        elseif(cp GREATER_EQUAL 160 AND cp LESS_EQUAL 255)
            set(byte ${cp})
        else()
            foreach(pair IN LISTS _kst99_cp1252_specials)
                string(REPLACE ":" ";" kv "${pair}")
                list(GET kv 0 k)
                list(GET kv 1 v)
                if(cp EQUAL k)
                    set(byte ${v})
                endif()
            endforeach()
            if(byte STREQUAL "")
                message(FATAL_ERROR "KST99_USER_IDENTIFICATION holds a character (U+${cp} decimal) that Windows-1252 cannot hold")
            endif()
        endif()
        if(count EQUAL 0 AND byte EQUAL 35)
            message(FATAL_ERROR "KST99_USER_IDENTIFICATION must not start with '#'")
        endif()
        if(byte EQUAL 44)
            message(FATAL_ERROR "KST99_USER_IDENTIFICATION must not hold a comma")
        endif()
        list(APPEND bytes ${byte})
        math(EXPR count "${count} + 1")
    endwhile()
    if(count GREATER 39)
        message(FATAL_ERROR "KST99_USER_IDENTIFICATION is ${count} bytes long; at most 39 fit the record")
    endif()
    list(APPEND bytes 0)
    string(REPLACE ";" ", " joined "${bytes}")
    set(${out} "${joined}" PARENT_SCOPE)
endfunction()
