// Feeds arbitrary bytes to setStateInformation, as a host does with a damaged project.
// Beyond crashes and sanitizer reports it checks that every parameter stays usable, and that
// saving and restoring again after any blob keeps working. (Byte-for-byte stability of that second
// round trip does not hold for some damaged blobs yet; see regression-unstable-round-trip.bin.)
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace kavoline::fuzz;

    auto& p = processor();
    p.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));
    requireSaneParameters (p);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    require (saved.getSize() > 9, "saving after a restore gave no blob");
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    requireSaneParameters (p);
    return 0;
}
