# Installs the build tree into a fresh prefix, checks what was installed, then
# builds and runs a consumer program against it twice: through the CMake
# package and through pkg-config.
# The consumer has a C++ and a C program.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCXX=... -DCC=... -DCXX_FLAGS=...
#         -DSHARED=ON|OFF -DVERSION=... -P this
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(expected include/vantrel/api/Corvisk.h include/vantrel/host/Bitmap.h include/vantrel/vantrel.h
                 lib/cmake/vantrel/vantrelConfig.cmake lib/pkgconfig/vantrel.pc)
  if(NOT EXISTS ${prefix}/${expected})
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()
# One version everywhere: the project's, in the pkg-config file and the tool.
file(STRINGS ${prefix}/lib/pkgconfig/vantrel.pc pc_version REGEX "^Version: ")
if(NOT pc_version STREQUAL "Version: ${VERSION}")
  message(FATAL_ERROR "vantrel.pc says ${pc_version}, the project ${VERSION}")
endif()
if(EXISTS ${prefix}/bin/vantrel)
  run(${prefix}/bin/vantrel --version)
  if(NOT output STREQUAL "vantrel ${VERSION}\n")
    message(FATAL_ERROR "vantrel --version says ${output}, the project ${VERSION}")
  endif()
endif()
# With the tool come its desktop files.
if(EXISTS ${prefix}/bin/vantrel)
  foreach(expected share/mime/packages/vantrel-rle.xml share/thumbnailers/vantrel.thumbnailer
                   share/vantrel/imagemagick/delegates.xml share/bash-completion/completions/vantrel
                   share/man/man1/vantrel.1.gz share/man/man1/vantrel-open.1.gz)
    if(NOT EXISTS ${prefix}/${expected})
      message(FATAL_ERROR "not installed: ${expected}")
    endif()
  endforeach()
endif()
# With the Python package, built in BUILD_DIR/python, it goes below the prefix too.
if(EXISTS ${BUILD_DIR}/python/vantrel/__init__.py)
  file(GLOB_RECURSE python_package ${prefix}/lib/*.py)
  list(FILTER python_package INCLUDE REGEX "/vantrel/__init__\\.py$")
  if(NOT python_package)
    message(FATAL_ERROR "the Python package is not installed below ${prefix}/lib")
  endif()
endif()
# The codec's internals stay out of the installed headers.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include/vantrel ${prefix}/include/vantrel/*)
foreach(header ${headers})
  if(NOT header MATCHES "^((api|host)/.*|vantrel\\.h)$" OR header MATCHES "ToUnmanagedBitmap|TranslateErrors|FormatMapping")
    message(FATAL_ERROR "internal header installed: ${header}")
  endif()
endforeach()

separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS}")
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_C_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
function(expect_description)
  if(NOT output MATCHES "^type 9 \\(paletted 32 bit")
    message(FATAL_ERROR "unexpected description: ${output}")
  endif()
endfunction()
run(${WORK_DIR}/build/consumer ${WORK_DIR}/through-cmake.rle)
expect_description()
run(${WORK_DIR}/build/consumer_c)
expect_description()

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs vantrel)
separate_arguments(pkg_flags UNIX_COMMAND "${output}")
# pkg-config gives no run path for a shared library.
run(${CXX} -std=c++20 ${flags} ${CONSUMER_DIR}/main.cpp ${pkg_flags} -Wl,-rpath,${prefix}/lib
    -o ${WORK_DIR}/consumer-pc)
run(${WORK_DIR}/consumer-pc ${WORK_DIR}/through-pkg-config.rle)
expect_description()

# A static library brings the C++ runtime it needs through Libs.private.
if(SHARED)
  run(pkg-config --cflags --libs vantrel)
else()
  run(pkg-config --cflags --libs --static vantrel)
endif()
separate_arguments(pkg_flags UNIX_COMMAND "${output}")
run(${CC} -std=c99 ${flags} ${CONSUMER_DIR}/main.c ${pkg_flags} -Wl,-rpath,${prefix}/lib
    -o ${WORK_DIR}/consumer-c-pc)
run(${WORK_DIR}/consumer-c-pc)
expect_description()
