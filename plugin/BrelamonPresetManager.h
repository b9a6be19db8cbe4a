#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** The preset library on disk: Library/<plugin>/Presets/{Factory,User} below the home folder,
    one one-line JSON file per preset. Every operation runs on the message thread.
*/
class BrelamonPresetManager
{
public:
    BrelamonPresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& pluginNameToUse);

    juce::File getPresetsDirectory() const;
    bool isFactoryPreset (const juce::String& name) const;
    juce::StringArray getPresetList() const;

    bool savePreset (const juce::String& name);
    bool loadPreset (const juce::String& name);
    bool loadPresetFromFile (const juce::File& file);
    bool deletePreset (const juce::String& name);

    juce::String getNextPresetName() const;
    juce::String getPreviousPresetName() const;

    bool applyPresetJson (const juce::var& json);
    bool applyPresetText (const juce::String& text);

    /** Writes the current parameters as a factory preset file (used while installing the factory set). */
    bool writeFactoryPresetFile (const juce::File& file) const;

    std::unique_ptr<juce::XmlElement> createStateXml();
    void restoreStateFromXml (const juce::XmlElement& xml);

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String pluginName;
    juce::String currentPresetName { "Default" };
    std::function<juce::var()> getCustomState;
    std::function<void (const juce::var&)> setCustomState;
};
