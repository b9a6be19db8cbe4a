#include "HostCommands.h"

#include <iostream>

namespace host
{
    int runRender (const juce::StringArray&)
    {
        std::cerr << "render: not built yet\n";
        return 1;
    }
}
