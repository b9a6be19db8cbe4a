#include "HostCommands.h"

#include <iostream>

namespace host
{
    int runTorture (const juce::StringArray&)
    {
        std::cerr << "torture: not built yet\n";
        return 1;
    }
}
