# Settings shared by every target that compiles JUCE code.
function(kavoline_juce_settings target)
    target_compile_definitions(${target} PRIVATE ${KAVOLINE_JUCE_SYSTEM_LIBS}
        JUCE_WEB_BROWSER=1 JUCE_USE_CURL=0 JUCE_VST3_CAN_REPLACE_VST2=0 JUCE_DISPLAY_SPLASH_SCREEN=0)
    target_link_libraries(${target} PRIVATE ZLIB::ZLIB PNG::PNG JPEG::JPEG
        juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
endfunction()

# Lets a test or tool use the plug-in's shared code without compiling JUCE's modules again:
# it takes the include paths and definitions of the shared code library and links against it.
function(kavoline_link_shared_code target)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Kavoline,INCLUDE_DIRECTORIES> "${CMAKE_SOURCE_DIR}/plugin")
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Kavoline,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE Kavoline)
endfunction()
