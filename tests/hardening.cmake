# Three threads against one processor, editor included; also the ThreadSanitizer target.
kavoline_add_app(KavolineConcurrency kavoline-concurrency hardening/ConcurrencyApp.cpp hardening/ConfigureStorm.cpp)
kavoline_use_test_support(KavolineConcurrency)
# The configure storm speaks XCB on its own connection.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KAVOLINE_STORM_XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(KavolineConcurrency PRIVATE PkgConfig::KAVOLINE_STORM_XCB)

add_test(NAME KavolineConcurrency
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/e2e/run-isolated.sh" --timeout 240 -- $<TARGET_FILE:KavolineConcurrency> 20)
set_tests_properties(KavolineConcurrency PROPERTIES TIMEOUT 300 LABELS "gui")

# The built VST3 in our host, stressed the way hosts do, editors included.
add_test(NAME KavolineHostTorture
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/e2e/run-isolated.sh" --timeout 400 --
        $<TARGET_FILE:KavolineHost> torture --plugin ${KAVOLINE_VST3_BUNDLE}
        --instances 3 --rounds 16 --round-ms 700 --seed 20261215 --editors)
set_tests_properties(KavolineHostTorture PROPERTIES TIMEOUT 420 LABELS "gui")
