# Audio engine: step arithmetic, Euclidean patterns, crossovers, gate timing, rendered-audio checks,
# and the real-time safety of the audio callback.
kavoline_add_test(KavolineEngineTests EngineTests.cpp AudioChecksTests.cpp EngineTestSupport.cpp)

# Interposes malloc and the pthread lock functions: a binary of its own, so no other test runs with them.
# Sanitizer runtimes interpose the same functions (ASan aborts at start-up), so sanitizer builds skip it.
if(NOT KAVOLINE_SANITIZE)
    kavoline_add_test(KavolineRealtimeSafetyTests RealtimeSafetyTests.cpp EngineTestSupport.cpp)
    target_link_libraries(KavolineRealtimeSafetyTests PRIVATE ${CMAKE_DL_LIBS})
endif()
