// The per-band levels gathered for the editor: which slice a position falls in, what a known
// signal leaves in the slices, and that gathering them never changes the audio.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using kavoline::test::EngineRig;
using Scope = KavolineBandScope;

namespace
{
    constexpr int perStep = Scope::slicesPerStep;

    float toDb (float level) { return 20.0f * std::log10 (juce::jmax (level, 1.0e-9f)); }
}

//==============================================================================
TEST (BandScopeSlices, PositionTable)
{
    struct Case
    {
        double ppq;
        int rate, steps;
        float swing;
        int slice;
    };

    // Rate 4 is 1/16 (a quarter of a quarter note per step), 3 is 1/8, 6 is 1/8T (0.333333).
    const Case cases[] {
        { 0.0, 4, 16, 0.0f, 0 },
        { 0.03125, 4, 16, 0.0f, 1 },                  // an eighth into step 0
        { 0.375, 4, 16, 0.0f, 1 * perStep + 4 },      // half-way through step 1
        { 0.2499, 4, 16, 0.0f, perStep - 1 },         // the last part of step 0
        { 4.0 + 0.01, 4, 16, 0.0f, 0 },               // the pattern wraps after a bar
        { 3.0 + 0.125, 4, 12, 0.0f, 4 },              // 12 steps wrap after three quarters
        { 0.5 + 0.0625, 3, 32, 0.0f, 1 * perStep + 1 },
        { 1.0, 6, 16, 0.0f, 3 * perStep },            // 1/8T: 3 * 0.333333 = 0.999999, just past the start of step 3
        { -0.3, 4, 16, 0.0f, 0 },                     // before the start: step 0's first slice
        // Swing 0.5 starts odd steps an eighth of a step (0.0625) late: step 0 is 0.3125 long, step 1 0.1875.
        { 0.25, 4, 16, 0.5f, 6 },                     // 0.25 / 0.3125 = 0.8 of step 0
        { 0.30, 4, 16, 0.5f, 7 },
        { 0.375, 4, 16, 0.5f, 1 * perStep + 2 },      // (0.375 - 0.3125) / 0.1875 = 0.33
        { 0.49, 4, 16, 0.5f, 1 * perStep + 7 },
        { 0.5, 4, 16, 0.5f, 2 * perStep },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Scope::calculateSlice (c.ppq, c.rate, c.steps, c.swing), c.slice)
            << "ppq " << c.ppq << ", rate " << c.rate << ", steps " << c.steps << ", swing " << c.swing;
}

TEST (BandScopeSlices, BoundsHoldTheirPositionAndAgreeWithTheIndex)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> position (0.0, 200.0);

    for (int n = 0; n < 20000; ++n)
    {
        const auto ppq = position (random);
        const auto rate = n % 10, steps = 2 + n % 31;
        const auto swing = (float) (n % 5) * 0.25f;
        const auto slice = KavolineStepClock::findSlice (ppq, rate, steps, swing, perStep);

        ASSERT_LE (slice.start, ppq);
        ASSERT_GT (slice.end, ppq);
        ASSERT_EQ (slice.index / perStep, KavolineStepClock::calculateCurrentStep (ppq, rate, steps, swing));

        // Inside the bounds (clear of their ends by a rounding margin) the index does not change.
        const auto margin = (slice.end - slice.start) * 1.0e-6;
        for (const auto inside : { slice.start + margin, slice.end - margin })
            ASSERT_EQ (KavolineStepClock::calculateSlice (inside, rate, steps, swing, perStep), slice.index) << ppq;
    }
}

//==============================================================================
namespace
{
    // A kick on every beat at 120 BPM, 48 kHz: a 55 Hz sine decaying with a 12 ms time constant,
    // silence in between.
    juce::AudioBuffer<float> kicks (int numBeats, double sampleRate)
    {
        const auto beat = (int) (sampleRate / 2.0);
        juce::AudioBuffer<float> audio (2, numBeats * beat);
        audio.clear();

        for (int b = 0; b < numBeats; ++b)
            for (int i = 0; i < beat; ++i)
            {
                const auto t = i / sampleRate;
                const auto value = (float) (0.8 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t) * std::exp (-t / 0.012));
                audio.setSample (0, b * beat + i, value);
                audio.setSample (1, b * beat + i, value);
            }

        return audio;
    }
}

TEST (BandScopeLevels, KicksShowBeforeTheGateEverywhereAndAfterItOnlyOnOpenSteps)
{
    // SUB: 16 steps of 1/16, open on beats 1 and 3 (steps 0 and 8), closed on beats 2 and 4
    // (steps 4 and 12) and everywhere else.
    EngineRig rig;
    kavoline::test::closeAllBands (rig.settings);
    rig.settings.attackMs = rig.settings.releaseMs = 2.0f;
    rig.settings.bands[0].stepLevels[0] = 1.0f;
    rig.settings.bands[0].stepLevels[8] = 1.0f;
    rig.head.playing = true;
    rig.engine.scope.setEnabled (true);
    rig.prepare (48000.0, 512);

    auto audio = kicks (12, rig.sampleRate); // three bars: three passes through the pattern
    rig.render (audio);

    const auto& scope = rig.engine.scope;
    const auto stepPeak = [&] (int step, bool after)
    {
        auto peak = 0.0f;
        for (int s = 0; s < perStep; ++s)
            peak = juce::jmax (peak, after ? scope.after (0, step * perStep + s) : scope.before (0, step * perStep + s));
        return peak;
    };

    for (const auto step : { 0, 4, 8, 12 })
    {
        // The kick's first part, in the step's first slices, before the gate: near its 0.8 peak.
        EXPECT_GT (toDb (stepPeak (step, false)), -6.0f) << "step " << step;
        EXPECT_GT (toDb (scope.before (0, step * perStep)), -12.0f) << "step " << step;

        const auto open = step % 8 == 0;
        const auto ratio = stepPeak (step, true) / stepPeak (step, false);
        if (open)
            EXPECT_GT (ratio, 0.7f) << "open step " << step;
        else
            EXPECT_LT (ratio, 0.01f) << "closed step " << step;
    }

    // Between the kicks: silence before the gate and after it.
    for (const auto step : { 2, 3, 6, 7, 10, 11, 14, 15 })
    {
        EXPECT_LT (toDb (stepPeak (step, false)), -48.0f) << "step " << step;
        EXPECT_LT (toDb (stepPeak (step, true)), -48.0f) << "step " << step;
    }

    // A kick decays over its step: the slices fall from the first to the last.
    EXPECT_GT (scope.before (0, 0), 10.0f * scope.before (0, perStep - 1));

    // The HIGH band sees nothing of a 55 Hz kick.
    EXPECT_LT (toDb (scope.before (3, 0)), -48.0f);
}

TEST (BandScopeLevels, SlicesFollowEachBandsOwnStepCount)
{
    // SUB at 16 steps, LOW at 12 (both 1/16) over full-range kicks: after three beats (12 steps)
    // LOW has wrapped and its step 0 holds the kick of beat 4; SUB's step 12 does.
    EngineRig rig;
    for (auto& band : rig.settings.bands)
        band.stepLevels.fill (1.0f);
    rig.settings.crossovers = { 30.0f, 500.0f, 4000.0f }; // LOW takes 30..500 Hz: the kick's 55 Hz
    rig.settings.bands[1].steps = 12;
    rig.head.playing = true;
    rig.engine.scope.setEnabled (true);
    rig.prepare (48000.0, 256);

    auto audio = kicks (4, rig.sampleRate);
    // Beat 4's kick louder than the others, to tell it apart.
    audio.applyGain (3 * (int) (rig.sampleRate / 2.0), (int) (rig.sampleRate / 2.0), 1.0f);
    audio.applyGain (0, 3 * (int) (rig.sampleRate / 2.0), 0.25f);
    rig.render (audio);

    const auto& scope = rig.engine.scope;
    // LOW step 0 was last written by beat 4 (full level); step 4 by beat 2 (a quarter).
    EXPECT_GT (scope.before (1, 0), 2.5f * scope.before (1, 4 * perStep));
    // SUB's step 12 has beat 4, its step 0 beat 1.
    EXPECT_GT (scope.before (0, 12 * perStep), 2.5f * scope.before (0, 0));
}

TEST (BandScopeLevels, NothingIsGatheredWhileSwitchedOffOrStopped)
{
    for (const auto& [enabled, playing] : { std::pair { false, true }, std::pair { true, false } })
    {
        EngineRig rig;
        rig.head.playing = playing;
        rig.engine.scope.setEnabled (enabled);
        rig.prepare (48000.0, 512);

        // Silence: without a playing host no own clock starts either.
        juce::AudioBuffer<float> audio (2, 48000);
        audio.clear();
        if (enabled)
            rig.render (audio);
        else
        {
            auto loud = kicks (2, rig.sampleRate);
            rig.render (loud);
        }

        EXPECT_EQ (rig.engine.scope.changeCount(), 0u) << "enabled " << enabled << ", playing " << playing;
        for (int band = 0; band < Scope::numBands; ++band)
            for (int slice = 0; slice < Scope::slicesPerBand; ++slice)
                ASSERT_EQ (rig.engine.scope.before (band, slice), 0.0f);
    }
}

//==============================================================================
TEST (BandScopeLevels, GatheringLeavesTheAudioBitIdentical)
{
    std::mt19937 random (20261216);
    auto integer = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };
    auto uniform = [&random] (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (random); };

    long long compared = 0;

    for (int run = 0; run < 6; ++run)
    {
        EngineRig plain, gathering;
        KavolineEngineSettings settings;
        settings.swing = run % 2 == 0 ? 0.0f : (float) uniform (0.0, 1.0);
        settings.attackMs = (float) uniform (0.0, 20.0);
        settings.releaseMs = (float) uniform (0.0, 20.0);
        settings.mix = (float) uniform (0.3, 1.0);
        for (auto& band : settings.bands)
        {
            band.rate = integer (0, 10);
            band.steps = integer (0, 32);
            band.eucOn = integer (0, 3) == 0;
            band.depth = (float) uniform (0.5, 1.0);
            for (auto& level : band.stepLevels)
                level = (float) integer (0, 4) / 4.0f;
        }

        plain.settings = gathering.settings = settings;
        const auto maxBlock = integer (16, 2048);
        plain.prepare (48000.0, maxBlock);
        gathering.prepare (48000.0, maxBlock);
        gathering.engine.scope.setEnabled (true);
        plain.head.playing = gathering.head.playing = true;

        juce::Random noise (run);

        for (int block = 0; block < 300; ++block)
        {
            // Now and then a mono block, and the display switched off and on again.
            const auto channels = integer (0, 9) == 0 ? 1 : 2;
            const auto length = integer (1, maxBlock);
            juce::AudioBuffer<float> a (channels, length), b (channels, length);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < length; ++i)
                    a.setSample (ch, i, noise.nextFloat() - 0.5f);
            b.makeCopyOf (a);

            if (integer (0, 30) == 0)
                gathering.engine.scope.setEnabled (! gathering.engine.scope.isEnabled());

            plain.process (a);
            gathering.process (b);
            plain.head.advance (length, 48000.0);
            gathering.head.advance (length, 48000.0);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "run " << run << ", block " << block << ", sample " << i;
            compared += length;
        }

        EXPECT_GT (gathering.engine.scope.changeCount(), 0u);
    }

    EXPECT_GT (compared, 100000);
}
