# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DOUT=DIR -DGZIP=PROGRAM [-DBROTLI=PROGRAM] -P precompress.cmake: beside each file of the
# page its compressed copies, NAME.gz (gzip -n -9: no name, no time in it) and NAME.br when
# brotli is there, for servers that send a copy the browser accepts (parlaso-server does). The
# same bytes give the same copies; a copy is made again only when its file is newer, and one
# whose file has gone is removed.
cmake_minimum_required(VERSION 3.21)
file(GLOB names ${OUT}/*.html ${OUT}/*.js ${OUT}/*.wasm ${OUT}/*.data ${OUT}/*.webmanifest
  ${OUT}/*.svg ${OUT}/late/*)
list(FILTER names EXCLUDE REGEX "\\.(gz|br)$")
set(kinds gz)
if(BROTLI)
  list(APPEND kinds br)
endif()
foreach(name IN LISTS names)
  foreach(kind IN LISTS kinds)
    if(EXISTS ${name}.${kind} AND NOT ${name} IS_NEWER_THAN ${name}.${kind})
      continue()
    endif()
    if(kind STREQUAL "gz")
      set(command ${GZIP} -n -9 -c ${name})
    else()
      set(command ${BROTLI} -q 11 -c ${name})
    endif()
    execute_process(COMMAND ${command} OUTPUT_FILE ${name}.${kind}.part RESULT_VARIABLE failed)
    if(failed)
      file(REMOVE ${name}.${kind}.part)
      message(FATAL_ERROR "cannot compress ${name}")
    endif()
    file(RENAME ${name}.${kind}.part ${name}.${kind})
  endforeach()
endforeach()
file(GLOB copies ${OUT}/*.gz ${OUT}/*.br ${OUT}/late/*.gz ${OUT}/late/*.br)
foreach(copy IN LISTS copies)
  string(REGEX REPLACE "\\.(gz|br)$" "" source "${copy}")
  if(NOT EXISTS ${source} OR (copy MATCHES "\\.br$" AND NOT BROTLI))
    file(REMOVE ${copy})
  endif()
endforeach()
