# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# cmake -DVALUE=... -P check_identification.cmake: prints the Windows-1252
# bytes of an identification text, or fails as the configure step would.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/UserIdentification.cmake)
kst99_identification_bytes("${VALUE}" bytes)
message(STATUS "bytes: ${bytes}")
