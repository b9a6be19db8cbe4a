// kavoline-host state: the plug-in's own state blob through a host's save and restore, in either
// format, so that a state saved in one format can be given to the other.
#include "HostCommands.h"

#include <iostream>

namespace host
{
    int runState (const juce::StringArray& args)
    {
        const auto pluginPath = option (args, "--plugin", defaultPluginPath());
        const auto load = option (args, "--load");
        const auto save = option (args, "--save");
        if (save.isEmpty())
        {
            std::cerr << "usage: kavoline-host state [--plugin BUNDLE|URI] [--load IN.bin] --save OUT.bin\n"
                         "  restores the plug-in's own state blob IN.bin through the host (if given), then\n"
                         "  saves the blob that the plug-in writes through the host into OUT.bin\n";
            return 2;
        }

        juce::String error;
        auto plugin = loadPlugin (pluginPath, 48000.0, 512, error);
        if (plugin == nullptr)
        {
            std::cerr << "state: " << error << "\n";
            return 1;
        }

        const auto cwd = juce::File::getCurrentWorkingDirectory();
        if (load.isNotEmpty())
        {
            juce::MemoryBlock blob;
            if (! cwd.getChildFile (load).loadFileAsData (blob) || blob.isEmpty())
            {
                std::cerr << "state: cannot read " << load << "\n";
                return 1;
            }
            if (! restorePluginState (*plugin, blob))
            {
                std::cerr << "state: the host's state has no place for the plug-in's blob\n";
                return 1;
            }
        }

        const auto blob = savePluginState (*plugin);
        if (blob.isEmpty())
        {
            std::cerr << "state: the host's saved state carries no blob of the plug-in\n";
            return 1;
        }

        const auto target = cwd.getChildFile (save);
        if (! target.replaceWithData (blob.getData(), blob.getSize()))
        {
            std::cerr << "state: cannot write " << target.getFullPathName() << "\n";
            return 1;
        }

        std::cout << "state: " << blob.getSize() << " bytes from the " << plugin->getPluginDescription().pluginFormatName
                  << " plug-in into " << target.getFullPathName() << std::endl;
        return 0;
    }
}
