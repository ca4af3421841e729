# Suites that need their own settings are registered here before the rest.

# The installed tree: installs this build into a temporary prefix and builds
# a small program against it through the CMake package and pkg-config.
set(PLICO_INSTALL_TEST_FLAGS "")
if(PLICO_SANITIZE)
    set(PLICO_INSTALL_TEST_FLAGS "-fsanitize=address,undefined")
endif()
add_test(NAME install
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/run.sh
            ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${CMAKE_CXX_COMPILER} "${PLICO_INSTALL_TEST_FLAGS}")
set_tests_properties(install PROPERTIES
    ENVIRONMENT "LANG=en_US.UTF-8;TZ=UTC;LC_ALL="
    TIMEOUT 600)

# Library start-up runs once per process, so tst_initlib checks it in child
# processes of this probe. The probe carries a broken English bundle under
# the library's own resource path, for the start-up failure case.
add_executable(initlib_probe initlib_probe.cpp)
set_target_properties(initlib_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(initlib_probe PRIVATE plico_consumer Qt6::Core)
set_source_files_properties(data/initlib-broken-bundle.lang PROPERTIES
    QT_RESOURCE_ALIAS resources/lang/plico_en_US.lang)
qt_add_resources(initlib_probe initlib_probe_broken_bundle
    PREFIX /
    FILES data/initlib-broken-bundle.lang)
plico_add_test(initlib)
add_dependencies(tst_initlib initlib_probe)
target_compile_definitions(tst_initlib PRIVATE INITLIB_PROBE_PATH="$<TARGET_FILE:initlib_probe>")

# The extraction unit lives in the program's static core library.
plico_add_test(extractor)
target_link_libraries(tst_extractor PRIVATE postsifter_core)
