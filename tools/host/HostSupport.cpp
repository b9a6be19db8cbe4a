/*
 * Finds and loads the plug-in that a sub-command works on, and reads option values out of its
 * arguments. Loading goes through the format helpers: the path or URI picks the format, the format
 * lists the types it finds there, and the first of them is instantiated.
 */
#include "HostCommands.h"

namespace host
{
    juce::String option (const juce::StringArray& args, const juce::String& name, const juce::String& fallback)
    {
        const auto index = args.indexOf (name);
        // The first occurrence of the name counts. A name in last place has no value after it and
        // gives the fallback.
        return index >= 0 && index + 1 < args.size() ? args[index + 1] : fallback;
    }

    juce::String defaultPluginPath()
    {
        const auto installed = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Kavoline.vst3");
        if (installed.isDirectory())
            return installed.getFullPathName();

        return KAVOLINE_BUILT_VST3;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& bundlePath, double sampleRate,
                                                           int blockSize, juce::String& error)
    {
        const auto format = formatFor (bundlePath);
        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, pluginIdentifier (bundlePath));

        if (types.isEmpty())
        {
            error = "no " + format->getName() + " plug-in found in " + bundlePath;
            if (isLv2 (bundlePath))
                error << " (an LV2 host loads each URI once, from the first bundle it finds: is the same plug-in in ~/.lv2?)";
            return {};
        }

        // A failure here returns null as well, with the reason left in error by the format.
        return format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    }
}
