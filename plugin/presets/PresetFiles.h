#pragma once

#include <juce_core/juce_core.h>

/** What the preset library's files have in common: their extension, the version of their
    format, where a preset's file lies and how one is written. Private to the preset code. */
namespace kavoline::presets::files
{
    inline const juce::String formatVersion { "1.0.0" };
    inline const juce::String extension { ".json" };

    inline void log (const juce::String& message)
    {
        juce::Logger::outputDebugString ("[PresetManager] " + message);
    }

    /** The file of a preset in a folder. Not getChildFile: that reads a leading '~' as the home
        folder, and a name is only ever a file name. */
    inline juce::File presetFile (const juce::File& folder, const juce::String& name)
    {
        return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name + extension);
    }

    inline bool writeJsonFile (const juce::File& file, const juce::var& json)
    {
        return file.replaceWithText (juce::JSON::toString (json, true));
    }
}
