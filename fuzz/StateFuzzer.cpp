// Feeds arbitrary bytes to setStateInformation, as a host does with a damaged project.
// Beyond crashes and sanitizer reports it checks that every parameter stays usable and that
// saving what was restored and restoring it again is stable.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace kavoline::fuzz;

    auto& p = processor();
    p.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));
    requireSaneParameters (p);

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    require (first == second, "restoring a saved state and saving again changed the blob");
    return 0;
}
