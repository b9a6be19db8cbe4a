# JUCE's modules are compiled once per build folder: in the plug-in's shared code, with the one set
# of settings below. Our host, the tests, benchmark, soak and end-to-end apps link that same code.
# The shared code can therefore also host VST3 and LV2 plug-ins and run modal loops (our host needs both);
# the plug-in never uses either.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

function(kavoline_juce_settings target)
    target_compile_definitions(${target} PUBLIC
        JUCE_WEB_BROWSER=1
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        # Debian's JUCE tarball carries no bundled zlib/png/jpeg/flac/ogg: the system's libraries.
        JUCE_INCLUDE_ZLIB_CODE=0 JUCE_INCLUDE_PNGLIB_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0
        KAVOLINE_VERSION="${PROJECT_VERSION}")
    target_link_libraries(${target} PUBLIC ZLIB::ZLIB PNG::PNG JPEG::JPEG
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

# What tests, tools and benchmarks share (tests/support): its headers, and the sources named.
function(kavoline_use_test_support target)
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
    foreach(source IN LISTS ARGN)
        target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/${source}")
    endforeach()
endfunction()

# A JUCEApplication of ours (host, end-to-end and stress apps) on the shared code. JUCE starts its
# Linux web-view child by re-running the application's own executable, so these are GUI apps.
function(kavoline_add_app target output_name)
    juce_add_gui_app(${target} PRODUCT_NAME "${output_name}" VERSION "${PROJECT_VERSION}")
    target_sources(${target} PRIVATE ${ARGN})
    # The shared code brings its own JUCE_STANDALONE_APPLICATION; drop the app's copy of it.
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    list(REMOVE_ITEM definitions JUCE_STANDALONE_APPLICATION=1)
    set_target_properties(${target} PROPERTIES COMPILE_DEFINITIONS "${definitions}" OUTPUT_NAME "${output_name}")
    kavoline_link_shared_code(${target})
endfunction()
