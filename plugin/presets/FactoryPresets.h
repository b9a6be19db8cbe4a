#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The factory presets: a fixed table of settings, written into the parameters on request and
    installed as files of the preset library (BrelamonPresetManager::installFactoryPresets). */
namespace kavoline::presets
{
    inline constexpr int numFactoryPresets = 12;

    /** The version of the table; the installed files are written again when it changes. */
    extern const juce::String factoryPresetsVersion;

    /** The name of factory preset `index` (0..11); empty for other indices. */
    juce::String factoryPresetName (int index);

    /** Writes factory preset `index` (0..11) into the parameters; other indices do nothing. */
    void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, int index);
}
