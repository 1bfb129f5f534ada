# Runs the build check's small project twice (cmake -P): a deliverable that
# links the encoders must fail the configuration, the stand-in alone not.
foreach(bad 0 1)
  set(dir ${WORK}/case${bad})
  file(REMOVE_RECURSE ${dir})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${ROOT}/tests/buildcheck -B ${dir} -DTVX_ROOT=${ROOT} -DBAD=${bad}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(bad AND rc EQUAL 0)
    message(FATAL_ERROR "a deliverable linking the encoders configured without error")
  endif()
  if(bad AND NOT err MATCHES "deliverable.*links an encoding library")
    message(FATAL_ERROR "the failure does not name the deliverable: ${err}")
  endif()
  if(NOT bad AND NOT rc EQUAL 0)
    message(FATAL_ERROR "the stand-in alone failed the check: ${err}")
  endif()
endforeach()
