/*
 * Runs the processor offline under a transport that tests control, and measures the gain it
 * applies. An EngineRig owns a processor wired to a play head. Its parameters are set in plain
 * units, prepare() stores rate and block size, and render() cuts a buffer into blocks, processes
 * them in place and moves the play head on after each. renderEnvelope() drives two equally
 * configured rigs with a sine and a cosine and joins their outputs into one level per sample.
 * prepare() has to come before render(), which takes its default block size and the transport's
 * rate from it.
 */
#include "EngineTestSupport.h"

#include <cmath>

namespace kavoline::test
{
    juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        info.setBpm (bpm);
        return info;
    }

    void TestPlayHead::advance (int numSamples, double rate)
    {
        // Samples become quarter notes: 24000 samples at 120 BPM and 48 kHz add 24000 * 120 / (60
        // * 48000) = 1.
        if (playing)
            ppq += numSamples * bpm / (60.0 * rate);
    }

    EngineRig::EngineRig() : proc (std::make_unique<KavolineAudioProcessor>())
    {
        // The processor keeps only a pointer, so head must stay alive as long as it is used.
        proc->setPlayHead (&head);
    }

    void EngineRig::set (const juce::String& id, float plainValue)
    {
        auto* parameter = proc->apvts.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void EngineRig::resetParameters()
    {
        for (auto* parameter : proc->getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    void EngineRig::prepare (double rate, int block)
    {
        sampleRate = rate;
        blockSize = block;
        proc->prepareToPlay (rate, block);
    }

    void EngineRig::render (juce::AudioBuffer<float>& audio, int block,
                            const std::function<void (int, int)>& beforeBlock)
    {
        // Zero or a negative size falls back to the size given to prepare().
        block = block > 0 ? block : blockSize;
        juce::MidiBuffer midi;

        for (int start = 0, index = 0; start < audio.getNumSamples(); start += block, ++index)
        {
            if (beforeBlock)
                beforeBlock (index, start);

            // The last block may be short: 1000 samples in blocks of 512 give 512 and 488.
            const auto length = juce::jmin (block, audio.getNumSamples() - start);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            proc->processBlock (view, midi);
            head.advance (length, sampleRate);
        }
    }

    void closeAllBands (EngineRig& rig)
    {
        for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
        {
            const auto prefix = "band" + juce::String (band);
            rig.set (prefix + "_enable", 1.0f);
            rig.set (prefix + "_depth", 1.0f);
            // Steps beyond the current step count are closed too, so raising the count later opens
            // nothing.
            for (int step = 0; step < KavolineAudioProcessor::maxSteps; ++step)
                rig.set ("step_b" + juce::String (band) + "_s" + juce::String (step), 0.0f);
        }
    }

    void widenBand (EngineRig& rig, int band)
    {
        // Sorted crossovers (low, mid, high) that leave the band from 20 Hz to 20 kHz.
        static const float crossovers[4][3] { { 20000, 20000, 20000 }, { 20, 20000, 20000 },
                                              { 20, 20, 20000 }, { 20, 20, 20 } };
        rig.set ("crossover_1", crossovers[band][0]);
        rig.set ("crossover_2", crossovers[band][1]);
        rig.set ("crossover_3", crossovers[band][2]);
    }

    // With a slowly varying gain g the two outputs are 0.5 g sin and 0.5 g cos, whose hypot is 0.5
    // g at each sample, free of the 1 kHz ripple. Unity gain reads as 0.5. Both callbacks run once
    // per rig, so they must do the same each time.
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
            // The same block index that render() hands to beforeBlock.
            const auto block = i / blockSize;
            const auto silent = silentBlock && silentBlock (block);
            for (int ch = 0; ch < 2; ++ch)
            {
                sine.setSample (ch, i, silent ? 0.0f : (float) (0.5 * std::sin (phase)));
                cosine.setSample (ch, i, silent ? 0.0f : (float) (0.5 * std::cos (phase)));
            }
        }

        for (const auto& pair : { std::make_pair (&sineRig, &sine), std::make_pair (&cosineRig, &cosine) })
        {
            // Set before prepare(), so the processor is prepared with these values already in
            // place.
            configure (*pair.first);
            pair.first->prepare (sampleRate, blockSize);
            pair.first->render (*pair.second, blockSize, [&] (int index, int)
            {
                if (beforeBlock)
                    beforeBlock (*pair.first, index);
            });
        }

        std::vector<double> envelope ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            envelope[(size_t) i] = std::hypot ((double) sine.getSample (0, i), (double) cosine.getSample (0, i));

        return envelope;
    }
}
