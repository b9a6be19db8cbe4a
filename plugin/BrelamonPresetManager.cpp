/*
 * Derives the preset folder from the plugin's name and answers each preset request with a fixed
 * result. Saving, loading, deleting and applying return false and leave the parameters as they
 * are. The parameter state is held by reference, so it must outlive the manager.
 */
#include "BrelamonPresetManager.h"

// Placeholder bodies until the preset library lands.
BrelamonPresetManager::BrelamonPresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& pluginNameToUse)
    : valueTreeState (state), pluginName (pluginNameToUse) {}

juce::File BrelamonPresetManager::getPresetsDirectory() const
{
    // This only composes a path. Nothing is created, so the folder may not exist.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library").getChildFile (pluginName).getChildFile ("Presets");
}

bool BrelamonPresetManager::isFactoryPreset (const juce::String&) const { return false; }
juce::StringArray BrelamonPresetManager::getPresetList() const { return {}; }
bool BrelamonPresetManager::savePreset (const juce::String&) { return false; }
bool BrelamonPresetManager::loadPreset (const juce::String&) { return false; }
bool BrelamonPresetManager::loadPresetFromFile (const juce::File&) { return false; }
bool BrelamonPresetManager::deletePreset (const juce::String&) { return false; }
// Stepping in either direction stays on the current name, "Default" at first.
juce::String BrelamonPresetManager::getNextPresetName() const { return currentPresetName; }
juce::String BrelamonPresetManager::getPreviousPresetName() const { return currentPresetName; }
bool BrelamonPresetManager::applyPresetJson (const juce::var&) { return false; }
bool BrelamonPresetManager::writeFactoryPresetFile (const juce::File&) const { return false; }
// The result is a null pointer, so a caller has to check it before use.
std::unique_ptr<juce::XmlElement> BrelamonPresetManager::createStateXml() { return {}; }
void BrelamonPresetManager::restoreStateFromXml (const juce::XmlElement&) {}
bool BrelamonPresetManager::applyPresetText (const juce::String& t) { return applyPresetJson (juce::JSON::parse (t)); }
