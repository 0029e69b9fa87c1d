# SPDX-License-Identifier: MIT
# Cross build for aarch64-linux-gnu, run under qemu-aarch64.
set(LINEHEX_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LINEHEX_QEMU qemu-aarch64)
set(LINEHEX_FILE_ARCH "ARM aarch64")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
