# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DJS=parlas.js -DDATA=FOLDER/parlas.data -P package_name.cmake: the packed course is
# named in the program's script by the path it was packed at, which is only an id there; it
# becomes the file's own name, so that the page's bytes do not depend on where it was built.
file(READ ${JS} script)
get_filename_component(name ${DATA} NAME)
string(REPLACE "\"${DATA}\"" "\"${name}\"" script "${script}")
string(REPLACE "datafile_${DATA}" "datafile_${name}" script "${script}")
file(WRITE ${JS} "${script}")
