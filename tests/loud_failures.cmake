# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a test could come up green without what it needs: a GTEST_SKIP, or a preprocessor
# guard on what the build hands the tests (the program, the course, the tools, the folders),
# which compiles the test away when that is missing. A test that lacks something fails.
#   cmake -DTESTS=tests -P tests/loud_failures.cmake
file(GLOB_RECURSE sources "${TESTS}/*.cpp" "${TESTS}/*.h" "${TESTS}/*.cjs")
set(guard "^[ \t]*#[ \t]*(if|elif)(n?def[ \t]+|.*defined[ \t]*\\(?[ \t]*)PARLASO_")
set(found 0)
foreach(source ${sources})
  file(STRINGS "${source}" lines REGEX "GTEST_SKIP|${guard}")
  foreach(line ${lines})
    # A build variant of the program itself (the sanitizers' exact heap) is no missing need.
    if(NOT line MATCHES "PARLASO_EXACT_HEAP_BLOCKS")
      file(RELATIVE_PATH name "${TESTS}" "${source}")
      message("${name}: ${line}")
      math(EXPR found "${found} + 1")
    endif()
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "${found} place(s) where a test would skip instead of failing")
endif()
