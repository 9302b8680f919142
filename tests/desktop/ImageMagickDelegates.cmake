# convert and identify with desktop/delegates.xml: a PNG written as
# vantrel:NAME.rle is an RLE sprite, identify reads it, and converting it back
# gives the same pixels.
find_program(CONVERT NAMES convert-im6.q16 convert-im6)
find_program(IDENTIFY NAMES identify-im6.q16 identify-im6)
find_program(COMPARE NAMES compare-im6.q16 compare-im6)
if(NOT CONVERT OR NOT IDENTIFY OR NOT COMPARE)
  message("SKIPPED: Debian's imagemagick (convert-im6.q16) is not installed")
  return()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(tool_dir "${TOOL}" DIRECTORY)
set(env ${CMAKE_COMMAND} -E env "PATH=${tool_dir}:$ENV{PATH}"
        MAGICK_CONFIGURE_PATH=${SOURCE_DIR}/desktop)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(${TOOL} decode --rgba "${SOURCE_DIR}/examples/gem.rle" -o gem.png)
run(${env} ${CONVERT} gem.png vantrel:out.rle)
run(${TOOL} info out.rle)
if(NOT out MATCHES "out.rle: 24x24, type 9")
  message(FATAL_ERROR "convert did not write an RLE sprite: ${out}")
endif()
run(${env} ${IDENTIFY} vantrel:out.rle)
if(NOT out MATCHES " 24x24 ")
  message(FATAL_ERROR "identify did not read the sprite: ${out}")
endif()
run(${env} ${CONVERT} vantrel:out.rle back.png)
execute_process(COMMAND ${COMPARE} -metric AE gem.png back.png null: WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE status ERROR_VARIABLE differing)
if(NOT status EQUAL 0 OR NOT differing STREQUAL "0")
  message(FATAL_ERROR "the round trip changed ${differing} pixels")
endif()
