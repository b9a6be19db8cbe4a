#include "PluginProcessor.h"

void KavolineAudioProcessor::assignCrossoverCutoffs (float c1, float c2, float c3)
{
    // Sorting network: minimum, median and maximum whatever the order, ties included.
    const auto a = juce::jmin (c2, c1), b = juce::jmax (c1, c2);
    const auto m = juce::jmin (c3, b), high = juce::jmax (b, c3);
    const auto low = juce::jmin (m, a), mid = juce::jmax (a, m);

    // The filter needs its cutoff below Nyquist; the parameter range reaches 20 kHz.
    const auto limit = [this] (float hz) { return juce::jmin (hz, (float) (currentSampleRate * 0.499)); };
    midSplitFilter.setCutoffFrequency (limit (mid));
    lowSplitFilter.setCutoffFrequency (limit (low));
    highSplitFilter.setCutoffFrequency (limit (high));
}

void KavolineAudioProcessor::computeGateTiming (float attackMs, float releaseMs)
{
    const auto a = juce::jmax (attackMs, 2.0f);
    const auto r = juce::jmax (releaseMs, 2.0f);
    const auto sr = (float) currentSampleRate;

    for (auto& gate : bandGates)
    {
        gate.attackIncrement = 1.0f / juce::jmax (a * 0.001f * sr, 1.0f);
        gate.releaseDecrement = 1.0f / juce::jmax (r * 0.001f * sr, 1.0f);
    }

    lastAttackMs = a;
    lastReleaseMs = r;
}

void KavolineAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Audio passes through unchanged until the sequencer is in place.
}

int KavolineAudioProcessor::calculateCurrentStep (double, int, int, float) { return 0; }
float KavolineAudioProcessor::getTargetGainForBand (int, int) const { return 1.0f; }
int KavolineAudioProcessor::effectiveRateIndex (int, int globalRate) const { return globalRate; }
int KavolineAudioProcessor::effectiveStepCount (int, int globalSteps) const { return globalSteps; }
