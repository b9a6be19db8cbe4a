#include "BandSplitter.h"

void KavolineBandSplitter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec { sampleRate, 1, 2 };

    for (auto* filter : { &midSplitFilter, &lowSplitFilter, &highSplitFilter })
        filter->prepare (spec);
}

void KavolineBandSplitter::reset()
{
    for (auto* filter : { &midSplitFilter, &lowSplitFilter, &highSplitFilter })
        filter->reset();
}

bool KavolineBandSplitter::noteCrossoverChanges (float c1, float c2, float c3)
{
    // Moves of 0.1 Hz or less are ignored, so slow automation does not recompute coefficients every block.
    auto changed = false;
    const float values[] { c1, c2, c3 };

    for (size_t i = 0; i < lastCrossovers.size(); ++i)
    {
        if (std::abs (values[i] - lastCrossovers[i]) > 0.1f)
        {
            lastCrossovers[i] = values[i];
            changed = true;
        }
    }

    return changed;
}

void KavolineBandSplitter::assignCrossoverCutoffs (float c1, float c2, float c3)
{
    // Sorting network: minimum, median and maximum whatever the order, ties included.
    const auto a = juce::jmin (c2, c1), b = juce::jmax (c1, c2);
    const auto m = juce::jmin (c3, b), high = juce::jmax (b, c3);
    const auto low = juce::jmin (m, a), mid = juce::jmax (a, m);

    // The filter needs its cutoff below Nyquist; the parameter range reaches 20 kHz.
    const auto limit = [this] (float hz) { return juce::jmin (hz, (float) (sampleRate * 0.499)); };
    midSplitFilter.setCutoffFrequency (limit (mid));
    lowSplitFilter.setCutoffFrequency (limit (low));
    highSplitFilter.setCutoffFrequency (limit (high));
}
