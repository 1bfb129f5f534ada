# Read by ctest (through an area's generated <area>_tests.cmake): adds one test
# per case of an area's test program, from the program's own listing
# ("SUITE Case.Name" lines, see cmake/TestGroupMain.cpp), and fills
# <SUITE>_TESTS for the suites' label and lock files read after this one.
# The listing is made again only when the program is newer than it.
if(NOT EXISTS "${_tvx_exe}")
  return()
endif()
if(NOT EXISTS "${_tvx_list}" OR "${_tvx_exe}" IS_NEWER_THAN "${_tvx_list}")
  execute_process(COMMAND ${_tvx_emulator} "${_tvx_exe}" --tvx_list_tests
    WORKING_DIRECTORY "${_tvx_workdir}" TIMEOUT 120
    OUTPUT_VARIABLE _tvx_out RESULT_VARIABLE _tvx_rc ERROR_VARIABLE _tvx_err)
  if(NOT _tvx_rc EQUAL 0)
    get_filename_component(_tvx_name "${_tvx_exe}" NAME_WE)
    # A program that cannot list its cases fails as one test; the others run.
    add_test("${_tvx_name}.listing" "${CMAKE_COMMAND}" -E echo "listing ${_tvx_exe} failed: ${_tvx_rc} ${_tvx_err}")
    set_tests_properties("${_tvx_name}.listing" PROPERTIES WILL_FAIL ON)
    return()
  endif()
  file(WRITE "${_tvx_list}" "${_tvx_out}")
endif()
file(STRINGS "${_tvx_list}" _tvx_lines)
foreach(_tvx_line IN LISTS _tvx_lines)
  if(NOT _tvx_line MATCHES "^([^ ]+) ([^ ]+)$")
    continue()
  endif()
  set(_tvx_suite "${CMAKE_MATCH_1}")
  set(_tvx_case "${CMAKE_MATCH_2}")
  add_test("${_tvx_case}" ${_tvx_emulator} "${_tvx_exe}" "--gtest_filter=${_tvx_case}")
  set_tests_properties("${_tvx_case}" PROPERTIES WORKING_DIRECTORY "${_tvx_workdir}" TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  list(APPEND ${_tvx_suite}_TESTS "${_tvx_case}")
endforeach()
