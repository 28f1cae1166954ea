# What `cmake --install` puts where, the CMake package that find_package(VelquorComponents)
# reads, and the two Debian packages `cpack -G DEB` makes of the same tree: the component
# `runtime` (programs, plug-in, libraries) and `dev` (headers, CMake package). Everything finds
# the rest relative to itself, so an unpacked tree works wherever it lies.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELQUOR_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/VelquorComponents)
set(VELQUOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VelquorComponents)

set_target_properties(VelquorComponents PROPERTIES INSTALL_RPATH "$ORIGIN/${VELQUOR_PLUGIN_TO_LIB}")
install(TARGETS HalvaneCore HalvaneConsoleWidget EXPORT VelquorComponentsTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
        INCLUDES DESTINATION ${VELQUOR_INCLUDE_DIR})
install(TARGETS VelquorComponents EXPORT VelquorComponentsTargets
        LIBRARY DESTINATION ${VELQUOR_PLUGIN_INSTALL_DIR} COMPONENT runtime)
# Loaded at run time from the core's own folder, on the first download; nothing links it.
install(TARGETS HalvaneNetwork LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)

# The public headers: the framework core, the host stand-ins, and the plug-in's entry.
install(DIRECTORY framework platform DESTINATION ${VELQUOR_INCLUDE_DIR} COMPONENT dev
        FILES_MATCHING PATTERN "*.h" PATTERN network EXCLUDE)
install(FILES plugin/HalvanePluginMain.h DESTINATION ${VELQUOR_INCLUDE_DIR}/plugin COMPONENT dev)

install(EXPORT VelquorComponentsTargets NAMESPACE VelquorComponents:: DESTINATION ${VELQUOR_CMAKE_DIR}
        COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/scripts/VelquorComponentsConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VelquorComponentsConfig.cmake INSTALL_DESTINATION ${VELQUOR_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VelquorComponentsConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VelquorComponentsConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/VelquorComponentsConfigVersion.cmake
        DESTINATION ${VELQUOR_CMAKE_DIR} COMPONENT dev)

# Every Debian package carries the copyright file in its own documentation folder.
set(VELQUOR_PACKAGE velquor-components)
install(FILES scripts/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VELQUOR_PACKAGE} COMPONENT runtime)
install(FILES scripts/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VELQUOR_PACKAGE}-dev COMPONENT dev)

# The Debian packages share the summary line and have a description each. The runtime one
# depends on the runtime packages of Qt, Ogre, Assimp and Boost that the libraries link; the
# -dev one on it (this very version) and on their headers and CMake packages, which the
# installed headers and VelquorComponentsConfig.cmake use.
set(CPACK_PACKAGE_NAME ${VELQUOR_PACKAGE})
set(CPACK_PACKAGE_VENDOR "VelquorComponents")
set(CPACK_PACKAGE_CONTACT "VelquorComponents developers <velquor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "COLLADA avatars for the Halvane host, and the velquor-avatar converter")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${VELQUOR_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "The converter program, the plug-in and the framework core library.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS
  "libqt5core5a (>= 5.15), libqt5gui5 (>= 5.15), libqt5widgets5 (>= 5.15), libqt5xml5 (>= 5.15), libqt5network5 (>= 5.15), libqt5script5 (>= 5.15), libogre1.12.10, libassimp5 (>= 5.2), libboost-thread1.74.0, libboost-regex1.74.0, libmeshoptimizer2d, libx11-6")
# The preview draws on a display of its own when there is none.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "xvfb, libgl1-mesa-dri, libglx-mesa0")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${VELQUOR_PACKAGE}-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DESCRIPTION "Headers and CMake package of the framework core, for programs that link it or load the plug-in.")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "${VELQUOR_PACKAGE} (= ${PROJECT_VERSION}), qtbase5-dev (>= 5.15), qtscript5-dev (>= 5.15), libogre-1.12-dev, libassimp-dev (>= 5.2), libboost-thread1.74-dev, libboost-regex1.74-dev, libmeshoptimizer-dev")
include(CPack)
