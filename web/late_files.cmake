# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DCOURSE=DIR -DOUT=DIR -DNAMES=A|B|... -DSCRIPT=FILE -P late_files.cmake: the course's
# files that the page fetches once it has started, each copied to OUT/late/NAME.HASH (the first
# 16 hex digits of its SHA-256, so that a name always stands for the same bytes), and the
# script that tells the page their names, sizes and hashes (Module.parlasoLateFiles). Copies
# that no longer belong to the course are removed from OUT/late.
cmake_minimum_required(VERSION 3.21)
string(REPLACE "|" ";" names "${NAMES}")
file(MAKE_DIRECTORY ${OUT}/late)
set(entries "")
set(kept "")
foreach(name IN LISTS names)
  file(SHA256 ${COURSE}/${name} hash)
  string(SUBSTRING ${hash} 0 16 short)
  file(SIZE ${COURSE}/${name} size)
  set(copy late/${name}.${short})
  file(COPY_FILE ${COURSE}/${name} ${OUT}/${copy} ONLY_IF_DIFFERENT)
  list(APPEND kept ${copy})
  list(APPEND entries
    "{ \"name\": \"${name}\", \"url\": \"${copy}\", \"size\": ${size}, \"sha256\": \"${hash}\" }")
endforeach()
file(GLOB present RELATIVE ${OUT} ${OUT}/late/*)
foreach(copy IN LISTS present)
  string(REGEX REPLACE "\\.(gz|br)$" "" source "${copy}")
  if(NOT source IN_LIST kept)
    file(REMOVE ${OUT}/${copy})
  endif()
endforeach()
string(JOIN ",\n  " entries ${entries})
file(WRITE ${SCRIPT} "// The course's files fetched once the page has started (web/late_files.cmake).\n"
  "Module.parlasoLateFiles = [\n  ${entries}\n];\n")
