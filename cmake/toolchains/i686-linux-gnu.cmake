# SPDX-License-Identifier: MIT
# Cross build for i686-linux-gnu, run under qemu-i386.
set(LINEHEX_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LINEHEX_QEMU qemu-i386)
set(LINEHEX_FILE_ARCH "Intel (80386|i386)")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
