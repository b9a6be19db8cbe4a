// The processor's output against the reference renders kept in the repository: every factory
// preset, three sample rates, four block sizes, with the parameter script and transport of
// ReferenceRender.cpp. The first 50 ms after each prepare are not compared: the mixer now starts
// at the current "mix" (it used to ramp from fully wet after the first prepare, and from the last
// mix it had played after a later one).

#include "ReferenceRender.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
    juce::File referenceFolder()
    {
        return juce::File (KAVOLINE_REFERENCE_DIR);
    }
}

TEST (EngineEquivalence, EveryPresetRateAndBlockSizeSoundsAsTheReferenceRenders)
{
    constexpr double tolerance = 1.0e-5;
    KavolineAudioProcessor processor;
    auto largest = 0.0, largestChunk = 0.0;
    juce::String where;
    int compared = 0;

    for (int preset = 0; preset < KavolineAudioProcessor::numFactoryPresets; ++preset)
    {
        const auto stored = kavoline::reference::read (kavoline::reference::fileFor (referenceFolder(), preset));
        ASSERT_TRUE (stored.has_value()) << "no readable reference renders for preset " << preset;
        ASSERT_EQ (stored->preset, preset);

        const auto cases = kavoline::reference::casesOf (preset);
        ASSERT_EQ (stored->cases.size(), cases.size());

        for (size_t k = 0; k < cases.size(); ++k)
        {
            const auto& [c, expected] = stored->cases[k];
            ASSERT_EQ (c.sampleRate, cases[k].sampleRate);
            ASSERT_EQ (c.blockSize, cases[k].blockSize);

            const auto label = processor.getProgramName (preset) + ", " + juce::String (c.sampleRate) + " Hz, block "
                             + juce::String (c.blockSize);
            SCOPED_TRACE (label);

            const auto output = kavoline::reference::render (processor, c);
            const auto mixerStart = (int) std::ceil (kavoline::reference::skippedSeconds * c.sampleRate);
            const auto difference = kavoline::reference::compare (expected, kavoline::reference::digest (output, c.sampleRate),
                                                                  kavoline::reference::secondPrepareFrame (c), mixerStart);

            ASSERT_TRUE (difference.sameShape);
            EXPECT_LE (difference.frame, tolerance);
            EXPECT_LE (difference.chunk, tolerance);

            if (difference.frame > largest)
                std::tie (largest, where) = std::make_tuple (difference.frame, label);
            largestChunk = std::max (largestChunk, difference.chunk);
            ++compared;
        }
    }

    EXPECT_EQ (compared, 12 * 12);
    std::printf ("largest difference per kept sample: %.3g (%s); per sample of a chunk sum: %.3g\n", largest,
                 where.toRawUTF8(), largestChunk);
}

TEST (EngineEquivalence, TheComparisonSeesAChangedSound)
{
    // A fault on one sample that is not among the kept frames still shows in its chunk's sum.
    KavolineAudioProcessor processor;
    const auto stored = kavoline::reference::read (kavoline::reference::fileFor (referenceFolder(), 2));
    ASSERT_TRUE (stored.has_value());
    const auto& [c, expected] = stored->cases[6]; // 48 kHz, block 512 of "Trance Gate 16th"

    auto output = kavoline::reference::render (processor, c);
    const auto same = kavoline::reference::compare (expected, kavoline::reference::digest (output, c.sampleRate));
    EXPECT_LE (same.frame, 1.0e-5);

    // One sample off by 0.01 at a block's end, the kind of fault a vectorised tail could make.
    const auto frame = 12 * 1024 + 511;
    ASSERT_NE ((frame - (int) std::ceil (0.05 * c.sampleRate)) % kavoline::reference::frameStride, 0);
    output.setSample (1, frame, output.getSample (1, frame) + 0.01f);
    const auto changed = kavoline::reference::compare (expected, kavoline::reference::digest (output, c.sampleRate));
    EXPECT_LE (changed.frame, 1.0e-5);
    EXPECT_GT (changed.chunk, 1.0e-5);
}
