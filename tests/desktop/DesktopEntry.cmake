# desktop/vantrel-open.desktop and desktop/vantrel-open as a desktop without
# a session uses them: desktop-file-validate accepts the entry; in a scratch
# data folder that holds the system's MIME database with ours added (as
# installing into /usr does), xdg-mime, which then falls back to
# File::MimeInfo, knows sprites by name and by content and names the entry
# as their default application; and vantrel-open hands sprites to GIMP when
# GIMP and the plug-in are there, else shows them as PNG through xdg-open.
foreach(program desktop-file-validate update-desktop-database update-mime-database xdg-mime mimetype)
  find_program(found_${program} ${program})
  if(NOT found_${program})
    message("SKIPPED: ${program} missing (desktop-file-utils, xdg-utils, libfile-mimeinfo-perl)")
    return()
  endif()
endforeach()
if(NOT EXISTS /usr/share/mime/packages/freedesktop.org.xml)
  message("SKIPPED: the system's MIME database (shared-mime-info) is missing")
  return()
endif()

execute_process(COMMAND ${found_desktop-file-validate} "${SOURCE_DIR}/desktop/vantrel-open.desktop"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${out}${err}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
set(share "${WORK_DIR}/share")
file(MAKE_DIRECTORY "${share}/mime/packages" "${share}/applications" "${WORK_DIR}/home" "${WORK_DIR}/bin")
file(COPY /usr/share/mime/packages/freedesktop.org.xml "${SOURCE_DIR}/desktop/vantrel-rle.xml"
     DESTINATION "${share}/mime/packages")
file(COPY "${SOURCE_DIR}/desktop/vantrel-open.desktop" DESTINATION "${share}/applications")
execute_process(COMMAND ${found_update-mime-database} "${share}/mime" RESULT_VARIABLE mime_status)
execute_process(COMMAND ${found_update-desktop-database} "${share}/applications" RESULT_VARIABLE apps_status)
if(NOT mime_status EQUAL 0 OR NOT apps_status EQUAL 0)
  message(FATAL_ERROR "update-mime-database or update-desktop-database failed")
endif()
file(COPY "${SOURCE_DIR}/examples/gem.rle" DESTINATION "${WORK_DIR}")
file(COPY_FILE "${SOURCE_DIR}/examples/gem.rle" "${WORK_DIR}/gem-sprite")

# No desktop session: nothing but these variables, so xdg-mime picks its
# generic way.
get_filename_component(tool_dir "${TOOL}" DIRECTORY)
set(session env -i HOME=${WORK_DIR}/home PATH=${WORK_DIR}/bin:${tool_dir}:${SOURCE_DIR}/desktop:/usr/bin:/bin
    XDG_DATA_HOME=${share} XDG_DATA_DIRS=${share} XDG_CACHE_HOME=${WORK_DIR}/cache)

function(expect what wanted)
  execute_process(COMMAND ${session} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT out STREQUAL wanted)
    message(FATAL_ERROR "${what}: '${out}' (${err}), expected '${wanted}'")
  endif()
endfunction()

expect("xdg-mime query filetype gem.rle" image/x-vantrel-rle xdg-mime query filetype ${WORK_DIR}/gem.rle)
expect("xdg-mime query filetype gem-sprite" image/x-vantrel-rle xdg-mime query filetype ${WORK_DIR}/gem-sprite)
expect("xdg-mime query default" vantrel-open.desktop xdg-mime query default image/x-vantrel-rle)

# Stand-ins that write down how they were called.
foreach(program gimp xdg-open)
  file(WRITE "${WORK_DIR}/bin/${program}" "#!/bin/sh\necho \"${program} $*\" >> \"${WORK_DIR}/called\"\n")
  file(CHMOD "${WORK_DIR}/bin/${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

# Without the plug-in, GIMP could not open it: the PNG viewer shows it.
execute_process(COMMAND ${session} vantrel-open ${WORK_DIR}/gem.rle RESULT_VARIABLE status)
file(READ "${WORK_DIR}/called" called)
set(png "${WORK_DIR}/cache/vantrel-open/gem.png")
if(NOT status EQUAL 0 OR NOT called STREQUAL "xdg-open ${png}\n" OR NOT EXISTS "${png}")
  message(FATAL_ERROR "vantrel-open without the plug-in (${status}): called '${called}'")
endif()
execute_process(COMMAND ${TOOL} encode ${png} -t 9 -o ${WORK_DIR}/back.rle RESULT_VARIABLE status)
execute_process(COMMAND ${TOOL} decode --rgba --no-mask ${WORK_DIR}/back.rle -o ${WORK_DIR}/back.png)
file(SHA256 "${png}" shown)
file(SHA256 "${WORK_DIR}/back.png" again)
if(NOT status EQUAL 0 OR NOT shown STREQUAL again)
  message(FATAL_ERROR "vantrel-open did not show the sprite's pixels")
endif()

# With GIMP and the plug-in in the user's GIMP folder: GIMP opens the sprite itself.
set(plugin "${WORK_DIR}/home/.config/GIMP/2.10/plug-ins/file-vantrel/file-vantrel")
file(WRITE "${plugin}" "#!/bin/sh\n")
file(CHMOD "${plugin}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(REMOVE "${WORK_DIR}/called")
execute_process(COMMAND ${session} vantrel-open ${WORK_DIR}/gem.rle ${WORK_DIR}/gem-sprite RESULT_VARIABLE status)
file(READ "${WORK_DIR}/called" called)
if(NOT status EQUAL 0 OR NOT called STREQUAL "gimp ${WORK_DIR}/gem.rle ${WORK_DIR}/gem-sprite\n")
  message(FATAL_ERROR "vantrel-open with GIMP and the plug-in (${status}): called '${called}'")
endif()
