# SPDX-License-Identifier: MIT
# The static checks, as tests: clang-tidy, cppcheck and clang-format, each
# required. The lint preset turns them on, with clang and the fuzz target,
# since clang-tidy reads the fuzz target's compile command, which only a
# clang build has.
if(NOT LINEHEX_FUZZ)
  message(FATAL_ERROR "LINEHEX_LINT checks the fuzz target too: configure "
    "with the lint preset, which builds with clang and turns on LINEHEX_FUZZ.")
endif()
find_program(CLANG_TIDY_COMMAND clang-tidy REQUIRED)
find_program(CPPCHECK_COMMAND cppcheck REQUIRED)
find_program(CLANG_FORMAT_COMMAND clang-format REQUIRED)

# clang-tidy and cppcheck check the code that runs in the tool, and the fuzz
# target, which runs it; the tests are written in GoogleTest's style, not the
# tool's. clang-format keeps every C and C++ file in one layout.
set(checked_sources ${LINEHEX_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/linehex_fuzz.cpp)
file(GLOB formatted_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h
  ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h
  ${PROJECT_SOURCE_DIR}/fuzz/*.cpp
  ${PROJECT_SOURCE_DIR}/bench/*.c)

add_test(NAME lint.clang-tidy
  COMMAND ${CLANG_TIDY_COMMAND} --quiet -p ${PROJECT_BINARY_DIR} ${checked_sources})
# From 2.11, which brought --check-level, cppcheck is asked to be
# exhaustive: at the default level, Debian 13's 2.17 stops following
# branches past a limit. 2.10, Debian 12's, has neither.
execute_process(COMMAND ${CPPCHECK_COMMAND} --version
  OUTPUT_VARIABLE cppcheck_version OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "[0-9]+(\\.[0-9]+)+" cppcheck_version "${cppcheck_version}")
set(cppcheck_level)
if(cppcheck_version VERSION_GREATER_EQUAL 2.11)
  set(cppcheck_level --check-level=exhaustive)
endif()
add_test(NAME lint.cppcheck
  COMMAND ${CPPCHECK_COMMAND} --error-exitcode=1 --quiet ${cppcheck_level}
          --enable=warning,style,performance,portability --std=c++17
          --language=c++ -I ${PROJECT_SOURCE_DIR}/src ${checked_sources})
add_test(NAME lint.clang-format
  COMMAND ${CLANG_FORMAT_COMMAND} --dry-run -Werror ${formatted_sources})
