# Three threads against one processor, editor included; also the ThreadSanitizer target.
juce_add_gui_app(KavolineConcurrency PRODUCT_NAME "kavoline-concurrency" VERSION 1.16.2)
target_sources(KavolineConcurrency PRIVATE hardening/ConcurrencyApp.cpp)
kavoline_link_shared_code(KavolineConcurrency)
set_target_properties(KavolineConcurrency PROPERTIES OUTPUT_NAME kavoline-concurrency)

add_test(NAME KavolineConcurrency
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/e2e/run-isolated.sh" --timeout 240 -- $<TARGET_FILE:KavolineConcurrency> 20)
set_tests_properties(KavolineConcurrency PROPERTIES TIMEOUT 300 LABELS "gui")

# The built VST3 in our host, stressed the way hosts do, editors included.
add_test(NAME KavolineHostTorture
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/e2e/run-isolated.sh" --timeout 400 --
        $<TARGET_FILE:KavolineHost> torture --plugin ${KAVOLINE_VST3_BUNDLE}
        --instances 3 --rounds 16 --round-ms 700 --seed 20261215 --editors)
set_tests_properties(KavolineHostTorture PROPERTIES TIMEOUT 420 LABELS "gui")
