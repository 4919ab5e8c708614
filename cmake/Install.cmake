# Installation: the public headers, the shared library, a CMake package
# configuration (find_package(vorelqdxc) gives vorelqdxc::vorelqdxcuserapi)
# and a pkg-config file (pkg-config vorelqdxc). Both describe the prefix
# relative to their own place, so an install tree can be moved or installed
# with `cmake --install --prefix` elsewhere than configured.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QDXC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorelqdxc)
set(QDXC_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS vorelqdxcuserapi EXPORT vorelqdxcTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT vorelqdxcTargets NAMESPACE vorelqdxc::
        DESTINATION ${QDXC_CMAKE_DIR})
configure_package_config_file(cmake/vorelqdxcConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vorelqdxcConfig.cmake
  INSTALL_DESTINATION ${QDXC_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vorelqdxcConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vorelqdxcConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/vorelqdxcConfigVersion.cmake
        DESTINATION ${QDXC_CMAKE_DIR})

# The prefix as seen from the pkg-config directory ("../.." for lib/pkgconfig).
file(RELATIVE_PATH QDXC_PC_TO_PREFIX /prefix/${QDXC_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" QDXC_PC_TO_PREFIX "${QDXC_PC_TO_PREFIX}")
configure_file(cmake/vorelqdxc.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vorelqdxc.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vorelqdxc.pc DESTINATION ${QDXC_PKGCONFIG_DIR})
