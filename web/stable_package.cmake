# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DJS=NAME.js -DDATA=FOLDER/NAME.data -P stable_package.cmake: a packed part of the course
# as its script names it, made the same for the same bytes: the packer names the package by the
# path it was packed at, which is only an id there, and gives it a random id, which names its
# copy in the browser's cache; the first becomes the file's own name, the second the hash of the
# packed bytes, so that the page's files do not depend on where or when they were built.
file(READ ${JS} script)
get_filename_component(name ${DATA} NAME)
string(REPLACE "\"${DATA}\"" "\"${name}\"" script "${script}")
string(REPLACE "datafile_${DATA}" "datafile_${name}" script "${script}")
file(SHA256 ${DATA} hash)
string(REGEX REPLACE "\"package_uuid\": *\"[^\"]*\"" "\"package_uuid\":\"sha256-${hash}\"" script
  "${script}")
file(WRITE ${JS} "${script}")
