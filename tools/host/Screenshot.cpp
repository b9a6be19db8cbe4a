#include "HostCommands.h"

#include <iostream>

namespace host
{
    int runScreenshot (const juce::StringArray&)
    {
        std::cerr << "screenshot: not built yet\n";
        return 1;
    }
}
