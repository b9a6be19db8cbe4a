/*
 * Fills the gaps between an LV2 host's position reports. The processor subclass puts the
 * continuation between the host's play head and the base class, so the base processBlock reads its
 * position there. Each block is counted after it has been processed, and a new report restarts the
 * count.
 */
#include "Lv2Transport.h"

juce::Optional<juce::AudioPlayHead::PositionInfo> Lv2TransportContinuation::getPosition() const
{
    if (source != nullptr)
    {
        if (auto reported = source->getPosition())
        {
            last = reported;
            samplesSinceLast = 0;
            return reported;
        }
    }

    // Without a report, while stopped, or with no samples counted since, the last value already
    // holds.
    if (! last.hasValue() || ! last->getIsPlaying() || samplesSinceLast == 0)
        return last;

    // Rolling since the last report: the same tempo, moved on by the samples played.
    auto position = *last;
    const auto seconds = (double) samplesSinceLast / sampleRate;
    if (const auto samples = last->getTimeInSamples())
        position.setTimeInSamples (*samples + samplesSinceLast);
    // At 48000 Hz, 24000 samples add 0.5 seconds; at 120 bpm that is 0.5 * 120 / 60 = 1 quarter
    // note.
    if (const auto time = last->getTimeInSeconds())
        position.setTimeInSeconds (*time + seconds);
    if (const auto bpm = last->getBpm(); bpm.hasValue())
        if (const auto ppq = last->getPpqPosition())
            position.setPpqPosition (*ppq + seconds * *bpm / 60.0);
    return position;
}

void Lv2TransportContinuation::advance (int numSamples) noexcept
{
    if (last.hasValue() && last->getIsPlaying())
        samplesSinceLast += numSamples;
}

//==============================================================================
void KavolineLv2AudioProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    transport.setSource (newPlayHead);
    // Null is passed on as null, so the base class can still tell that there is no play head.
    KavolineAudioProcessor::setPlayHead (newPlayHead != nullptr ? &transport : nullptr);
}

void KavolineLv2AudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    transport.setSampleRate (sampleRate);
    KavolineAudioProcessor::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
}

void KavolineLv2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    KavolineAudioProcessor::processBlock (buffer, midi);
    // Must follow the base call: a block's position is that of its first sample, so its own length
    // counts only for the next one.
    transport.advance (buffer.getNumSamples());
}
