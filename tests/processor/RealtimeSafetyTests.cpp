// The audio callback must not allocate or lock. This binary interposes the C allocator and the
// pthread lock functions and counts the calls made on the calling thread while it is inside
// processBlock.

#include "AudioThreadCounter.h"
#include "TestPlayHead.h"
#include "TestSupport.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>

using kavoline::test::TestPlayHead;
using kavoline::test::setPlain;

namespace
{
    namespace audiothread = kavoline::test::audiothread;

    struct Calls
    {
        std::int64_t allocations = 0, locks = 0;
    };

    Calls callsSoFar()
    {
        const auto allocations = audiothread::allocations();
        const auto locks = audiothread::locks();
        return { allocations.direct + allocations.threadStorage + allocations.host, locks.plugin + locks.frameworkNotification + locks.host };
    }

    /** What the calling thread allocates and locks while `work` runs. */
    template <typename Work>
    Calls callsMadeBy (Work&& work)
    {
        const auto before = callsSoFar();
        {
            audiothread::ScopedCount scope;
            work();
        }
        const auto after = callsSoFar();
        return { after.allocations - before.allocations, after.locks - before.locks };
    }
}

//==============================================================================
TEST (RealtimeSafetyHooks, SeeAllocationsAndLocks)
{
    // Without this the zero counts below would prove nothing.
    std::mutex mutex;
    juce::CriticalSection section;
    const auto calls = callsMadeBy ([&]
    {
        auto* value = new int (3);
        delete value;
        std::vector<float> grown (100);
        { std::lock_guard<std::mutex> lock (mutex); }
        { const juce::ScopedLock lock (section); }
        juce::String text ("allocates a little");
        text << 42;
    });
    EXPECT_GE (calls.allocations, 3);
    EXPECT_GE (calls.locks, 2);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksAndWritesOnlyNormalNumbers)
{
    std::mt19937 random (99);
    auto uniform = [&random] { return std::uniform_real_distribution<float> (0.0f, 1.0f) (random); };
    auto integer = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

    KavolineAudioProcessor processor;
    TestPlayHead head { 120.0, 0.0, false };
    processor.setPlayHead (&head);
    const auto parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 175);

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    long blocksProcessed = 0, badSamples = 0;

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 22050.0 })
    {
        const auto maxBlock = integer (16, 4096);
        processor.prepareToPlay (sampleRate, maxBlock);
        head.ppq = -1.0;

        for (int block = 0; block < 600; ++block)
        {
            // Message-thread work between blocks: sweep all 175 parameters, move the transport.
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (uniform());

            if (block % 50 < 25)
            {
                // Half of the time, step counts, Euclidean settings and crossovers move on every block.
                setPlain (processor, kavoline::ids::crossovers[(size_t) integer (1, 3) - 1], 20.0f + 19980.0f * uniform() * uniform());
                setPlain (processor, kavoline::ids::bandParameter (integer (0, 3), kavoline::ids::band::steps), (float) integer (0, 32));
            }

            // The editor's level display: on for three quarters of the blocks, switched at times.
            processor.engine.scope.setEnabled (block % 200 < 150);

            switch (integer (0, 9))
            {
                case 0: head.ppq = uniform() * 1000.0 - 10.0; break;
                case 1: head.playing = ! head.playing; break;
                case 2: head.bpm = 20.0 + uniform() * 400.0; break;
                default: break;
            }

            const int lengths[] { 0, 1, 3, 17, 31, 127, 511, maxBlock, maxBlock - 1, integer (1, maxBlock) };
            const auto length = juce::jlimit (0, maxBlock, lengths[integer (0, 9)]);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);

            const auto silent = block % 13 == 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    view.setSample (ch, i, silent ? 0.0f : uniform() * 2.0f - 1.0f);

            const auto calls = callsMadeBy ([&] { processor.processBlock (view, midi); });
            ASSERT_EQ (calls.allocations, 0) << "block " << block << " at " << sampleRate << " Hz";
            ASSERT_EQ (calls.locks, 0) << "block " << block << " at " << sampleRate << " Hz";

            head.advance (length, sampleRate);
            ++blocksProcessed;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    const auto x = view.getSample (ch, i);
                    if (! std::isfinite (x) || (std::fpclassify (x) == FP_SUBNORMAL))
                        ++badSamples;
                }
        }

        // Stop and start the way hosts do.
        processor.releaseResources();
    }

    EXPECT_EQ (badSamples, 0) << "NaN, Inf or subnormal samples in the output";
    EXPECT_EQ (blocksProcessed, 2400);
}
