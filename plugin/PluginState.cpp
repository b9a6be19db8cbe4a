/*
 * Host state callbacks that neither write nor read any bytes.
 */
#include "PluginProcessor.h"

void KavolineAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void KavolineAudioProcessor::setStateInformation (const void*, int) {}
