# Builds a MIME database from desktop/vantrel-rle.xml in a scratch XDG data
# folder and asks GIO what it makes of RLE sprites with and without the .rle
# name, and of a file that starts with "RL" but is none.
find_program(UPDATE_MIME update-mime-database)
find_program(GIO gio)
if(NOT UPDATE_MIME OR NOT GIO)
  message("SKIPPED: update-mime-database (shared-mime-info) or gio (libglib2.0-bin) missing")
  return()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/share/mime/packages")
file(COPY "${SOURCE_DIR}/desktop/vantrel-rle.xml" DESTINATION "${WORK_DIR}/share/mime/packages")
execute_process(COMMAND ${UPDATE_MIME} "${WORK_DIR}/share/mime" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "update-mime-database refused desktop/vantrel-rle.xml")
endif()

file(COPY "${SOURCE_DIR}/examples/gem.rle" DESTINATION "${WORK_DIR}")
file(COPY_FILE "${SOURCE_DIR}/examples/gem.rle" "${WORK_DIR}/gem-sprite")
file(WRITE "${WORK_DIR}/notes-sprite" "RL: a text that starts like a sprite\n")

function(expect_type file wanted)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${WORK_DIR}/share XDG_DATA_DIRS=/usr/share
            ${GIO} info -a standard::content-type "${WORK_DIR}/${file}"
    OUTPUT_VARIABLE out ERROR_QUIET)
  string(REGEX MATCH "content-type: ([^\n]*)" found "${out}")
  if(NOT CMAKE_MATCH_1 STREQUAL wanted)
    message(FATAL_ERROR "${file}: GIO says '${CMAKE_MATCH_1}', expected ${wanted}")
  endif()
endfunction()

expect_type(gem.rle image/x-vantrel-rle)      # the name, above image/rle
expect_type(gem-sprite image/x-vantrel-rle)   # the content alone
expect_type(notes-sprite text/plain)          # "RL" without a store type
