# SPDX-License-Identifier: MIT
# The golden runner, built the same way by the test suite and by the
# stand-alone runner in this folder.
include(CheckCXXSymbolExists)

find_package(GTest)
if(NOT GTest_FOUND)
  message(FATAL_ERROR "The tests need GoogleTest, which was not found. "
    "Install it (Debian: libgtest-dev), or configure linehex with "
    "-DBUILD_TESTING=OFF to build it without its tests.")
endif()

# openpty is in the C library on glibc 2.34 and later and on musl; older
# glibc and some other systems keep it in libutil.
check_cxx_symbol_exists(openpty pty.h LINEHEX_OPENPTY_IN_LIBC)
if(NOT LINEHEX_OPENPTY_IN_LIBC)
  set(CMAKE_REQUIRED_LIBRARIES util)
  check_cxx_symbol_exists(openpty pty.h LINEHEX_OPENPTY_IN_LIBUTIL)
  unset(CMAKE_REQUIRED_LIBRARIES)
  if(NOT LINEHEX_OPENPTY_IN_LIBUTIL)
    message(FATAL_ERROR "The golden runner needs openpty, found neither in "
      "the C library nor in libutil.")
  endif()
endif()

# golden_test: runs linehex_path on every case folder under cases_dir.
function(linehex_add_golden_test linehex_path cases_dir)
  add_executable(golden_test ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../golden_test.cpp)
  target_link_libraries(golden_test PRIVATE GTest::gtest_main)
  if(NOT LINEHEX_OPENPTY_IN_LIBC)
    target_link_libraries(golden_test PRIVATE util)
  endif()
  target_compile_definitions(golden_test PRIVATE
    LINEHEX_PATH="${linehex_path}" CASES_DIR="${cases_dir}")
endfunction()
