/*
 * Runs an engine over audio buffers as a host would, cutting them into blocks and moving a test
 * transport on after each one. prepare() fixes the rate and block size, render() slices the audio,
 * and process() sends one slice through the engine at the transport's position. renderEnvelope()
 * builds on these with two rigs whose outputs combine into a gain curve.
 */
#include "EngineTestSupport.h"

#include <cmath>

namespace kavoline::test
{
    void EngineRig::prepare (double rate, int block)
    {
        sampleRate = rate;
        blockSize = block;
        engine.prepare (rate, block, settings);
    }

    KavolineEngine::BlockReport EngineRig::process (juce::AudioBuffer<float>& block)
    {
        // The settings go in afresh with each block, so a change made between blocks reaches the
        // engine here. A block not reported as processed leaves lastReport as it was.
        const auto report = engine.process (block, settings, head.getPosition());
        if (report.processed)
            lastReport = report;
        return report;
    }

    void EngineRig::render (juce::AudioBuffer<float>& audio, int block,
                            const std::function<void (int, int)>& beforeBlock)
    {
        block = block > 0 ? block : blockSize;

        for (int start = 0, index = 0; start < audio.getNumSamples(); start += block, ++index)
        {
            // Called before process() reads the transport and the settings, so changes to either
            // count for this very block.
            if (beforeBlock)
                beforeBlock (index, start);

            const auto length = juce::jmin (block, audio.getNumSamples() - start);
            // The view shares the caller's samples, so the output lands in `audio` itself.
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            process (view);
            head.advance (length, sampleRate);
        }
    }

    void closeAllBands (KavolineEngineSettings& settings)
    {
        for (auto& band : settings.bands)
        {
            band.enable = true;
            band.depth = 1.0f;
            band.stepLevels.fill (0.0f);
        }
    }

    // `band` must be 0 to 3, as it indexes the table directly.
    void widenBand (KavolineEngineSettings& settings, int band)
    {
        // Sorted crossovers (low, mid, high) that leave the band from 20 Hz to 20 kHz.
        static const float crossovers[4][3] { { 20000, 20000, 20000 }, { 20, 20000, 20000 },
                                              { 20, 20, 20000 }, { 20, 20, 20 } };
        settings.crossovers = { crossovers[band][0], crossovers[band][1], crossovers[band][2] };
    }

    std::vector<double> renderEnvelope (const std::function<void (EngineRig&)>& configure, int numSamples,
                                        double sampleRate, int blockSize,
                                        const std::function<void (EngineRig&, int)>& beforeBlock,
                                        const std::function<bool (int)>& silentBlock)
    {
        EngineRig sineRig, cosineRig;
        juce::AudioBuffer<float> sine (2, numSamples), cosine (2, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate;
            const auto block = i / blockSize;
            const auto silent = silentBlock && silentBlock (block);
            for (int ch = 0; ch < 2; ++ch)
            {
                sine.setSample (ch, i, silent ? 0.0f : (float) (0.5 * std::sin (phase)));
                cosine.setSample (ch, i, silent ? 0.0f : (float) (0.5 * std::cos (phase)));
            }
        }

        // The sine rig finishes before the cosine rig starts, so the callbacks go through the run
        // twice and must act alike both times.
        for (const auto& pair : { std::make_pair (&sineRig, &sine), std::make_pair (&cosineRig, &cosine) })
        {
            configure (*pair.first);
            pair.first->prepare (sampleRate, blockSize);
            pair.first->render (*pair.second, blockSize, [&] (int index, int)
            {
                if (beforeBlock)
                    beforeBlock (*pair.first, index);
            });
        }

        std::vector<double> envelope ((size_t) numSamples);
        // Sine squared plus cosine squared is 1, so with equal gains in both rigs the hypotenuse
        // is the amplitude: 0.5 for an open band, 0.25 at half gain.
        for (int i = 0; i < numSamples; ++i)
            envelope[(size_t) i] = std::hypot ((double) sine.getSample (0, i), (double) cosine.getSample (0, i));

        return envelope;
    }
}
