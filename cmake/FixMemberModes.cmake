# SPDX-License-Identifier: MIT
# Run by cpack on each package it made. A .deb is an ar archive, and cpack
# gives its three members the modes its temporary files got from the umask;
# here every member gets 0644, as dpkg-deb writes them, so the package's
# bytes do not depend on the umask of whoever built it.
cmake_policy(VERSION 3.25)
set(arMagicBytes 8)     # "!<arch>\n"
set(headerBytes 60)     # name 16, time 12, owner 6, group 6, mode 8, size 10, end 2
set(modeAt 40)
set(sizeAt 48)
set(sizeBytes 10)
set(mode "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode")
file(WRITE "${mode}" "100644  ")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${package}" packageBytes)
  set(offset ${arMagicBytes})
  while(offset LESS packageBytes)
    file(READ "${package}" header OFFSET ${offset} LIMIT ${headerBytes})
    string(SUBSTRING "${header}" ${sizeAt} ${sizeBytes} memberBytes)
    string(STRIP "${memberBytes}" memberBytes)
    if(NOT memberBytes MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR modeOffset "${offset} + ${modeAt}")
    execute_process(COMMAND dd "of=${package}" bs=1 seek=${modeOffset}
                            conv=notrunc status=none
                    INPUT_FILE "${mode}" COMMAND_ERROR_IS_FATAL ANY)
    # Members start on even offsets.
    math(EXPR offset "${offset} + ${headerBytes} + ${memberBytes} + ${memberBytes} % 2")
  endwhile()
endforeach()
