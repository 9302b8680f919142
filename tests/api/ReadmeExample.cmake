# The document DOCUMENT (a path under SOURCE_DIR) shows
# examples/readme_example.LANGUAGE (cpp or c) word for word, and the example
# does its job on every bundled RLE file and on what it wrote.
#   cmake -DSOURCE_DIR=... -DDOCUMENT=... -DLANGUAGE=... -DEXAMPLE=... -DWORK_DIR=... -P this
file(READ ${SOURCE_DIR}/${DOCUMENT} document)
file(READ ${SOURCE_DIR}/examples/readme_example.${LANGUAGE} code)
string(FIND "${document}" "```${LANGUAGE}\n${code}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${DOCUMENT} does not show examples/readme_example.${LANGUAGE} as it is")
endif()

file(GLOB inputs ${SOURCE_DIR}/examples/*.rle)
if(NOT inputs)
  message(FATAL_ERROR "no bundled RLE files in ${SOURCE_DIR}/examples")
endif()
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(input ${inputs})
  get_filename_component(name ${input} NAME)
  foreach(step ${input} ${WORK_DIR}/${name})
    execute_process(COMMAND ${EXAMPLE} ${step} ${WORK_DIR}/${name}.out
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0 OR NOT out MATCHES "^[0-9]+ x [0-9]+, type ")
      message(FATAL_ERROR "example on ${step}: ${status}\n${out}")
    endif()
    file(RENAME ${WORK_DIR}/${name}.out ${WORK_DIR}/${name})
  endforeach()
endforeach()
