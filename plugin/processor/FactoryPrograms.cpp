// The factory presets as the host's program list. Selecting a program only records it; presets
// are applied from the page.
#include "PluginProcessor.h"

int KavolineAudioProcessor::getNumPrograms() { return numFactoryPresets; }
int KavolineAudioProcessor::getCurrentProgram() { return currentProgram; }

void KavolineAudioProcessor::setCurrentProgram (int index)
{
    if (juce::isPositiveAndBelow (index, numFactoryPresets))
        currentProgram = index;
}

const juce::String KavolineAudioProcessor::getProgramName (int index)
{
    return kavoline::presets::factoryPresetName (index);
}

void KavolineAudioProcessor::changeProgramName (int, const juce::String&) {}

void KavolineAudioProcessor::loadPreset (int index)
{
    kavoline::presets::applyFactoryPreset (apvts, index);
}
