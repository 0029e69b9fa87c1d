# The Debian package: cpack -G DEB in the build folder.
set(LINEHEX_MAINTAINER "linehex developers <linehex@localhost>"
    CACHE STRING "Maintainer named in the Debian package")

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
set(CPACK_STRIP_FILES ON)
# Debian ships man pages gzipped; the plain install keeps linehex.1 as it is.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/GzipManPages.cmake)

include(CPack)
