#pragma once

#include "PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

class KavolineAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::Timer
{
public:
    explicit KavolineAudioProcessorEditor (KavolineAudioProcessor&);
    ~KavolineAudioProcessorEditor() override;

    void resized() override;

private:
    void timerCallback() override;

    KavolineAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavolineAudioProcessorEditor)
};
