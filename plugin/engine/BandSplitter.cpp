/*
 * Turns three crossover frequencies into filter coefficients and packs them into the SIMD lanes of
 * a two-level filter tree. The sample rate has to arrive first, since both the coefficients and
 * the upper limit on a cutoff depend on it; the cutoffs follow, and loading them into the tree is
 * what makes them audible. The scalar filters only hold numbers, while the running filter state
 * lives in the tree, so new cutoffs take effect without clearing it.
 */
#include "BandSplitter.h"

void KavolineBandSplitter::CrossoverFilter::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
    update();
}

void KavolineBandSplitter::CrossoverFilter::setCutoffFrequency (float hz)
{
    jassert (juce::isPositiveAndBelow (hz, (float) (sampleRate * 0.5)));
    cutoff = hz;
    update();
}

void KavolineBandSplitter::CrossoverFilter::update()
{
    // The arithmetic of juce::dsp::LinkwitzRileyFilter<float>, types and rounding included.
    g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    R2 = (float) std::sqrt (2.0);
    // Reciprocal of the section's feedback denominator, so process() gets the high-pass output
    // with one multiplication. At a quarter of the sample rate g is 1 and h is 1 / (2 + 1.414),
    // about 0.293.
    h = (float) (1.0 / (1.0 + R2 * g + g * g));
}

void KavolineBandSplitter::Section::setCoefficients (const std::array<const CrossoverFilter*, Lanes::size()>& filters) noexcept
{
    alignas (Lanes::SIMDRegisterSize) float gs[Lanes::size()], r2gs[Lanes::size()], hs[Lanes::size()], r2s[Lanes::size()];

    for (size_t lane = 0; lane < Lanes::size(); ++lane)
    {
        // Every lane needs a non-null filter, including lanes past the fourth.
        const auto& filter = *filters[lane];
        gs[lane] = filter.g;
        r2gs[lane] = filter.R2 + filter.g;
        hs[lane] = filter.h;
        r2s[lane] = filter.R2;
    }

    g = Lanes::fromRawArray (gs);
    R2g = Lanes::fromRawArray (r2gs);
    h = Lanes::fromRawArray (hs);
    R2 = Lanes::fromRawArray (r2s);
}

//==============================================================================
void KavolineBandSplitter::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (auto* filter : { &midSplitFilter, &lowSplitFilter, &highSplitFilter })
        filter->setSampleRate (sampleRate);

    // Multiplied with the first level's outputs, these make the second level's input (L lower, L
    // upper, R lower, R upper).
    tree.lowerHalf = lanes (1.0f, 0.0f, 1.0f, 0.0f);
    tree.upperHalf = lanes (0.0f, 1.0f, 0.0f, 1.0f);
    loadCoefficients();
    reset();
}

void KavolineBandSplitter::reset()
{
    for (auto* section : { &tree.first, &tree.second })
        section->s1 = section->s2 = section->s3 = section->s4 = Lanes::expand (0.0f);
}

void KavolineBandSplitter::loadCoefficients() noexcept
{
    // Lanes past the fourth (wider registers) repeat the last filter and carry nothing.
    std::array<const CrossoverFilter*, Lanes::size()> first {}, second {};
    first.fill (&midSplitFilter);
    second.fill (&highSplitFilter);
    second[0] = second[2] = &lowSplitFilter;

    tree.first.setCoefficients (first);
    tree.second.setCoefficients (second);
}

void KavolineBandSplitter::keepRightChannel (const Tree& before) noexcept
{
    // Lanes 2 and 3 are the right channel on both levels; the left channel's lanes keep their new
    // states.
    for (auto [now, then] : { std::make_pair (&tree.first, &before.first), std::make_pair (&tree.second, &before.second) })
    {
        for (auto [state, saved] : { std::make_pair (&now->s1, &then->s1), std::make_pair (&now->s2, &then->s2),
                                     std::make_pair (&now->s3, &then->s3), std::make_pair (&now->s4, &then->s4) })
        {
            state->set (2, saved->get (2));
            state->set (3, saved->get (3));
        }
    }
}

bool KavolineBandSplitter::noteCrossoverChanges (float c1, float c2, float c3)
{
    // Moves of 0.1 Hz or less are ignored, so slow automation does not recompute coefficients every block.
    auto changed = false;
    const float values[] { c1, c2, c3 };

    for (size_t i = 0; i < lastCrossovers.size(); ++i)
    {
        // Compares with the last noted value, not the last one seen, so slow drift adds up: from
        // 1000 Hz, 1000.06 is ignored but 1000.12 counts.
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
    loadCoefficients();
}
