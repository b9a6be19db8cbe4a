// Feeds arbitrary bytes to the preset library as the text of a preset file, read and applied the
// way loadPreset and loadPresetFromFile do it.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace kavoline::fuzz;

    auto& p = processor();
    const auto text = juce::String::createStringFromData (data, (int) juce::jmin (size, (std::size_t) 1 << 24));

    // Text that is not applied changes nothing.
    if (p.presetManager.applyPresetText (text))
        requireSaneParameters();

    finishInput();
    return 0;
}
