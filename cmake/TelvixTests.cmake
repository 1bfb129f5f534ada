# GoogleTest from Debian's source package, built for the target, and a helper
# that adds one test program whose cases ctest runs one by one.
include(GoogleTest)

macro(tvx_setup_gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  if(EXISTS /usr/src/googletest/CMakeLists.txt)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    message(FATAL_ERROR "GoogleTest sources not found: run scripts/setup.sh")
  endif()
endmacro()

# tvx_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [LABELS gui] [RESOURCE_LOCK lock]
#              [NO_MAIN])
function(tvx_add_test name)
  cmake_parse_arguments(T "NO_MAIN" "" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  if(NOT TELVIX_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock)
  if(NOT T_NO_MAIN)
    target_link_libraries(${name} PRIVATE gtest_main)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES TIMEOUT 300)
  # Labels and locks may be lists, which the discovery's PROPERTIES would
  # split apart: ctest sets them from a file read after the discovered tests.
  if(T_LABELS OR T_RESOURCE_LOCK)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    set(body "foreach(test IN LISTS ${name}_TESTS)\n")
    if(T_LABELS)
      string(APPEND body "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${T_LABELS}\")\n")
    endif()
    if(T_RESOURCE_LOCK)
      string(APPEND body "  set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK \"${T_RESOURCE_LOCK}\")\n")
    endif()
    string(APPEND body "endforeach()\n")
    file(WRITE ${file} "${body}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
  endif()
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt, the
# ones named in FIRST before the rest (in that order), the rest sorted.
function(tvx_add_subfolders)
  cmake_parse_arguments(S "" "" "FIRST" ${ARGN})
  foreach(dir IN LISTS S_FIRST)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(dir ${child} DIRECTORY)
    if(NOT dir IN_LIST S_FIRST)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
