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

# plico.pc finds the prefix from its own place, <libdir>/pkgconfig, whatever
# the library directory (lib, lib64, lib/<triplet>); absolute directories
# stay as given.
file(RELATIVE_PATH PLICO_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" PLICO_PC_TO_PREFIX "${PLICO_PC_TO_PREFIX}")
set(PLICO_PC_PREFIX "\${pcfiledir}/${PLICO_PC_TO_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(PLICO_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
        set(PLICO_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(PLICO_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/lib/plico.pc.in ${CMAKE_CURRENT_BINARY_DIR}/plico.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/plico.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
