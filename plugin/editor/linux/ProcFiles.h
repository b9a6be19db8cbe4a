#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Reading the kernel's process files below /proc (Linux). */
namespace kavoline::proc
{
    /** The whole of a file below /proc (which reports a size of 0, so JUCE's loaders stop early). */
    juce::MemoryBlock readFile (const juce::String& path);

    juce::String readText (const juce::String& path);

    /** The arguments of a process (its id, or "self"), as it was started. */
    juce::StringArray commandLineOf (const juce::String& pid);

    /** The process ids listed in a text (a "children" file). */
    std::vector<int> pidsIn (const juce::String& text);

    /** The children of every thread of a process. */
    std::vector<int> childrenOf (int pid);
}
