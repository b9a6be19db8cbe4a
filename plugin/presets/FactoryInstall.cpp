// The factory set on disk: written once per version of the factory table, below Factory.
#include "BrelamonPresetManager.h"
#include "FactoryPresets.h"
#include "PresetFiles.h"

using namespace kavoline::presets;

bool BrelamonPresetManager::writeFactoryPresetFile (const juce::File& file) const
{
    auto preset = createPresetObject (false);
    preset->setProperty ("factory", true);
    return files::writeJsonFile (file, preset.get());
}

void BrelamonPresetManager::installFactoryPresets()
{
    const auto factoryFolder = getFactoryDirectory();
    const auto stamp = factoryFolder.getChildFile (".version");

    if (factoryFolder.isDirectory() && stamp.existsAsFile()
        && stamp.loadFileAsString().trimEnd() == factoryPresetsVersion)
        return;

    // An old or damaged factory set goes completely, files added by hand included.
    if (factoryFolder.isDirectory())
        factoryFolder.deleteRecursively();

    factoryFolder.createDirectory();

    // Each preset goes on top of the one before, so a file also carries what its preset leaves alone.
    for (int index = 0; index < numFactoryPresets; ++index)
    {
        applyFactoryPreset (valueTreeState, index);
        writeFactoryPresetFile (factoryFolder.getChildFile (factoryPresetName (index) + ".json"));
    }

    applyFactoryPreset (valueTreeState, 0);

    // A failed write leaves no stamp, so the next instance tries again.
    stamp.replaceWithText (factoryPresetsVersion + "\n", false, false, "\r\n");
    juce::Logger::outputDebugString ("[Kavoline] Factory presets initialized: " + juce::String (numFactoryPresets));
}
