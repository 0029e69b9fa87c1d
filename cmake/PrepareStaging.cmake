# SPDX-License-Identifier: MIT
# Run by cpack on its staging folder before the package is made, doing what
# Debian's packaging tools do: strip the programs of symbols and of the
# .comment and .note sections, gzip man pages and the changelog with -9n (no
# name, no time), and give every file and folder a fixed mode.
cmake_policy(VERSION 3.25)
set(staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")

file(GLOB programs "${staging}/usr/bin/*")
if(NOT programs)
  message(FATAL_ERROR "no program found under ${staging}/usr/bin")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note
                          --strip-unneeded "${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB_RECURSE pages "${staging}/usr/share/man/man[1-9]/*.[1-9]")
if(NOT pages)
  message(FATAL_ERROR "no man page found under ${staging}")
endif()
foreach(file IN LISTS pages ITEMS "${staging}/usr/share/doc/linehex/changelog")
  execute_process(COMMAND gzip -9n "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB_RECURSE folders LIST_DIRECTORIES true "${staging}/*")
foreach(path IN LISTS folders)
  if(IS_DIRECTORY "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE
         OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  elseif(path IN_LIST programs)
    file(CHMOD "${path}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${path}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
         WORLD_READ)
  endif()
endforeach()
