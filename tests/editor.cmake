# Editor bridge: the parts that need no web view, tested directly.
kavoline_add_test(KavolineEditorTests
    editor/WebResourcesTests.cpp
    editor/PageScriptsTests.cpp
    editor/LevelFeedTests.cpp
    editor/NativeFunctionsTests.cpp
    editor/EditHistoryTests.cpp
    editor/EditorScaleTests.cpp
    editor/RelayTests.cpp
    editor/PagePictureTests.cpp
    editor/WebViewFallbackTests.cpp
    "${CMAKE_SOURCE_DIR}/tools/host/PagePicture.cpp")
target_include_directories(KavolineEditorTests PRIVATE "${CMAKE_SOURCE_DIR}/tools/host")
target_link_libraries(KavolineEditorTests PRIVATE KavolineWebData)
target_compile_definitions(KavolineEditorTests PRIVATE
    KAVOLINE_WEB_DIR="${CMAKE_SOURCE_DIR}/web"
    KAVOLINE_TEST_PICTURES="${CMAKE_CURRENT_SOURCE_DIR}/editor/pictures"
    KAVOLINE_JUCE_JS_DIR="${JUCE_MODULES_DIR}/juce_gui_extra/native/javascript")

# The editor in the real web view, driven in-process under a virtual display.
add_subdirectory(e2e)
