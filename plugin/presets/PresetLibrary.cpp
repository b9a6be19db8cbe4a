// The library on disk: its folders below the home folder, which names may become files there,
// and the presets it holds.
#include "BrelamonPresetManager.h"
#include "PresetFiles.h"

using namespace kavoline::presets;

BrelamonPresetManager::BrelamonPresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& pluginNameToUse)
    : valueTreeState (state), pluginName (pluginNameToUse)
{
}

//==============================================================================
juce::File BrelamonPresetManager::getPresetsDirectory() const
{
    // For the plug-in name "Kavoline" this gives Library/Kavoline/Presets in the home folder. It
    // only builds the path and creates nothing.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library").getChildFile (pluginName).getChildFile ("Presets");
}

juce::File BrelamonPresetManager::getFactoryDirectory() const { return getPresetsDirectory().getChildFile ("Factory"); }
juce::File BrelamonPresetManager::getUserDirectory() const    { return getPresetsDirectory().getChildFile ("User"); }

// Accepts a name only if it stays a single file name inside its folder, since a slash or ".."
// could lead out of it. Under NameRules::windows "a:b" fails too; otherwise it passes.
bool BrelamonPresetManager::isSafePresetName (const juce::String& name, NameRules rules)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    const auto windows = rules == NameRules::windows;

    // The loop goes by whole characters, not bytes, so accented letters pass.
    for (auto c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || (windows && (c == '\\' || c == ':')))
            return false;

    return ! (windows && isWindowsDeviceName (name));
}

bool BrelamonPresetManager::isWindowsDeviceName (const juce::String& name)
{
    // "CON.json", "nul.v2.json" or "COM1 .json" open a device on Windows, not a file.
    static const auto devices = []
    {
        // Built once, on the first call, then shared: 6 fixed names plus 12 for each of the 2
        // ports, 30 in all.
        juce::StringArray names { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" };

        for (const auto* port : { "COM", "LPT" })
        {
            for (int n = 1; n <= 9; ++n)
                names.add (port + juce::String (n));

            // These strings are UTF-8 bytes, so they go through CharPointer_UTF8; juce::String
            // expects ASCII from a plain char pointer.
            for (const auto* superscript : { "\xc2\xb9", "\xc2\xb2", "\xc2\xb3" })
                names.add (port + juce::String (juce::CharPointer_UTF8 (superscript)));
        }

        return names;
    }();

    // The text before the first dot is compared whole and regardless of case: "nul.v2" gives "nul"
    // and matches, "console" does not.
    return devices.contains (name.upToFirstOccurrenceOf (".", false, false).trimEnd(), true);
}

// Returns true when the caller must stop. The callers test for an empty name first, so that case
// leaves no log line.
bool BrelamonPresetManager::refuseUnsafeName (const juce::String& name) const
{
    if (isSafePresetName (name))
        return false;

    // Quoted and escaped, so that a name with a line break still makes one log line.
    files::log ("Refused preset name that is not a plain file name: " + juce::JSON::toString (name));
    return true;
}

bool BrelamonPresetManager::isFactoryPreset (const juce::String& name) const
{
    return isSafePresetName (name) && files::presetFile (getFactoryDirectory(), name).existsAsFile();
}

juce::StringArray BrelamonPresetManager::getPresetList() const
{
    juce::StringArray names;

    const auto addNamesFrom = [&names] (const juce::File& folder)
    {
        if (! folder.isDirectory())
            return;

        // Subfolders are not searched. A name found in both folders is listed once, and loadPreset
        // then opens the factory file.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + files::extension))
            names.addIfNotAlreadyThere (file.getFileNameWithoutExtension());
    };

    addNamesFrom (getFactoryDirectory());
    addNamesFrom (getUserDirectory());
    // Sorted without regard to case; stepping to the next or previous preset follows this order.
    names.sort (true);
    return names;
}
