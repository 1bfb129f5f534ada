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
  set_target_properties(gtest gtest_main gmock gmock_main PROPERTIES TVX_TEST_CODE ON)
endmacro()

# tvx_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [LABELS gui] [RESOURCE_LOCK lock]
#              [NO_MAIN])
#
# Linking a static test program costs more than compiling most suites, so the
# suites of one library area (the top folder, or filters/<name>) link into one
# program, <area>_tests. NAME stays a target (an object library) that a folder
# may give include folders, definitions and dependencies, and ctest still lists
# every case with NAME's labels and locks: the area's program lists one suite
# at a time, by its source files (see cmake/TestGroupMain.cpp).
#
# A suite keeps a program of its own when it has its own main (NO_MAIN) or a
# global test environment: one registers servers or installs cards for every
# case of its program, which must not happen to cases that hold no lock.
function(tvx_add_test name)
  cmake_parse_arguments(T "NO_MAIN" "" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  if(NOT TELVIX_TESTS)
    return()
  endif()
  set(alone ${T_NO_MAIN})
  foreach(src IN LISTS T_SOURCES)
    get_filename_component(path ${src} ABSOLUTE)
    if(path MATCHES "\\.(cpp|cc|cxx)$" AND EXISTS ${path})
      file(STRINGS ${path} env REGEX "AddGlobalTestEnvironment|^int main\\(")
      if(env)
        set(alone ON)
      endif()
    endif()
  endforeach()
  if(alone)
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES TVX_TEST_CODE ON)
    target_link_libraries(${name} PRIVATE ${T_LIBS} gmock)
    if(NOT T_NO_MAIN)
      target_link_libraries(${name} PRIVATE gtest_main)
    endif()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
      PROPERTIES TIMEOUT 300)
    _tvx_test_properties(${name} "${T_LABELS}" "${T_RESOURCE_LOCK}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    return()
  endif()

  file(RELATIVE_PATH area ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX MATCH "^filters/[^/]+|^[^/]+" area "${area}")
  string(REPLACE "/" "_" area "${area}")
  # A source that two suites of one area share is compiled once, into the
  # first of them.
  get_property(taken GLOBAL PROPERTY TVX_TEST_SOURCES_${area})
  set(sources "")
  set(files "")
  foreach(src IN LISTS T_SOURCES)
    get_filename_component(path ${src} ABSOLUTE)
    if(NOT path IN_LIST taken)
      list(APPEND sources ${path})
      set_property(GLOBAL APPEND PROPERTY TVX_TEST_SOURCES_${area} ${path})
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
    list(APPEND files ${rel})
  endforeach()
  add_library(${name} OBJECT ${sources})
  set_target_properties(${name} PROPERTIES TVX_TEST_CODE ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock)
  _tvx_test_properties(${name} "${T_LABELS}" "${T_RESOURCE_LOCK}")

  get_property(areas GLOBAL PROPERTY TVX_TEST_AREAS)
  if(NOT areas)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _tvx_link_test_areas)
  endif()
  if(NOT area IN_LIST areas)
    set_property(GLOBAL APPEND PROPERTY TVX_TEST_AREAS ${area})
  endif()
  set_property(GLOBAL APPEND PROPERTY TVX_TEST_SUITES_${area} ${name})
  set_property(GLOBAL PROPERTY TVX_TEST_FILES_${name} ${files})
endfunction()

# Lanes. The Windows tests run under Wine in a prefix of the build folder;
# what a test's lock guards (registry keys, registered servers, the card set,
# named shared memory, the screen, the prefix's Temp and Documents) lives in
# one prefix, its wineserver and its display. So a test that takes any lock
# takes a whole lane instead: a prefix of its own with its own wineserver and
# Xvfb display (scripts/wine-run.sh picks it from ctest's resource group), and
# as many such tests run at once as there are lanes. A lock named in
# TVX_MACHINE_LOCKS guards something of the whole machine or build folder and
# stays a ctest lock across lanes.
set(TVX_MACHINE_LOCKS "" CACHE INTERNAL "locks that hold across every lane")
# TELVIX_LANES=0 runs without lanes: every lock then holds across the prefix.
set(TVX_LANES "" CACHE INTERNAL "Wine test lanes")
if(CMAKE_CROSSCOMPILING_EMULATOR AND NOT "$ENV{TELVIX_LANES}" STREQUAL "0")
  set(lanes "$ENV{TELVIX_LANES}")
  if(NOT lanes)
    # A lane runs one Wine test program at a time beside its own wineserver,
    # explorer and Xvfb; the live tests in them decode and draw pictures in
    # real time and must not starve each other: one lane for two cores (at
    # least two), and at most one for 1.5 GB of memory.
    cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
    cmake_host_system_information(RESULT mem QUERY TOTAL_PHYSICAL_MEMORY)
    math(EXPR lanes "${cores} / 2")
    math(EXPR by_mem "${mem} / 1536")
    if(by_mem LESS lanes)
      set(lanes ${by_mem})
    endif()
    if(lanes GREATER 8)
      set(lanes 8)
    endif()
    if(lanes LESS 2)
      set(lanes 2)
    endif()
  endif()
  if(NOT lanes MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "TELVIX_LANES must be a whole number of lanes, not '${lanes}'")
  endif()
  set(TVX_LANES ${lanes} CACHE INTERNAL "Wine test lanes")
  set(spec "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"lane\": [")
  math(EXPR last "${lanes} - 1")
  foreach(i RANGE 0 ${last})
    if(i GREATER 0)
      string(APPEND spec ", ")
    endif()
    string(APPEND spec "{\"id\": \"${i}\", \"slots\": 1}")
  endforeach()
  string(APPEND spec "]}]}\n")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/lanes.json CONTENT "${spec}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/lanes.txt CONTENT "${lanes}\n")
  # Read by ctest from the build folder's test file, so a plain
  # `ctest --test-dir build/win64` hands out the lanes too.
  set(CTEST_RESOURCE_SPEC_FILE ${CMAKE_BINARY_DIR}/lanes.json)
elseif(CMAKE_CROSSCOMPILING_EMULATOR)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/lanes.txt CONTENT "0\n")
endif()

# Writes NAME_properties.cmake: the labels and locks of NAME's cases. Labels
# and locks may be lists, which the discovery's PROPERTIES would split apart:
# ctest sets them from this file, read after the discovered tests.
function(_tvx_test_properties name labels locks)
  set(body "foreach(test IN LISTS ${name}_TESTS)\n")
  if(labels)
    string(APPEND body "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\")\n")
  endif()
  set(held "")
  if(locks AND TVX_LANES)
    foreach(lock IN LISTS locks)
      if(lock IN_LIST TVX_MACHINE_LOCKS)
        list(APPEND held ${lock})
      endif()
    endforeach()
    string(APPEND body "  set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_GROUPS \"lane:1\")\n")
  else()
    set(held "${locks}")
  endif()
  if(held)
    string(APPEND body "  set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK \"${held}\")\n")
  endif()
  string(APPEND body "endforeach()\n")
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake CONTENT "${body}")
  set_property(GLOBAL PROPERTY TVX_TEST_PROPERTIES_${name} ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
endfunction()

# Run once, at the end of the top folder: one program per area, and per suite
# a discovery of its cases and their properties (in the top folder, where the
# tests are).
function(_tvx_link_test_areas)
  get_property(areas GLOBAL PROPERTY TVX_TEST_AREAS)
  foreach(area IN LISTS areas)
    get_property(suites GLOBAL PROPERTY TVX_TEST_SUITES_${area})
    set(table "// Generated by cmake/TelvixTests.cmake: the source files of each suite.\n")
    string(APPEND table "extern const char* const tvx_test_suites[] = {\n")
    foreach(suite IN LISTS suites)
      get_property(files GLOBAL PROPERTY TVX_TEST_FILES_${suite})
      string(APPEND table "    \"${suite}\",\n")
      foreach(f IN LISTS files)
        string(APPEND table "    \"${f}\",\n")
      endforeach()
      string(APPEND table "    nullptr,\n")
    endforeach()
    string(APPEND table "    nullptr};\n")
    set(table_file ${CMAKE_BINARY_DIR}/test_areas/${area}_suites.cpp)
    file(GENERATE OUTPUT ${table_file} CONTENT "${table}")
    set(program tvx_test_area_${area})
    add_executable(${program} ${table_file} ${PROJECT_SOURCE_DIR}/cmake/TestGroupMain.cpp)
    set_target_properties(${program} PROPERTIES OUTPUT_NAME ${area}_tests TVX_TEST_CODE ON)
    target_link_libraries(${program} PRIVATE ${suites} gmock)
    # One start of the program lists the cases of all its suites (at ctest
    # time, or beforehand for every program at once: scripts/list-tests.sh).
    set(list_file ${CMAKE_BINARY_DIR}/test_areas/${area}.list)
    set(body "set(_tvx_exe \"$<TARGET_FILE:${program}>\")\n")
    string(APPEND body "set(_tvx_list \"${list_file}\")\n")
    string(APPEND body "set(_tvx_emulator \"${CMAKE_CROSSCOMPILING_EMULATOR}\")\n")
    string(APPEND body "set(_tvx_workdir \"${CMAKE_BINARY_DIR}/bin\")\n")
    string(APPEND body "include(\"${PROJECT_SOURCE_DIR}/cmake/TestAreaList.cmake\")\n")
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test_areas/${area}_tests.cmake CONTENT "${body}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/test_areas/${area}_tests.cmake)
    set_property(GLOBAL APPEND PROPERTY TVX_TEST_LISTINGS "$<TARGET_FILE:${program}> ${list_file}")
    foreach(suite IN LISTS suites)
      get_property(props GLOBAL PROPERTY TVX_TEST_PROPERTIES_${suite})
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
    endforeach()
  endforeach()
  get_property(listings GLOBAL PROPERTY TVX_TEST_LISTINGS)
  list(JOIN listings "\n" listings)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test_areas/listings.txt CONTENT "${listings}\n")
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
