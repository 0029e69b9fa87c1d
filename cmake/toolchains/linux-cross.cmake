# SPDX-License-Identifier: MIT
# The cross builds. Each cross preset sets LINEHEX_TARGET to Debian's name
# for its target, as in g++-TRIPLE; the table gives the processor, the
# qemu-user program that runs the target's binaries and a regular
# expression for what `file` says of one, in the wording of each release of
# file. Debian's cross compilers and their libraries under /usr/TRIPLE
# build for the target, and qemu-user runs what was built, with
# /usr/TRIPLE as the target's root for its loader and libc.
set(linehex_targets
  # triple              processor  qemu-user     what file says
  aarch64-linux-gnu     aarch64    qemu-aarch64  "ARM aarch64"
  arm-linux-gnueabihf   armv7      qemu-arm      "ARM, EABI5"
  i686-linux-gnu        i686       qemu-i386     "Intel (80386|i386)"
  s390x-linux-gnu       s390x      qemu-s390x    "IBM S/390")
list(FIND linehex_targets "${LINEHEX_TARGET}" at)
math(EXPR column "${at} % 4")
if(at LESS 0 OR NOT column EQUAL 0)
  message(FATAL_ERROR "LINEHEX_TARGET is \"${LINEHEX_TARGET}\", not a triple "
    "of the cross builds' table in ${CMAKE_CURRENT_LIST_FILE}")
endif()
list(SUBLIST linehex_targets ${at} 4 target)
list(GET target 1 CMAKE_SYSTEM_PROCESSOR)
list(GET target 2 qemu)
list(GET target 3 LINEHEX_FILE_ARCH)
# CMake reads this file again for each try-compile, which must build for
# the same target.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LINEHEX_TARGET)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${LINEHEX_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${LINEHEX_TARGET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${LINEHEX_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(LINEHEX_QEMU_PATH ${qemu} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${LINEHEX_QEMU_PATH} -L /usr/${LINEHEX_TARGET})
