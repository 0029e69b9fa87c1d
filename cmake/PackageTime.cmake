# SPDX-License-Identifier: MIT
# Read by cpack before it builds a package: the package's timestamps come
# from SOURCE_DATE_EPOCH, set here from the source when the caller has not.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_LINEHEX_SOURCE_DATE_EPOCH})
endif()
