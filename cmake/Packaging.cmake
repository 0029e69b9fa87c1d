# SPDX-License-Identifier: MIT
# The Debian package: cmake --workflow --preset package, or cpack -G DEB in
# the build folder.
set(LINEHEX_MAINTAINER
    "linehex maintainers <maintainers@users.noreply.c-seed-d488e515.example>"
    CACHE STRING "Maintainer named in the Debian package")

# What Debian wants beside the program: the copyright in its machine-readable
# form, and a changelog, both under /usr/share/doc/linehex.
execute_process(COMMAND date -u -d ${LINEHEX_RELEASE_DATE} -R
                OUTPUT_VARIABLE LINEHEX_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
               ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${PROJECT_BINARY_DIR}/packaging/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${PROJECT_NAME})

# Timestamps in the package come from SOURCE_DATE_EPOCH; when the caller
# sets none, cpack takes the last commit's time (or the release date outside
# a git checkout), so two builds of the same commit give the same bytes.
execute_process(COMMAND git log -1 --format=%ct
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE LINEHEX_SOURCE_DATE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE no_git)
if(no_git OR NOT LINEHEX_SOURCE_DATE_EPOCH)
  execute_process(COMMAND date -u -d ${LINEHEX_RELEASE_DATE} +%s
                  OUTPUT_VARIABLE LINEHEX_SOURCE_DATE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_LINEHEX_SOURCE_DATE_EPOCH ${LINEHEX_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageTime.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION [[
linehex reads the first line of myfile.txt in the working directory, at
most 99 characters, echoes it, and prints one summary line pairing the line
with its uppercase hex digits. It then lays the digits into a table of
four-character cells and prints every cell as a decimal character code with
its row and column, one line per cell.]])
set(CPACK_PACKAGE_CONTACT ${LINEHEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LINEHEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Modes do not depend on the umask of whoever builds the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The staged files are stripped, compressed and given their modes as Debian
# does it, by a script of ours.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PrepareStaging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/FixMemberModes.cmake)

include(CPack)
