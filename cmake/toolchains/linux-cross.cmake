# SPDX-License-Identifier: MIT
# Shared part of the cross toolchains: a file for each target sets
# LINEHEX_TRIPLE (Debian's name for the target, as in g++-TRIPLE),
# CMAKE_SYSTEM_PROCESSOR, LINEHEX_QEMU (the qemu-user program that runs its
# binaries) and LINEHEX_FILE_ARCH (a regular expression for what `file`
# says of one, in the wording of each release of file), then includes
# this. Debian's cross compilers and their libraries under /usr/TRIPLE build
# for the target, and qemu-user runs what was built, with /usr/TRIPLE as the
# target's root for its loader and libc.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${LINEHEX_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${LINEHEX_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${LINEHEX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(LINEHEX_QEMU_PATH ${LINEHEX_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${LINEHEX_QEMU_PATH} -L /usr/${LINEHEX_TRIPLE})
