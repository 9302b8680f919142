# Runs scripts/example with the built tool and a fresh temporary folder, which
# must be empty again afterwards.
set(tmp "${WORK_DIR}/example-tmp")
file(REMOVE_RECURSE "${tmp}")
file(MAKE_DIRECTORY "${tmp}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${tmp} VANTREL_TOOL=${TOOL} bash ${SOURCE_DIR}/scripts/example
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scripts/example failed (${status}):\n${out}\n${err}")
endif()
if(NOT out MATCHES "gem.png")
  message(FATAL_ERROR "scripts/example did not decode the examples:\n${out}")
endif()
file(GLOB left "${tmp}/*")
if(left)
  message(FATAL_ERROR "scripts/example left ${left} behind")
endif()
