# What `cmake --install` puts where, the CMake package that find_package(VelquorComponents)
# reads, and the Debian package `cpack -G DEB` makes of the same tree. Everything finds the
# rest relative to itself, so an unpacked tree works wherever it lies.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELQUOR_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/VelquorComponents)
set(VELQUOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VelquorComponents)

set_target_properties(VelquorComponents PROPERTIES INSTALL_RPATH "$ORIGIN/${VELQUOR_PLUGIN_TO_LIB}")
install(TARGETS HalvaneCore HalvaneConsoleWidget EXPORT VelquorComponentsTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${VELQUOR_INCLUDE_DIR})
install(TARGETS VelquorComponents EXPORT VelquorComponentsTargets
        LIBRARY DESTINATION ${VELQUOR_PLUGIN_INSTALL_DIR})
# Loaded at run time from the core's own folder, on the first download; nothing links it.
install(TARGETS HalvaneNetwork LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The public headers: the framework core, the host stand-ins, and the plug-in's entry.
install(DIRECTORY framework platform DESTINATION ${VELQUOR_INCLUDE_DIR} FILES_MATCHING PATTERN "*.h"
        PATTERN network EXCLUDE)
install(FILES plugin/HalvanePluginMain.h DESTINATION ${VELQUOR_INCLUDE_DIR}/plugin)

install(EXPORT VelquorComponentsTargets NAMESPACE VelquorComponents:: DESTINATION ${VELQUOR_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/scripts/VelquorComponentsConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VelquorComponentsConfig.cmake INSTALL_DESTINATION ${VELQUOR_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VelquorComponentsConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VelquorComponentsConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/VelquorComponentsConfigVersion.cmake
        DESTINATION ${VELQUOR_CMAKE_DIR})

# The Debian package: the runtime packages of Qt, Ogre, Assimp and Boost that the libraries link.
set(CPACK_PACKAGE_NAME velquor-components)
set(CPACK_PACKAGE_VENDOR "VelquorComponents")
set(CPACK_PACKAGE_CONTACT "VelquorComponents developers <velquor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "COLLADA avatars for the Halvane host, and the velquor-avatar converter")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt5core5a (>= 5.15), libqt5gui5 (>= 5.15), libqt5widgets5 (>= 5.15), libqt5xml5 (>= 5.15), libqt5network5 (>= 5.15), libqt5script5 (>= 5.15), libogre1.12.10, libassimp5 (>= 5.2), libboost-thread1.74.0, libboost-regex1.74.0")
# The preview draws on a display of its own when there is none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xvfb, libgl1-mesa-dri, libglx-mesa0")
include(CPack)
