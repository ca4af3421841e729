# Packaging of the installed libraries for programs built outside this tree:
# the CMake package "Plico" (lib/cmake/Plico) and the pkg-config file plico.pc.
include(CMakePackageConfigHelpers)

set(PLICO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Plico)

install(EXPORT PlicoTargets
    NAMESPACE Plico::
    FILE PlicoTargets.cmake
    DESTINATION ${PLICO_CMAKE_DIR})

configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/PlicoConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/PlicoConfig.cmake
    INSTALL_DESTINATION ${PLICO_CMAKE_DIR})
write_basic_package_version_file(
    ${CMAKE_CURRENT_BINARY_DIR}/PlicoConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/PlicoConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/PlicoConfigVersion.cmake
    DESTINATION ${PLICO_CMAKE_DIR})

configure_file(${PROJECT_SOURCE_DIR}/lib/plico.pc.in ${CMAKE_CURRENT_BINARY_DIR}/plico.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/plico.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
