# SPDX-License-Identifier: MIT
# cmake -DCASES_DIR=FOLDER -DLISTING=FILE -P list_cases.cmake
# Writes to LISTING each case folder's path and when its stdout-to was last
# modified (nothing where it has none): what the golden runner's test names
# come from, with the time standing in for stdout-to's lines. It rewrites
# LISTING only when that changes. It reads names and times alone, so no
# case folder, however broken, can stop the build.
file(GLOB folders LIST_DIRECTORIES true ${CASES_DIR}/*)
set(listing "")
foreach(folder IN LISTS folders)
  file(TIMESTAMP "${folder}/stdout-to" changed "%s.%f" UTC)
  string(APPEND listing "${folder} ${changed}\n")
endforeach()
set(before "")
if(EXISTS ${LISTING})
  file(READ ${LISTING} before)
endif()
if(NOT "${listing}" STREQUAL "${before}")
  file(WRITE ${LISTING} "${listing}")
endif()
