# Audio engine, driven directly: step arithmetic, Euclidean patterns, crossovers, gate timing and
# rendered-audio checks. No processor, so no home folder and no factory presets are involved.
add_executable(KavolineEngineTests engine/EngineTests.cpp engine/AudioChecksTests.cpp engine/BandScopeTests.cpp engine/EngineTestSupport.cpp)
add_dependencies(KavolineSuites KavolineEngineTests)
kavoline_link_shared_code(KavolineEngineTests)
kavoline_use_test_support(KavolineEngineTests)
target_link_libraries(KavolineEngineTests PRIVATE GTest::gtest GTest::gtest_main)
target_compile_definitions(KavolineEngineTests PRIVATE KAVOLINE_BUILD_DIR="${CMAKE_BINARY_DIR}")
gtest_discover_tests(KavolineEngineTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

# The real-time safety of the processor's audio callback. Interposes malloc and the pthread lock
# functions: a binary of its own, so no other test runs with them. Sanitizer runtimes interpose
# the same functions (ASan aborts at start-up), so sanitizer builds skip it.
if(NOT KAVOLINE_SANITIZE)
    kavoline_add_test(KavolineRealtimeSafetyTests processor/RealtimeSafetyTests.cpp)
    kavoline_use_test_support(KavolineRealtimeSafetyTests AudioThreadCounter.cpp)
    target_compile_definitions(KavolineRealtimeSafetyTests PRIVATE KAVOLINE_SANITIZED=0)
    target_link_libraries(KavolineRealtimeSafetyTests PRIVATE ${CMAKE_DL_LIBS})
endif()
