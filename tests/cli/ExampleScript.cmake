# Runs scripts/example twice with the built tool and a fresh temporary
# folder, which must be empty again afterwards: the decoded PNGs stay in the
# folder it names for a newcomer to open, and a second run replaces them.
set(tmp "${WORK_DIR}/example-tmp")
set(pngs "${WORK_DIR}/example-png")
file(REMOVE_RECURSE "${tmp}" "${pngs}")
file(MAKE_DIRECTORY "${tmp}")
foreach(run first second)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${tmp} VANTREL_TOOL=${TOOL} VANTREL_EXAMPLE_OUT=${pngs}
            bash ${SOURCE_DIR}/scripts/example
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/example failed on its ${run} run (${status}):\n${out}\n${err}")
  endif()
endforeach()
if(NOT out MATCHES "gem.png" OR NOT out MATCHES "stay in ${pngs}")
  message(FATAL_ERROR "scripts/example did not say where the examples went:\n${out}")
endif()
if(NOT EXISTS "${pngs}/gem.png" OR NOT EXISTS "${pngs}/coin.png")
  message(FATAL_ERROR "scripts/example did not keep the decoded PNGs in ${pngs}")
endif()
file(GLOB left "${tmp}/*")
if(left)
  message(FATAL_ERROR "scripts/example left ${left} behind")
endif()
