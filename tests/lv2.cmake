# The LV2 bundle in our host beside the VST3 (JUCE's LV2 hosting), and in hosts we did not write:
# Debian's lilv tools (lv2ls, lv2info) and jalv on a JACK server with its dummy driver.
# Lv2PortTests drives the bundle's binary through LV2's C interface (headers from JUCE's LV2 SDK).
# The bundle in jalv and in Ardour's Lua session tool is told the plug-in's values (Lv2Tests).
kavoline_add_test(KavolineLv2Tests lv2/Lv2Tests.cpp lv2/Lv2PortTests.cpp)
target_include_directories(KavolineLv2Tests PRIVATE "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK/lv2")
target_link_libraries(KavolineLv2Tests PRIVATE ${CMAKE_DL_LIBS})
if(KAVOLINE_SANITIZE)
    set(lv2_tests_sanitized 1)
else()
    set(lv2_tests_sanitized 0)
endif()
# What Ardour receives from the plug-in, recorded inside Ardour's Lua session tool (preloaded).
add_library(KavolineArdourPropertyProbe MODULE lv2/ardour-property-probe.c)
target_link_libraries(KavolineArdourPropertyProbe PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(KavolineLv2Tests PRIVATE KAVOLINE_LV2="${KAVOLINE_LV2_BUNDLE}"
    KAVOLINE_LV2_HELPER="$<TARGET_FILE:juce_lv2_helper>" KAVOLINE_SANITIZED=${lv2_tests_sanitized}
    KAVOLINE_ARDOUR_PROBE="$<TARGET_FILE:KavolineArdourPropertyProbe>")
add_dependencies(KavolineLv2Tests Kavoline_LV2 Kavoline_VST3 KavolineHost KavolineArdourPropertyProbe)
add_dependencies(KavolineSuites Kavoline_LV2)

# The LV2 editor (the plug-in's LV2 UI) in our host's window: the picture is kept as an artifact.
add_test(NAME KavolineLv2EditorScreenshot
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/e2e/run-isolated.sh" --timeout 120 --
        $<TARGET_FILE:KavolineHost> screenshot ${KAVOLINE_LV2_BUNDLE}
        "${CMAKE_BINARY_DIR}/artifacts/lv2-editor-screenshot.png")
set_tests_properties(KavolineLv2EditorScreenshot PROPERTIES TIMEOUT 180 LABELS "gui;editor;lv2")

# Audio through jalv on a dummy JACK server. Not in sanitizer builds: jalv is not instrumented, so
# it cannot load a sanitizer build of the plug-in.
if(NOT KAVOLINE_SANITIZE)
    # Automation in Ardour's Lua session tool, where the package is installed (skipped otherwise).
    add_test(NAME KavolineLv2InArdourAutomation
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/lv2/ardour-automation.sh" ${KAVOLINE_LV2_BUNDLE})
    set_tests_properties(KavolineLv2InArdourAutomation PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 LABELS "lv2")

    add_test(NAME KavolineLv2InJalv COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/lv2/jalv-mix-zero.sh" ${KAVOLINE_LV2_BUNDLE})
    set_tests_properties(KavolineLv2InJalv PROPERTIES TIMEOUT 120 LABELS "lv2")
endif()

# The LV2 in our host, stressed the way hosts do (no editors): no allocation and no lock of the
# plug-in's on the audio thread, parameter reports and host changes included.
add_test(NAME KavolineLv2HostTorture
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/e2e/run-isolated.sh" --timeout 200 --
        $<TARGET_FILE:KavolineHost> torture --plugin ${KAVOLINE_LV2_BUNDLE}
        --instances 3 --rounds 12 --round-ms 600 --seed 20261216)
set_tests_properties(KavolineLv2HostTorture PROPERTIES TIMEOUT 240 LABELS "lv2")
