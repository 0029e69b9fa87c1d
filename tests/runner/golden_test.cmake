# SPDX-License-Identifier: MIT
# The golden runner, which the test suite and the stand-alone runner in this
# folder both add with the function below.
find_package(GTest)
if(NOT GTest_FOUND)
  message(FATAL_ERROR "The tests need GoogleTest, which was not found. "
    "Install it (Debian: libgtest-dev); linehex itself builds without them "
    "when configured with -DBUILD_TESTING=OFF.")
endif()

# golden_test: runs linehex_path on every case folder under cases_dir.
function(linehex_add_golden_test linehex_path cases_dir)
  cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH tests_dir)
  add_executable(golden_test ${tests_dir}/golden_test.cpp)
  # openpty: libutil on older glibc; glibc 2.34 and later and musl keep it
  # in the C library and ship libutil empty, so linking it always works.
  target_link_libraries(golden_test PRIVATE GTest::gtest util)
  target_compile_definitions(golden_test PRIVATE LINEHEX_PATH="${linehex_path}"
    CASES_DIR="${cases_dir}" TESTS_README="${tests_dir}/README.md")
  # ctest asks the runner for its tests, and asks again only once the runner
  # is newer than ctest's list of them. So the runner is linked again
  # whenever list_cases.cmake rewrites cases_listing: as a case folder is
  # added, removed or renamed, or a stdout-to added, removed or edited.
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/cases_listing)
  add_custom_target(golden_cases
    COMMAND ${CMAKE_COMMAND} -DCASES_DIR=${cases_dir} -DLISTING=${listing}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/list_cases.cmake
    BYPRODUCTS ${listing} VERBATIM)
  add_dependencies(golden_test golden_cases)
  set_property(TARGET golden_test APPEND PROPERTY LINK_DEPENDS ${listing})
endfunction()
