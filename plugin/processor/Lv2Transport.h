#pragma once

#include "PluginProcessor.h"

/** The transport as an LV2 host reports it. An LV2 host sends the position only when the
    transport changes (at start, stop, a locate or a tempo change) and leaves it to the plug-in
    to count on between; JUCE's LV2 wrapper gives the processor a position only in the blocks
    that carry one. This play head carries the last reported position on by the samples played
    since, so the sequencer follows a rolling LV2 transport as it follows a VST3 host's.
    Audio thread only, after construction; allocates nothing. */
class Lv2TransportContinuation : public juce::AudioPlayHead
{
public:
    void setSource (juce::AudioPlayHead* newSource) noexcept { source = newSource; }
    void setSampleRate (double newRate) noexcept { sampleRate = newRate; }

    juce::Optional<PositionInfo> getPosition() const override;

    /** Called after each processed block with its length. */
    void advance (int numSamples) noexcept;

private:
    juce::AudioPlayHead* source = nullptr;
    double sampleRate = 44100.0;
    mutable juce::Optional<PositionInfo> last;
    mutable juce::int64 samplesSinceLast = 0;
};

/** The processor as the LV2 wrapper creates it: the same plug-in, reading the host's transport
    through Lv2TransportContinuation. */
class KavolineLv2AudioProcessor : public KavolineAudioProcessor
{
public:
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    using KavolineAudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

private:
    Lv2TransportContinuation transport;
};
