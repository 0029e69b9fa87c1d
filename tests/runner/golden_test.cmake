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
  # ctest lists the runs from the runner, again only once it is newer than
  # the list: so it is linked again when a case folder is added or removed,
  # a file is added to one or removed from it, or a stdout-to changes.
  file(GLOB case_folders CONFIGURE_DEPENDS LIST_DIRECTORIES true ${cases_dir}/*)
  file(GLOB outputs_lists CONFIGURE_DEPENDS ${cases_dir}/*/stdout-to)
  # Links are left out, as one broken after configure would stop the build
  # (the runner refuses it instead); a change made through one lists no new
  # run until cmake runs again.
  set(link_depends ${cases_dir})
  foreach(path IN LISTS case_folders outputs_lists)
    if(EXISTS ${path} AND NOT IS_SYMLINK ${path})
      list(APPEND link_depends ${path})
    endif()
  endforeach()
  set_property(TARGET golden_test APPEND PROPERTY LINK_DEPENDS ${link_depends})
endfunction()
