# The LV2 bundle in our host beside the VST3 (JUCE's LV2 hosting), and in hosts we did not write:
# Debian's lilv tools (lv2ls, lv2info) and jalv on a JACK server with its dummy driver.
kavoline_add_test(KavolineLv2Tests lv2/Lv2Tests.cpp)
target_compile_definitions(KavolineLv2Tests PRIVATE KAVOLINE_LV2="${KAVOLINE_LV2_BUNDLE}"
    KAVOLINE_LV2_HELPER="$<TARGET_FILE:juce_lv2_helper>")
add_dependencies(KavolineLv2Tests Kavoline_LV2 Kavoline_VST3 KavolineHost)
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
    add_test(NAME KavolineLv2InJalv COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/lv2/jalv-mix-zero.sh" ${KAVOLINE_LV2_BUNDLE})
    set_tests_properties(KavolineLv2InJalv PROPERTIES TIMEOUT 120 LABELS "lv2")
endif()
