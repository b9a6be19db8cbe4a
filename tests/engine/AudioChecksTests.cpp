// Checks on rendered audio: what a producer hears, measured on real output buffers.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

using kavoline::test::EngineRig;

namespace
{
    //==============================================================================
    // The band tree's response from the fourth-order Linkwitz-Riley transfer functions, mapped
    // to the sample rate with the bilinear transform prewarped at each cutoff.
    using Complex = std::complex<double>;

    // Returns s on the imaginary axis, scaled so that a frequency equal to the cutoff gives
    // exactly i. Both tangents need their frequency below half the sample rate, which the 20 Hz to
    // 20 kHz sweep at 48 kHz keeps.
    Complex normalisedFrequency (double hz, double cutoff, double sampleRate)
    {
        const auto pi = juce::MathConstants<double>::pi;
        return { 0.0, std::tan (pi * hz / sampleRate) / std::tan (pi * cutoff / sampleRate) };
    }

    Complex butterworth (Complex s) { return s * s + std::sqrt (2.0) * s + 1.0; }
    // At the cutoff s is i, so butterworth gives i * sqrt (2) and its square -2. Low-pass and
    // high-pass are then both -0.5, about 6 dB down and in phase, and their sum has magnitude 1.
    Complex lowPass4 (Complex s) { return 1.0 / (butterworth (s) * butterworth (s)); }
    Complex highPass4 (Complex s) { return (s * s * s * s) / (butterworth (s) * butterworth (s)); }
    // This is lowPass4 + highPass4 at one cutoff: 1 + s^4 factors into the two quadratics with
    // +sqrt (2) and -sqrt (2), and the first cancels against one butterworth factor. The magnitude
    // stays 1 and only the phase turns.
    Complex allPass (Complex s) { return (s * s - std::sqrt (2.0) * s + 1.0) / butterworth (s); }

    double treeResponseDb (double hz, double sampleRate, double low, double mid, double high)
    {
        // The signal splits at mid first, then each half splits again at low or high. Summing the
        // two bands of a half leaves just an all-pass, so low and high affect the total only
        // through the phase difference between the halves. That difference is what makes the sum
        // dip.
        const auto h = lowPass4 (normalisedFrequency (hz, mid, sampleRate)) * allPass (normalisedFrequency (hz, low, sampleRate))
                     + highPass4 (normalisedFrequency (hz, mid, sampleRate)) * allPass (normalisedFrequency (hz, high, sampleRate));
        return 20.0 * std::log10 (std::abs (h));
    }

    //==============================================================================
    // The step that a position falls on, worked out here from the step lengths and swing rule.
    double stepLength (int rateItem)
    {
        // Lengths are in quarter notes, so item 4 is a sixteenth. The triplets are six-digit
        // decimals rather than exact thirds: three steps of item 6 make 0.999999, which shifts
        // step starts a little more the further the song has run. The index must lie in 0 to 9, as
        // nothing checks it.
        const double lengths[] { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.333333, 0.166666, 1.5, 0.75 };
        return lengths[rateItem];
    }

    // Swing delays the start of odd steps by up to half a step and leaves even ones in place. With
    // length 0.25 and swing 0.5 the delay is 0.0625: position 0.30 is in slot 1 but gives (0.30 -
    // 0.0625) / 0.25 = 0.95, still step 0, while 0.32 gives 1.03, step 1.
    int stepAt (double ppq, double length, int numSteps, float swing)
    {
        auto offset = 0.0;
        const auto slot = (long long) std::trunc (ppq / length);
        if (swing > 0.01f && slot > 0 && slot % 2 == 1)
            offset = length * (double) swing * 0.5;
        // Truncation goes towards zero and % keeps the sign, so positions before the song start
        // give zero or a negative number. Both end up as step 0.
        const auto step = (long long) std::trunc ((ppq - offset) / length) % numSteps;
        return step > 0 ? (int) step : 0;
    }

    /** One block as the engine sees it: where it starts, how fast it moves, whether the sequencer runs. */
    struct BlockPosition
    {
        // Song position at the block's first sample in quarter notes, and quarter notes per
        // sample. At 120 BPM and 48 kHz the latter is 1 / 24000.
        double ppq0, pps;
        bool running;
    };

    /** The first sample at which a band's step becomes `target`, or -1. */
    long long firstSampleOnStep (const std::vector<BlockPosition>& blocks, int blockSize, double length,
                                 int numSteps, float swing, int target)
    {
        // Blocks that are not running cannot match, but they still count towards the returned
        // sample index because k covers them too.
        for (size_t k = 0; k < blocks.size(); ++k)
            if (blocks[k].running)
                for (int i = 0; i < blockSize; ++i)
                    if (stepAt (blocks[k].ppq0 + i * blocks[k].pps, length, numSteps, swing) == target)
                        return (long long) k * blockSize + i;
        return -1;
    }

    /** The first sample from `from` on at which the envelope rises above the noise floor. */
    long long firstOpenSample (const std::vector<double>& envelope, size_t from)
    {
        // The result counts from the start of the envelope, not from `from`, so it compares
        // directly with a predicted sample.
        for (auto i = from; i < envelope.size(); ++i)
            if (envelope[i] > 1.0e-9)
                return (long long) i;
        return -1;
    }

    void onlyStepSounds (EngineRig& rig, int band, int step)
    {
        // Closing comes first, so that it cannot overwrite the one level raised after it. Whatever
        // then rises in the output belongs to that single step.
        kavoline::test::closeAllBands (rig.settings);
        rig.settings.bands[(size_t) band].stepLevels[(size_t) step] = 1.0f;
    }
}

//==============================================================================
TEST (AudioChecksBandTree, MagnitudeFollowsTheTwoBranchesWithinATenthOfADecibel)
{
    // c1 to c3 are the crossovers as set, low to high the cutoffs the tree should end up using.
    // The second row sets them out of order and expects the sorted result; the fourth puts two on
    // the same frequency.
    struct Case { float c1, c2, c3; double low, mid, high; };
    const Case cases[] {
        { 120, 500, 4000, 120, 500, 4000 },
        { 4000, 120, 500, 120, 500, 4000 },
        { 80, 1000, 8000, 80, 1000, 8000 },
        { 300, 300, 12000, 300, 300, 12000 },
    };

    // 65536 samples at 48 kHz give bins about 0.73 Hz apart, fine enough to resolve the response
    // down at 20 Hz.
    constexpr int order = 16, size = 1 << order;
    constexpr double sampleRate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.c1) + ", " + juce::String (c.c2) + ", " + juce::String (c.c3));

        // Every band ungated (enable off means gain 1) and fully wet: the output is the band tree.
        EngineRig rig;
        for (auto& band : rig.settings.bands)
            band.enable = false;
        rig.settings.mix = 1.0f;
        rig.settings.crossovers = { c.c1, c.c2, c.c3 };
        rig.prepare (sampleRate, 512);

        juce::AudioBuffer<float> audio (2, size);
        audio.clear();
        // A single sample of 1 has a flat spectrum of magnitude 1, so the output's spectrum is the
        // response itself and needs no scaling before it is turned into decibels.
        audio.setSample (0, 0, 1.0f);
        audio.setSample (1, 0, 1.0f);
        rig.render (audio);

        for (int ch = 0; ch < 2; ++ch)
        {
            // The transform works in place and needs twice the FFT size; the impulse response
            // fills the first half and zeros the rest.
            std::vector<float> spectrum (2 * size, 0.0f);
            std::copy (audio.getReadPointer (ch), audio.getReadPointer (ch) + size, spectrum.begin());
            juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (spectrum.data(), true);

            auto worst = 0.0, dipDb = 0.0, dipHz = 0.0;
            // Rounding inwards keeps the bins within 20 Hz to 20 kHz: 27.3 becomes 28 and 27306.7
            // becomes 27306.
            for (auto bin = (int) std::ceil (20.0 * size / sampleRate); bin <= (int) (20000.0 * size / sampleRate); ++bin)
            {
                const auto hz = bin * sampleRate / size;
                const auto measured = 20.0 * std::log10 ((double) spectrum[(size_t) bin]);
                worst = std::max (worst, std::abs (measured - treeResponseDb (hz, sampleRate, c.low, c.mid, c.high)));
                // The dip starts at 0 dB, so it records only bins below unity and stays at 0 if
                // there are none.
                if (measured < dipDb)
                    std::tie (dipDb, dipHz) = std::make_tuple (measured, hz);
            }

            EXPECT_LT (worst, 0.1) << "channel " << ch;

            // No compensating all-pass: the default bands dip by about 1.3 dB near 450 Hz, on purpose.
            if (juce::exactlyEqual (c.low, 120.0) && juce::exactlyEqual (c.mid, 500.0) && juce::exactlyEqual (c.high, 4000.0))
            {
                // The first two rows both reach this point, so the dip is checked for sorted and
                // for shuffled settings alike.
                EXPECT_NEAR (dipDb, -1.3, 0.2);
                EXPECT_NEAR (dipHz, 450.0, 100.0);
            }
        }
    }
}

// Two engines get the same gating and input and differ only in mix. The wet one exists to show
// that the gates do cut this signal; without that, a dry output equal to the input would prove
// little.
TEST (AudioChecksMix, DryOnlyOutputEqualsTheInput)
{
    EngineRig wet, dry;
    juce::Random random (7);
    for (auto* rig : { &wet, &dry })
    {
        for (auto& band : rig->settings.bands)
            for (int step = 0; step < 32; ++step)
                band.stepLevels[(size_t) step] = step % 3 == 0 ? 1.0f : 0.0f;
        rig->settings.rate = 5;
        rig->head.playing = true;
    }
    wet.settings.mix = 1.0f;
    dry.settings.mix = 0.0f;

    juce::AudioBuffer<float> input (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    // Rendering overwrites its buffer, so each engine works on a copy and the input stays intact
    // for the comparisons.
    juce::AudioBuffer<float> gated (input), passed (input);
    wet.prepare (48000.0, 500);
    wet.render (gated);
    dry.prepare (48000.0, 500);
    dry.render (passed);

    // The mixer ramps from its initial full wet to dry over 50 ms; after that, bit for bit the input.
    const auto settled = 48000 / 20 + 1;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = settled; i < input.getNumSamples(); ++i)
            ASSERT_EQ (passed.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << ", sample " << i;

    // Once prepared again with mix at 0, from the very first sample.
    juce::AudioBuffer<float> again (input);
    // This engine has already rendered a second of audio, so the check covers preparing a used
    // engine, not just a new one.
    dry.prepare (48000.0, 500);
    dry.render (again);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (again.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << ", sample " << i;

    // And the gating was really at work in the wet render.
    auto difference = 0.0f;
    for (int i = settled; i < input.getNumSamples(); ++i)
        difference = std::max (difference, std::abs (gated.getSample (0, i) - input.getSample (0, i)));
    EXPECT_GT (difference, 0.5f);
}

TEST (AudioChecksMix, AFreshEngineStartsAtTheCurrentMixFromTheFirstSample)
{
    // The same busy gating at every mix: the wet render, and blends that must hold from sample 0.
    juce::AudioBuffer<float> input (2, 4800);
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    // Each call builds its own engine, so no filter, gate or mixer state passes from one mix to
    // the next. The mix is set before prepare, because the claim is that prepare starts from it.
    const auto renderAt = [&input] (float mix, double sampleRate, int blockSize)
    {
        EngineRig rig;
        for (auto& band : rig.settings.bands)
            for (int step = 0; step < 32; ++step)
                band.stepLevels[(size_t) step] = step % 3 == 0 ? 1.0f : 0.0f;
        rig.settings.rate = 5;
        rig.settings.mix = mix;
        rig.head.playing = true;
        rig.prepare (sampleRate, blockSize);
        juce::AudioBuffer<float> output (input);
        rig.render (output);
        return output;
    };

    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        for (const auto blockSize : { 1, 64, 4096 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, block " + juce::String (blockSize));
            const auto wet = renderAt (1.0f, sampleRate, blockSize);
            const auto dry = renderAt (0.0f, sampleRate, blockSize);

            // At mix 0 the match must be exact, while the blends below get a tolerance of 1e-6,
            // since the formula there may round differently from the engine.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (dry.getSample (ch, i), input.getSample (ch, i)) << "mix 0, channel " << ch << ", sample " << i;

            for (const auto mix : { 0.25f, 0.7f })
            {
                // The wet render serves as the reference: at mix 0.25 each sample should be a
                // quarter of it plus three quarters of the input. This holds only because the
                // gating is the same at every mix.
                const auto blend = renderAt (mix, sampleRate, blockSize);
                auto worst = 0.0f;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < input.getNumSamples(); ++i)
                        worst = std::max (worst, std::abs (blend.getSample (ch, i)
                                                           - (wet.getSample (ch, i) * mix + input.getSample (ch, i) * (1.0f - mix))));
                EXPECT_LT (worst, 1.0e-6f) << "mix " << mix;
            }

            // The gating was at work from the start, so the blends above measure something.
            auto difference = 0.0f;
            for (int i = 0; i < input.getNumSamples(); ++i)
                difference = std::max (difference, std::abs (wet.getSample (0, i) - input.getSample (0, i)));
            EXPECT_GT (difference, 0.5f);
        }
    }
}

//==============================================================================
TEST (AudioChecksTiming, AStepOpensOnTheSamplePredictedFromTheSongPosition)
{
    // A bandRate of 0 follows the global rate and any other value is one above the rate item. A
    // bandSteps below 2 follows the global step count. Start positions below 0 also cover the
    // run-up before the song start.
    struct Case
    {
        int band, globalRate, bandRate, globalSteps, bandSteps;
        float swing;
        double bpm, sampleRate;
        int blockSize;
        double startPpq;
        int target;
    };
    const Case cases[] {
        { 0, 4, 0, 16, 0, 0.0f, 120.0, 48000.0, 512, -0.1, 2 },
        { 1, 2, 7, 12, 0, 0.0f, 133.0, 44100.0, 333, 1.7, 7 },
        { 2, 4, 0, 16, 0, 0.6f, 97.0, 96000.0, 64, 2.05, 9 },
        { 3, 4, 9, 16, 5, 0.0f, 140.0, 48000.0, 500, -0.5, 1 },
        { 0, 5, 0, 16, 0, 0.3f, 174.0, 44100.0, 1024, 2.0, 11 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("band " + juce::String (c.band) + ", target step " + juce::String (c.target));
        // In the fourth row band rate 9 becomes item 8, a step of 1.5 quarters, and 5 steps
        // replace the global 16. Step 1 then starts 2.0 quarters after the start at -0.5, near
        // sample 41143 at 140 BPM.
        const auto rateItem = c.bandRate == 0 ? c.globalRate : c.bandRate - 1;
        const auto numSteps = c.bandSteps >= 2 ? c.bandSteps : c.globalSteps;
        const auto numSamples = (int) (c.sampleRate * 2.0);

        // The host's position for every block, as the test transport reports it.
        std::vector<BlockPosition> blocks;
        for (double ppq = c.startPpq; (int) blocks.size() * c.blockSize < numSamples; ppq += c.blockSize * c.bpm / (60.0 * c.sampleRate))
            blocks.push_back ({ ppq, c.bpm / (c.sampleRate * 60.0), true });
        // Third row: step 9 would start at 2.25, but swing 0.6 delays it by 0.25 * 0.6 / 2 = 0.075
        // to 2.325. From 2.05 at 97 BPM and 96 kHz that is about 16330 samples.
        const auto predicted = firstSampleOnStep (blocks, c.blockSize, stepLength (rateItem), numSteps, c.swing, c.target);
        ASSERT_GT (predicted, 8000) << "the gates must have closed before the step";

        const auto envelope = kavoline::test::renderEnvelope ([&] (EngineRig& rig)
        {
            onlyStepSounds (rig, c.band, c.target);
            kavoline::test::widenBand (rig.settings, c.band);
            rig.settings.rate = c.globalRate;
            rig.settings.steps = c.globalSteps;
            rig.settings.swing = c.swing;
            rig.settings.attackMs = 0.0f;
            rig.settings.bands[(size_t) c.band].rate = c.bandRate;
            rig.settings.bands[(size_t) c.band].steps = c.bandSteps;
            rig.head.playing = true;
            rig.head.ppq = c.startPpq;
            rig.head.bpm = c.bpm;
        }, numSamples, c.sampleRate, c.blockSize);

        // The search starts at 6000 to pass over the time before the gates have closed. The
        // prediction has to lie beyond 8000, so the search cannot begin after the opening it looks
        // for.
        EXPECT_EQ (firstOpenSample (envelope, 6000), predicted);
        EXPECT_LT (envelope[(size_t) predicted - 1], 1.0e-12);
        // The first open sample is only the start of a ramp, even with the attack at 0, so a small
        // rise is all that can be asked of it.
        EXPECT_GT (envelope[(size_t) predicted], 1.0e-6);
    }
}

// The loop below models the clock rule block by block: the host's position while it plays,
// otherwise a running position that moves at 120 BPM and only with signal. The audio and the
// published reports are then held against that model.
TEST (AudioChecksTiming, OwnClockRunsAt120BpmWhileTheHostIsStoppedAndHoldsOnSilence)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480, numBlocks = 120;
    const auto ownPps = 120.0 / (sampleRate * 60.0);

    struct Case
    {
        const char* why;
        int playingBlocks;      // the host plays these first blocks, then stops
        int silentFrom, silentTo; // blocks with a silent input
        int target;
    };
    // Expected openings: step 3 starts at 0.75 quarters, sample 18000. Twenty silent blocks of 480
    // samples push that to 27600. In the last row the host moves from 10.0 to 10.3 in 9600
    // samples, and the remaining 0.7 to step 12 at 11.0 takes 16800 more, giving 26400.
    const Case cases[] {
        { "stopped from the start: own clock from position 0", 0, -1, -1, 3 },
        { "silence holds the clock", 0, 10, 30, 3 },
        { "continues from where the host stopped, which moved on through silence", 20, 10, 20, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // The range is half open, so -1 to -1 makes no block silent.
        const auto silent = [&c] (int block) { return block >= c.silentFrom && block < c.silentTo; };

        // Positions the engine should use: the host's while it plays (90 BPM from 10.0), then 120 BPM on.
        std::vector<BlockPosition> blocks;
        // A position of -1 means that no block has moved the clock yet, and the own clock then
        // starts from 0.
        double hostPpq = 10.0, position = -1.0;
        for (int k = 0; k < numBlocks; ++k)
        {
            const auto playing = k < c.playingBlocks;
            const auto signal = ! silent (k);
            const auto pps = playing ? 90.0 / (sampleRate * 60.0) : ownPps;
            const auto ppq0 = playing ? hostPpq : (position >= 0.0 ? position : 0.0);
            blocks.push_back ({ ppq0, pps, signal });
            // Silence freezes the position only while the host is stopped. With the host playing
            // it moves on, even though the block is marked as not running.
            if (playing || signal)
                position = ppq0 + blockSize * pps;
            if (playing)
                hostPpq += blockSize * 90.0 / (60.0 * sampleRate);
        }
        // The prediction assumes sixteenth steps, 16 of them and no swing, so it depends on the
        // rig's settings having those values.
        const auto predicted = firstSampleOnStep (blocks, blockSize, 0.25, 16, 0.0f, c.target);
        ASSERT_GT (predicted, 8000);

        std::vector<std::array<int, 4>> stepsSeen;
        std::vector<bool> signalSeen;

        const auto envelope = kavoline::test::renderEnvelope ([&] (EngineRig& rig)
        {
            onlyStepSounds (rig, 0, c.target);
            kavoline::test::widenBand (rig.settings, 0);
            rig.head.ppq = 10.0;
            rig.head.bpm = 90.0;
        }, numBlocks * blockSize, sampleRate, blockSize, [&] (EngineRig& rig, int block)
        {
            rig.head.playing = block < c.playingBlocks;
            // The report read here is that of the block before, because this runs ahead of the
            // block it is called for. Entry 0 therefore precedes all audio.
            stepsSeen.push_back (rig.lastReport.currentStep);
            signalSeen.push_back (rig.lastReport.hasSignal);
        }, silent);

        EXPECT_EQ (firstOpenSample (envelope, 6000), predicted);

        // The published state during silence: no signal, steps frozen. (Entry k+1 shows block k.)
        for (int k = juce::jmax (c.silentFrom, 1); k < c.silentTo; ++k)
        {
            EXPECT_FALSE (signalSeen[(size_t) k + 1]) << "block " << k;
            // Entry silentFrom shows the last block before the silence, so the steps must stay as
            // that block left them. This applies in the third row too, where the host's position
            // keeps moving underneath.
            EXPECT_EQ (stepsSeen[(size_t) k + 1], stepsSeen[(size_t) c.silentFrom]) << "block " << k;
        }
    }
}

//==============================================================================
TEST (AudioChecksClicks, NoBandGainMovesFasterThanItsRamp)
{
    struct Case { int band; float attackMs, releaseMs, swing; double sampleRate; };
    const Case cases[] {
        { 0, 0.0f, 0.0f, 0.0f, 48000.0 },
        { 1, 3.0f, 12.0f, 0.4f, 44100.0 },
        { 2, 15.0f, 2.5f, 0.8f, 48000.0 },
        { 3, 1.0f, 6.0f, 0.2f, 96000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("band " + juce::String (c.band));
        const auto blockSize = 256, numSamples = (int) c.sampleRate * 2;

        // The generator is seeded inside, so both renders of a case get the same step pattern.
        // Levels are 1 or 0.1, which gives the gate wide moves to make, and `gated` is the only
        // setting that differs.
        auto busyBand = [&c] (EngineRig& rig, bool gated)
        {
            kavoline::test::closeAllBands (rig.settings);
            kavoline::test::widenBand (rig.settings, c.band);
            std::mt19937 random (42);
            auto& band = rig.settings.bands[(size_t) c.band];
            for (auto& level : band.stepLevels)
                level = (float) std::uniform_real_distribution<> (0.0, 1.0) (random) > 0.5 ? 1.0f : 0.1f;
            band.enable = gated;
            rig.settings.rate = 5;
            rig.settings.swing = c.swing;
            rig.settings.attackMs = c.attackMs;
            rig.settings.releaseMs = c.releaseMs;
            rig.head.playing = true;
            rig.head.bpm = 180.0;
        };

        // Level edits now and then, as a user drawing steps while it plays.
        auto edits = [] (EngineRig& rig, int block)
        {
            // Edits fall on blocks 3, 10, 17 and so on: block 3 sets step 3 to 1, block 10 sets
            // step 10 to 0. They run only when band 1 is measured, as they would otherwise open a
            // band that has to stay closed.
            if (block % 7 == 3)
                rig.settings.bands[1].stepLevels[(size_t) (block % 32)] = (float) (block % 2);
        };

        const auto gated = kavoline::test::renderEnvelope ([&] (EngineRig& rig) { busyBand (rig, true); }, numSamples, c.sampleRate, blockSize,
                                                           [&c, &edits] (EngineRig& rig, int block) { if (c.band == 1) edits (rig, block); });
        const auto open = kavoline::test::renderEnvelope ([&] (EngineRig& rig) { busyBand (rig, false); }, numSamples, c.sampleRate, blockSize);

        // Ramps have a floor of 2 ms, so a setting of 0 at 48 kHz still takes 96 samples and the
        // gain may move by at most 1 / 96 per sample.
        const auto samplesOf = [&c] (float ms) { return std::max (std::max (ms, 2.0f) * 0.001 * c.sampleRate, 1.0); };
        const auto attackStep = 1.0 / samplesOf (c.attackMs), releaseStep = 1.0 / samplesOf (c.releaseMs);

        auto rise = 0.0, fall = 0.0, lowest = 1.0, highest = 0.0;
        for (size_t i = 4000; i < gated.size(); ++i)
        {
            // Dividing by the render with the gate disabled cancels the signal and the filter's
            // own response, leaving the gate's gain. The start at 4000 skips the run-in and keeps
            // i - 1 valid.
            const auto gain = gated[i] / open[i], previous = gated[i - 1] / open[i - 1];
            rise = std::max (rise, gain - previous);
            fall = std::max (fall, previous - gain);
            lowest = std::min (lowest, gain);
            highest = std::max (highest, gain);
        }

        // The margin of a tenth of a percent plus 2e-6 allows for rounding in the float output,
        // far below a ramp step of 1 / 96.
        EXPECT_LE (rise, attackStep * 1.001 + 2.0e-6);
        EXPECT_LE (fall, releaseStep * 1.001 + 2.0e-6);

        // The measurement saw the gate at work: wide swings, ramps near their full speed.
        EXPECT_GT (highest - lowest, 0.5);
        EXPECT_GT (rise, attackStep * 0.5);
        EXPECT_GT (fall, releaseStep * 0.5);
    }
}

TEST (AudioChecksChannels, AMonoBufferSoundsAsTheLeftChannelOfTheSameStereoInput)
{
    // The same signal on both channels measures the same level, so both engines run alike.
    juce::AudioBuffer<float> stereo (2, 9600), mono (1, 9600);
    juce::Random random (5);
    for (int i = 0; i < stereo.getNumSamples(); ++i)
    {
        const auto x = random.nextFloat() - 0.5f;
        stereo.setSample (0, i, x);
        stereo.setSample (1, i, x);
        mono.setSample (0, i, x);
    }

    EngineRig stereoRig, monoRig;
    for (auto* rig : { &stereoRig, &monoRig })
    {
        for (auto& band : rig->settings.bands)
            for (int step = 0; step < 32; step += 3)
                band.stepLevels[(size_t) step] = 1.0f;
        // A mix below 1 brings the dry path into the comparison as well as the gated bands.
        rig->settings.mix = 0.8f;
        rig->head.playing = true;
        rig->prepare (48000.0, 300);
    }

    stereoRig.render (stereo);
    monoRig.render (mono);

    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i)) << "sample " << i;

    // Mono blocks after stereo ones leave the right channel's filter states as they were.
    juce::AudioBuffer<float> lead (2, 600);
    // The stereo buffer now holds rendered output, which serves here as any non-zero signal would.
    // It is cut to its first 600 samples, two blocks of 300, with the content kept.
    lead.makeCopyOf (stereo);
    lead.setSize (2, 600, true);
    EngineRig mixedRig;
    mixedRig.prepare (48000.0, 300);
    mixedRig.render (lead);

    // Collects the right channel's values from lanes 2 and 3 of both sections, 16 in all, so that
    // a change in any of them shows up.
    const auto states = [&mixedRig]
    {
        std::vector<float> right;
        const auto& tree = mixedRig.engine.splitter.tree;
        for (const auto* section : { &tree.first, &tree.second })
            for (const auto& state : { section->s1, section->s2, section->s3, section->s4 })
                for (size_t lane : { 2, 3 })
                    right.push_back (state.get (lane));
        return right;
    };

    const auto before = states();
    // If the states were still zero, the equality below would hold even for filters that had never
    // run.
    ASSERT_NE (before, std::vector<float> (before.size(), 0.0f));
    juce::AudioBuffer<float> more (mono);
    mixedRig.render (more);
    EXPECT_EQ (states(), before);
}
