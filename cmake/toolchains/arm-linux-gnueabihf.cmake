# SPDX-License-Identifier: MIT
# Cross build for arm-linux-gnueabihf, run under qemu-arm.
set(LINEHEX_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(LINEHEX_QEMU qemu-arm)
set(LINEHEX_FILE_ARCH "ARM, EABI5")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
