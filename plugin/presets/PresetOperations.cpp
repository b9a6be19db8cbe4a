// What the page asks of the library: save, load, delete, and step to the next or previous preset.
#include "BrelamonPresetManager.h"
#include "PresetFiles.h"

using namespace kavoline::presets;

bool BrelamonPresetManager::savePreset (const juce::String& name)
{
    if (name.isEmpty() || refuseUnsafeName (name))
        return false;

    // Refused before anything is written: loadPreset prefers the factory file, so a user preset
    // under this name could not be loaded by name.
    if (isFactoryPreset (name))
    {
        files::log ("Cannot overwrite factory preset: " + name);
        return false;
    }

    getUserDirectory().createDirectory();

    // The object from createPresetObject is a temporary that lives until the whole expression
    // ends, so the pointer from get() stays good during the write.
    if (! files::writeJsonFile (files::presetFile (getUserDirectory(), name), createPresetObject (true).get()))
        return false;

    // Set only once the write has worked, so a failed save leaves the current name as it was.
    currentPresetName = name;
    files::log ("Preset saved: " + name);
    return true;
}

bool BrelamonPresetManager::loadPreset (const juce::String& name)
{
    if (name.isEmpty() || refuseUnsafeName (name))
        return false;

    const auto factoryFile = files::presetFile (getFactoryDirectory(), name);
    // The factory file wins when both folders hold the name.
    const auto file = factoryFile.existsAsFile() ? factoryFile : files::presetFile (getUserDirectory(), name);

    if (! file.existsAsFile())
    {
        files::log ("Preset not found: " + name);
        return false;
    }

    if (! applyPresetText (file.loadFileAsString()))
        return false;

    currentPresetName = name;
    files::log ("Preset loaded: " + name);
    return true;
}

bool BrelamonPresetManager::loadPresetFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        files::log ("File not found: " + file.getFullPathName());
        return false;
    }

    if (! applyPresetText (file.loadFileAsString()))
    {
        files::log ("Failed to parse preset file: " + file.getFullPathName());
        return false;
    }

    // The file can lie anywhere, so this name need not be in the library; next and previous then
    // start at the first preset.
    currentPresetName = file.getFileNameWithoutExtension();
    files::log ("Preset loaded from file: " + file.getFullPathName());
    return true;
}

bool BrelamonPresetManager::deletePreset (const juce::String& name)
{
    if (name.isEmpty() || refuseUnsafeName (name))
        return false;

    if (isFactoryPreset (name))
    {
        files::log ("Cannot delete factory preset: " + name);
        return false;
    }

    const auto file = files::presetFile (getUserDirectory(), name);

    if (! file.existsAsFile() || ! file.deleteFile())
        return false;

    // Only the name falls back here; the parameters are left alone.
    if (currentPresetName == name)
        currentPresetName = "Default";

    return true;
}

//==============================================================================
juce::String BrelamonPresetManager::getNextPresetName() const
{
    const auto names = getPresetList();
    const auto index = names.indexOf (currentPresetName);

    // With an empty library the current name is kept, where names[0] would give an empty string.
    if (names.isEmpty())
        return currentPresetName;

    // A current name that is not listed leads to the first preset. Otherwise the modulo wraps:
    // with 12 names, index 11 goes to (11 + 1) % 12 = 0.
    return index < 0 ? names[0] : names[(index + 1) % names.size()];
}

juce::String BrelamonPresetManager::getPreviousPresetName() const
{
    const auto names = getPresetList();
    const auto index = names.indexOf (currentPresetName);

    if (names.isEmpty())
        return currentPresetName;

    // The size is added first to keep the left side from going negative: with 12 names, index 0
    // gives (0 + 12 - 1) % 12 = 11, whereas -1 % 12 is -1 in C++.
    return index < 0 ? names[0] : names[(index + names.size() - 1) % names.size()];
}
