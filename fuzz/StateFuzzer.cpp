// Feeds arbitrary bytes to setStateInformation, as a host does with a damaged project.
// Beyond crashes and sanitizer reports it checks that every parameter stays usable, and that
// whatever a blob left behind saves, restores and saves again to the same bytes.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

namespace
{
    juce::MemoryBlock saved, savedAgain; // kept between inputs: no allocation for each save

    void requireStableRoundTrip (KavolineAudioProcessor& p)
    {
        p.getStateInformation (saved);
        kavoline::fuzz::require (saved.getSize() > 9, "saving after a restore gave no blob");

        p.setStateInformation (saved.getData(), (int) saved.getSize());
        kavoline::fuzz::requireSaneParameters();

        p.getStateInformation (savedAgain);
        kavoline::fuzz::require (savedAgain == saved, "save, restore, save gave other bytes");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace kavoline::fuzz;

    auto& p = processor();
    const auto before = p.apvts.state;
    p.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));

    // A refused blob changes nothing; only a restored one needs the checks.
    if (p.apvts.state != before)
    {
        requireSaneParameters();
        requireStableRoundTrip (p);
    }

    finishInput();
    return 0;
}
