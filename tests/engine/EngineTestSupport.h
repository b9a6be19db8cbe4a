#pragma once

#include "engine/KavolineEngine.h"
#include "TestPlayHead.h"

#include <functional>
#include <vector>

namespace kavoline::test
{
    /** An engine with its settings and a transport the test drives (stopped at first), ready to render. */
    class EngineRig
    {
    public:
        void prepare (double sampleRate, int blockSize);

        /** Processes `audio` in place in blocks of the prepared size (or `blockSize`), moving the
            transport on after each block. `beforeBlock` may change anything between blocks. */
        void render (juce::AudioBuffer<float>& audio, int blockSize = 0,
                     const std::function<void (int blockIndex, int startSample)>& beforeBlock = {});

        /** One block through the engine at the transport's position. */
        KavolineEngine::BlockReport process (juce::AudioBuffer<float>& block);

        KavolineEngine engine;
        KavolineEngineSettings settings;
        KavolineEngine::BlockReport lastReport;
        TestPlayHead head { 120.0, 0.0, false };
        double sampleRate = 48000.0;
        int blockSize = 512;
    };

    /** Closes every band: enabled, depth 1, all step levels 0. */
    void closeAllBands (KavolineEngineSettings& settings);

    /** Puts the three crossovers where band `band` takes nearly all of a 1 kHz tone. */
    void widenBand (KavolineEngineSettings& settings, int band);

    /** Renders a 1 kHz sine and a 1 kHz cosine through two identically set-up rigs and returns,
        per sample, the amplitude of the output's envelope: the band gains at work, free of the
        tone's zero crossings. `configure` sets up each rig before it is prepared. */
    std::vector<double> renderEnvelope (const std::function<void (EngineRig&)>& configure, int numSamples,
                                        double sampleRate, int blockSize,
                                        const std::function<void (EngineRig&, int blockIndex)>& beforeBlock = {},
                                        const std::function<bool (int blockIndex)>& silentBlock = {});
}
