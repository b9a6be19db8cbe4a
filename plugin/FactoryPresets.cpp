/*
 * Answers the host's questions about programs from a fixed list of names and a remembered index.
 */
#include "PluginProcessor.h"

namespace
{
    // The position in this list is the program number, so reordering the names renumbers the
    // programs for the host.
    const juce::StringArray presetNames { "Init", "Classic Sidechain", "Trance Gate 16th", "Dubstep Pulse",
                                          "Ambient Shimmer", "Polymetric Machine", "Bass Foundation", "Hi-Hat Chop",
                                          "Phase Cascade", "Euclidean Groove", "Half-Time Feel", "Triplet Bounce" };
}

int KavolineAudioProcessor::getNumPrograms() { return numFactoryPresets; }
int KavolineAudioProcessor::getCurrentProgram() { return currentProgram; }

void KavolineAudioProcessor::setCurrentProgram (int index)
{
    // Selecting a program only records it; presets are applied from the page.
    if (juce::isPositiveAndBelow (index, numFactoryPresets))
        currentProgram = index;
}

const juce::String KavolineAudioProcessor::getProgramName (int index)
{
    // Valid indices run from 0 to numFactoryPresets - 1; a negative or larger index yields an
    // empty name.
    return juce::isPositiveAndBelow (index, numFactoryPresets) ? presetNames[index] : juce::String();
}

void KavolineAudioProcessor::changeProgramName (int, const juce::String&) {}

void KavolineAudioProcessor::loadPreset (int) {}

void KavolineAudioProcessor::installFactoryPresets() {}
