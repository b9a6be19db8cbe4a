#include "PluginEditor.h"

KavolineAudioProcessorEditor::KavolineAudioProcessorEditor (KavolineAudioProcessor& p)
    : AudioProcessorEditor (&p), processorRef (p)
{
    setSize (850, 550);
}

KavolineAudioProcessorEditor::~KavolineAudioProcessorEditor() { stopTimer(); }
void KavolineAudioProcessorEditor::resized() {}
void KavolineAudioProcessorEditor::timerCallback() {}
