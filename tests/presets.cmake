# Factory presets, the preset library on disk and the state blob.
kavoline_add_test(KavolinePresetTests
    presets/FactoryPresetTests.cpp
    presets/PresetLibraryTests.cpp
    processor/StateTests.cpp
    presets/FuzzCorpusTests.cpp)
