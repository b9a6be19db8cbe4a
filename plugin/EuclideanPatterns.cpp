/*
 * Spreads pulses evenly over a band's steps and stores one on/off pattern per band.
 */
#include "PluginProcessor.h"

std::array<bool, KavolineAudioProcessor::maxSteps> KavolineAudioProcessor::generateEuclidean (int steps, int pulses, int offset)
{
    std::array<bool, maxSteps> pattern {};
    steps = juce::jmin (steps, maxSteps);
    pulses = juce::jmin (pulses, steps);

    if (steps <= 0 || pulses <= 0)
        return pattern;

    // Bucket fill: a cell sounds whenever the accumulated pulses overflow the step count.
    for (int i = 0, bucket = 0; i < steps; ++i)
    {
        // With 8 steps and 3 pulses the bucket reads 3, 6, 9: step 2 sounds and 1 carries over,
        // then steps 5 and 7 sound.
        bucket += pulses;
        if (bucket >= steps)
        {
            pattern[(size_t) i] = true;
            bucket -= steps;
        }
    }

    // Rotates left within the used steps only: offset 2 moves hits 2, 5, 7 to 0, 3, 5.
    if (offset > 0 && offset < steps)
        std::rotate (pattern.begin(), pattern.begin() + offset, pattern.begin() + steps);

    return pattern;
}

void KavolineAudioProcessor::updateEuclideanPatterns()
{
    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const auto& params = bandParams[band];
        const auto bandSteps = (int) params.steps->load();
        // A band step count below 2 falls back to the Euclidean step count.
        const auto length = bandSteps >= 2 ? bandSteps : (int) params.eucSteps->load();
        euclideanPatterns[band] = generateEuclidean (length, (int) params.eucPulses->load(), (int) params.eucOffset->load());
    }
}
