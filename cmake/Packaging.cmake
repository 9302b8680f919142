# Debian packages of the install components, made by CPack when
# VANTREL_PACKAGE is on (scripts/package configures a tree for /usr with the
# shared library and runs cpack):
#   vantrel              the tool, its manual page, completion and desktop files
#   libvantrel0          the shared library
#   libvantrel-dev       headers, CMake package, pkg-config file
#   python3-vantrel      the Python package
#   gimp-plugin-vantrel  the GIMP plug-in
# Each package's dependencies on system libraries come from dpkg-shlibdeps,
# those between the packages from the components' dependencies.
set(VANTREL_PACKAGE_MAINTAINER "Vantrel developers <vantrel@example.org>" CACHE STRING
    "Maintainer named in the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "the Vantrel developers")
set(CPACK_PACKAGE_CONTACT "${VANTREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Where dpkg-shlibdeps finds libvantrel.so.0 for the packages that link it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

set(_vantrel_packages library libvantrel0 dev libvantrel-dev)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The shlibs file tells programs built against libvantrel.so.0 to depend on
# this version or a later one; the ldconfig trigger refreshes the linker's
# cache when the library comes or goes.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/library/triggers)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "RLE sprite files: shared library
The Vantrel library reads and writes RLE sprite files (rows run-length coded
in six store types, 256-entry palettes with a team-colour byte), with C++ and
C interfaces.")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS library)
set(CPACK_COMPONENT_DEV_DESCRIPTION "RLE sprite files: development files
Headers of the C++ (api/Corvisk.h) and C (vantrel.h) interfaces, the CMake
package (find_package(vantrel)) and the pkg-config file of the Vantrel
library.")
if(TARGET vantrel_cli)
  list(APPEND _vantrel_packages tool vantrel)
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_TOOL_PACKAGE_SUGGESTS "imagemagick")
  set(CPACK_COMPONENT_TOOL_DESCRIPTION "inspect RLE sprite files and convert them to and from PNG
The vantrel tool tells what RLE sprite files hold and converts them to PNG
and back, whole folders at a time, with exact or quantized palettes and
team-colour masks. With it come the MIME type image/x-vantrel-rle, a
thumbnailer for file managers, ImageMagick delegates and bash completion.")
endif()
if(TARGET vantrel_python)
  list(APPEND _vantrel_packages python python3-vantrel)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_COMPONENT_PYTHON_DEPENDS library)
  # The compiled module is built for this one version of Python.
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\1" _vantrel_python_major ${VANTREL_PYTHON_VERSION})
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" _vantrel_python_minor ${VANTREL_PYTHON_VERSION})
  math(EXPR _vantrel_python_minor "${_vantrel_python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${VANTREL_PYTHON_VERSION}~), python3 (<< ${_vantrel_python_major}.${_vantrel_python_minor})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-pil")
  # Byte-compiled on installing and cleaned on removing, as Debian's Python packages are.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
      ${CMAKE_CURRENT_LIST_DIR}/debian/python/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/python/prerm)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "RLE sprite files for Python, with a Pillow plugin
The vantrel Python package reads and writes RLE sprite files into buffers
that numpy takes without a copy, and registers the format with Pillow.")
endif()
if(TARGET file-vantrel)
  list(APPEND _vantrel_packages gimp gimp-plugin-vantrel)
  set(CPACK_DEBIAN_GIMP_PACKAGE_SECTION graphics)
  set(CPACK_COMPONENT_GIMP_DEPENDS library)
  set(CPACK_DEBIAN_GIMP_PACKAGE_DEPENDS "gimp (>= 2.10)")
  set(CPACK_COMPONENT_GIMP_DESCRIPTION "GIMP plug-in to open and export RLE sprite files
Opens RLE sprite files in GIMP 2.10, with the team-colour mask as a channel,
and exports them with a choice of store type, palette and dithering.")
endif()

# Every package carries its copyright file and changelogs in
# /usr/share/doc/PACKAGE, as Debian wants them.
string(TIMESTAMP _vantrel_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/debian/changelog COPYONLY)
execute_process(COMMAND gzip -9nf changelog changelog.Debian WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/debian
                RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "gzip of the changelogs failed")
endif()
set(CPACK_COMPONENTS_ALL "")
while(_vantrel_packages)
  list(POP_FRONT _vantrel_packages component package)
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  string(TOUPPER ${component} _upper)
  set(CPACK_DEBIAN_${_upper}_PACKAGE_NAME ${package})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
                ${PROJECT_BINARY_DIR}/debian/changelog.gz ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endwhile()
include(CPack)
