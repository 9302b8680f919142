# What `cmake --install` puts in place: the library, the public headers (the
# Corvisk interface and the host-bitmap layer, not the codec's internals), a
# CMake package so that find_package(vantrel) gives vantrel::vantrel, and a
# pkg-config file. Headers go to include/vantrel, so consumers include
# "api/Corvisk.h" exactly as code inside the project does.
include(CMakePackageConfigHelpers)

set(VANTREL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vantrel)
set(VANTREL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/vantrel)

# The shared library itself is the "library" component (libvantrel0); what
# building against it takes is "dev".
install(TARGETS vantrel EXPORT vantrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT dev
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/host/
        DESTINATION ${VANTREL_INSTALL_INCLUDEDIR}/host COMPONENT dev
        FILES_MATCHING PATTERN "*.h")
# The other headers of src/api are the bridge to the codec and stay inside.
install(FILES
        ${PROJECT_SOURCE_DIR}/src/api/Corvisk.h
        ${PROJECT_SOURCE_DIR}/src/api/RLEBitmap.h
        ${PROJECT_SOURCE_DIR}/src/api/RLEEncoding.h
        ${PROJECT_SOURCE_DIR}/src/api/RLEErrorKind.h
        ${PROJECT_SOURCE_DIR}/src/api/RLEException.h
        ${PROJECT_SOURCE_DIR}/src/api/RLEExportOptions.h
        ${PROJECT_SOURCE_DIR}/src/api/RLEImageView.h
        ${PROJECT_SOURCE_DIR}/src/api/RLEInfo.h
        ${PROJECT_SOURCE_DIR}/src/api/RLELimits.h
        ${PROJECT_SOURCE_DIR}/src/api/RLEPaletteDepth.h
        ${PROJECT_SOURCE_DIR}/src/api/RLEPaletteMode.h
        ${PROJECT_SOURCE_DIR}/src/api/RLEPixelLayout.h
        ${PROJECT_SOURCE_DIR}/src/api/RLEQuantizer.h
        ${PROJECT_SOURCE_DIR}/src/api/RLESharedPalette.h
        ${PROJECT_SOURCE_DIR}/src/api/RLEType.h
        ${PROJECT_SOURCE_DIR}/src/api/Vantrel.h
        DESTINATION ${VANTREL_INSTALL_INCLUDEDIR}/api COMPONENT dev)

# The C interface: include "vantrel.h" (include/vantrel is on the package's
# include path) or <vantrel/vantrel.h> with include/ on the path.
install(FILES ${PROJECT_SOURCE_DIR}/src/capi/vantrel.h DESTINATION ${VANTREL_INSTALL_INCLUDEDIR} COMPONENT dev)

install(EXPORT vantrelTargets NAMESPACE vantrel:: DESTINATION ${VANTREL_INSTALL_CMAKEDIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vantrelConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/vantrelConfig.cmake
                              INSTALL_DESTINATION ${VANTREL_INSTALL_CMAKEDIR})
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vantrelConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vantrelConfig.cmake
              ${PROJECT_BINARY_DIR}/vantrelConfigVersion.cmake
        DESTINATION ${VANTREL_INSTALL_CMAKEDIR} COMPONENT dev)

# The pkg-config file finds the prefix from its own place, so the tree can be
# installed with --prefix or moved.
file(RELATIVE_PATH VANTREL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" VANTREL_PC_TO_PREFIX "${VANTREL_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vantrel.pc.in ${PROJECT_BINARY_DIR}/vantrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vantrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
