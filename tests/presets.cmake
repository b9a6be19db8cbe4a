# Factory presets, the preset library on disk and the state blob.
kavoline_add_test(KavolinePresetTests
    FactoryPresetTests.cpp
    PresetLibraryTests.cpp
    StateTests.cpp
    FuzzCorpusTests.cpp)
