# Installation is completed by the public-interface work; the library is installed
# here so that the build tree and an installed tree agree from the start.
install(TARGETS vantrel EXPORT vantrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
