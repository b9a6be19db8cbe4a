#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/** Splits each sample into SUB, LOW, MID and HIGH with three fourth-order Linkwitz-Riley
    crossovers arranged as a tree (the median first, then the lowest on the lower half and the
    highest on the upper half), weights the bands with their gains and sums them. */
class KavolineBandSplitter
{
public:
    /** Clears the filter states of both channels for this sample rate. */
    void prepare (double sampleRate);
    void reset();

    /** Notes the crossovers that moved by more than 0.1 Hz since last noted; true if any did. */
    bool noteCrossoverChanges (float c1, float c2, float c3);

    /** Cutoffs from the three crossovers in any order: median, lowest, highest; each kept below Nyquist. */
    void assignCrossoverCutoffs (float c1, float c2, float c3);

    /** One sample of one channel (0 or 1), split, weighted and summed. */
    float splitAndSum (int channel, float x, const std::array<float, 4>& gains) noexcept
    {
        float lower, upper, sub, low, mid, high;
        midSplitFilter.processSample (channel, x, lower, upper);
        lowSplitFilter.processSample (channel, lower, sub, low);
        highSplitFilter.processSample (channel, upper, mid, high);
        return ((sub * gains[0] + low * gains[1]) + mid * gains[2]) + high * gains[3];
    }

    juce::dsp::LinkwitzRileyFilter<float> midSplitFilter, lowSplitFilter, highSplitFilter;
    std::array<float, 3> lastCrossovers { 0.0f, 0.0f, 0.0f };

private:
    double sampleRate = 44100.0;
};
