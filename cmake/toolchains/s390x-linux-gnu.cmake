# SPDX-License-Identifier: MIT
# Cross build for s390x-linux-gnu, run under qemu-s390x.
set(LINEHEX_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(LINEHEX_QEMU qemu-s390x)
set(LINEHEX_FILE_ARCH "IBM S/390")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
