// Tables of cases for the engine's arithmetic: steps, target gains, Euclidean patterns,
// crossover assignment and gate timing.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

using kavoline::test::EngineRig;
using Engine = KavolineEngine;

namespace
{
    // Writes a set cell as x and a clear one as a dot, so a failed comparison shows the whole
    // rhythm. `length` must not exceed maxSteps; zero or less gives an empty text.
    juce::String patternText (const std::array<bool, Engine::maxSteps>& pattern, int length = Engine::maxSteps)
    {
        juce::String text;
        for (int i = 0; i < length; ++i)
            text << (pattern[(size_t) i] ? "x" : ".");
        return text;
    }

    // Passes one block of constant level, silent by default, so that the engine takes up settings
    // changed since the last block. The block size handed to render() equals the buffer length,
    // which makes it exactly one block; the output is dropped.
    void processOneBlock (EngineRig& rig, int numSamples = 64, float level = 0.0f)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), level, numSamples);
        rig.render (audio, numSamples);
    }
}

//==============================================================================
TEST (EngineStepArithmetic, CalculateCurrentStepTable)
{
    // `rate` is an index into the engine's step lengths: index 4 is 1/16, or 0.25 quarter notes,
    // so position 1.0 is step 4. Swing delays odd steps by that share of half a step: at 0.5, step
    // 1 starts at 0.25 + 0.5 * 0.125 = 0.3125. At 0.02 it starts at 0.2525, which is why 0.251
    // still belongs to step 0. The far position is 4e9 steps in, more than a 32-bit int holds, and
    // a multiple of 32, hence step 0.
    struct Case { double ppq; int rate; int steps; float swing; int expected; const char* why; };
    const Case cases[] {
        { 1.0, 4, 16, 0.0f, 4, "straight 1/16" },
        { 3.99, 4, 16, 0.0f, 15, "last step of the bar" },
        { 4.0, 4, 16, 0.0f, 0, "wraps at the step count" },
        { 4.25, 4, 16, 0.0f, 1, "second cycle" },
        { 1.5, 4, 5, 0.0f, 1, "own count 5: step 6 wraps to 1" },
        { 0.30, 4, 16, 0.5f, 0, "swing delays step 1 to 0.3125" },
        { 0.32, 4, 16, 0.5f, 1, "swung step 1 has begun" },
        { 0.5, 4, 16, 0.5f, 2, "even steps are not moved" },
        { 1.30, 4, 16, 0.5f, 4, "odd slot 5 before its swung start" },
        { 0.37, 4, 16, 1.0f, 0, "full swing: odd step starts half way" },
        { 0.375, 4, 16, 1.0f, 1, "full swing: exactly at the half" },
        { 0.251, 4, 16, 0.01f, 1, "swing of 0.01 counts as none" },
        { 0.251, 4, 16, 0.02f, 0, "swing just above the threshold" },
        { 1.0, 6, 12, 0.0f, 3, "1/8T: 1.0 / 0.333333 = 3.000003" },
        { 0.999999, 6, 12, 0.0f, 3, "1/8T uses 0.333333, not 1/3" },
        { 0.499998, 7, 12, 0.0f, 3, "1/16T uses 0.166666, not 1/6" },
        { 1.49, 8, 16, 0.0f, 0, "1/4D" },
        { 1.5, 8, 16, 0.0f, 1, "1/4D boundary" },
        { 0.75, 9, 16, 0.0f, 1, "1/8D boundary" },
        { -0.1, 4, 16, 0.0f, 0, "pre-roll" },
        { -5.0, 4, 16, 0.0f, 0, "far pre-roll" },
        { -1.3, 4, 16, 0.5f, 0, "pre-roll with swing" },
        { 1.0, 10, 16, 0.0f, 4, "rate index above range means 1/16" },
        { 1.0, -1, 16, 0.0f, 4, "negative rate index means 1/16" },
        { 1.0e9, 4, 32, 0.0f, 0, "far song position does not overflow" },
        { 1.0e9 + 0.25, 4, 32, 0.0f, 1, "far song position, next step" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Engine::calculateCurrentStep (c.ppq, c.rate, c.steps, c.swing), c.expected) << c.why << " at " << c.ppq;

    // Every rate at position 5.0 with 32 steps: the number of whole step lengths, modulo 32.
    const int everyRate[] { 1, 2, 5, 10, 20, 8, 15, 30, 3, 6 };
    // Rate 4 has 0.25 quarter notes to a step, so 5.0 holds 20 of them; rate 8, the dotted quarter
    // of 1.5, fits three times.
    for (int rate = 0; rate < 10; ++rate)
        EXPECT_EQ (Engine::calculateCurrentStep (5.0, rate, 32, 0.0f), everyRate[rate]) << "rate " << rate;
}

// Checks the gain formula 1 - depth * (1 - level) together with the choice of cell. For the first
// case, level 0.2 at depth 0.75 gives 1 - 0.75 * 0.8 = 0.4. The cell is (step + phase) modulo the
// band's own count, or the global count when the band's is 0 or 1: step 6 with phase 3 in 8 steps
// plays cell 1. In Euclidean mode a set cell counts as level 1 and a clear one as 0, whatever
// level is drawn.
TEST (EngineStepArithmetic, TargetGainTable)
{
    struct Case
    {
        const char* why;
        int band;
        float enable, depth;
        int phase, bandSteps, globalSteps;
        bool euclidean;
        int eucSteps, eucPulses, eucOffset;
        int step;
        float expected;
    };

    // Drawn levels used by every case: step s has level s / 100, step 1 has 0.9.
    const Case cases[] {
        { "depth scales the level", 0, 1, 0.75f, 0, 0, 32, false, 16, 8, 0, 20, 0.4f },
        { "enable off passes the band", 1, 0, 0.3f, 0, 0, 16, false, 16, 8, 0, 0, 1.0f },
        { "enable off ignores Euclidean", 1, 0, 1.0f, 0, 0, 16, true, 16, 1, 0, 0, 1.0f },
        { "depth 0 never cuts", 2, 1, 0.0f, 0, 0, 16, false, 16, 8, 0, 7, 1.0f },
        { "phase 3 of 8: step 6 plays step 1", 3, 1, 1.0f, 3, 8, 16, false, 16, 8, 0, 6, 0.9f },
        { "phase wraps in the band's own count", 0, 1, 1.0f, 5, 8, 16, false, 16, 8, 0, 6, 0.03f },
        { "phase wraps in the global count", 0, 1, 1.0f, 3, 0, 12, false, 16, 8, 0, 10, 0.9f },
        { "band steps 1 means global", 2, 1, 1.0f, 3, 1, 12, false, 16, 8, 0, 10, 0.9f },
        { "Euclidean repeats euc_steps within the global cycle (cell 2 set)", 1, 1, 1.0f, 0, 0, 16, true, 5, 2, 0, 7, 1.0f },
        { "Euclidean repeats euc_steps within the global cycle (cell 3 clear)", 1, 1, 1.0f, 0, 0, 16, true, 5, 2, 0, 8, 0.0f },
        { "Euclidean with own count 6 ignores euc_steps (cell 1 set)", 2, 1, 1.0f, 0, 6, 16, true, 16, 3, 0, 1, 1.0f },
        { "Euclidean with own count 6 ignores euc_steps (cell 2 clear)", 2, 1, 1.0f, 0, 6, 16, true, 16, 3, 0, 2, 0.0f },
        { "Euclidean clear cell at depth 0.5", 3, 1, 0.5f, 0, 0, 16, true, 8, 3, 0, 0, 0.5f },
        { "Euclidean with phase and offset", 3, 1, 1.0f, 1, 0, 16, true, 8, 3, 1, 0, 1.0f },
    };

    for (const auto& c : cases)
    {
        Engine engine;
        KavolineEngineSettings settings;
        auto& band = settings.bands[(size_t) c.band];
        // Step 1 breaks the rising ramp with 0.9, far above the 0.31 of the last step, so a phase
        // case that lands one cell off gives a plainly different gain.
        for (int s = 0; s < Engine::maxSteps; ++s)
            band.stepLevels[(size_t) s] = s == 1 ? 0.9f : (float) s / 100.0f;

        band.enable = c.enable > 0.5f;
        band.depth = c.depth;
        band.phaseOffset = c.phase;
        band.steps = c.bandSteps;
        settings.steps = c.globalSteps;
        band.eucOn = c.euclidean;
        band.eucSteps = c.eucSteps;
        band.eucPulses = c.eucPulses;
        band.eucOffset = c.eucOffset;
        // The engine is not prepared in this test, so the patterns are built by hand before the
        // gain is asked for; the Euclidean cases depend on them.
        engine.updateEuclideanPatterns (settings);

        EXPECT_NEAR (engine.getTargetGainForBand (settings, c.band, c.step), c.expected, 1.0e-6f) << c.why;
    }
}

//==============================================================================
TEST (EngineEuclidean, KnownPatterns)
{
    // The unrotated rows can be worked out with a running sum: add `pulses` for each cell, and
    // when the sum reaches `steps`, set the cell and subtract `steps`. For 8/3 the sums are 3, 6,
    // 9 (set, 1 left), 4, 7, 10 (set, 2 left), 5, 8 (set), which gives ..x..x.x. Offsets 8 and -1
    // lie outside 1 to 7 and leave the pattern unrotated, while 9 pulses in 8 steps fill it.
    struct Case { int steps, pulses, offset; const char* expected; };
    const Case cases[] {
        { 8, 3, 0, "..x..x.x" },
        { 8, 3, 1, ".x..x.x." },
        { 8, 3, 2, "x..x.x.." },
        { 8, 3, 8, "..x..x.x" },
        { 8, 3, -1, "..x..x.x" },
        { 16, 4, 0, "...x...x...x...x" },
        { 16, 5, 0, "...x..x..x..x..x" },
        { 12, 5, 0, "..x.x..x.x.x" },
        { 16, 8, 0, ".x.x.x.x.x.x.x.x" },
        { 8, 9, 0, "xxxxxxxx" },
        { 1, 1, 0, "x" },
        { 5, 0, 0, "....." },
        { 0, 3, 0, "" },
    };

    for (const auto& c : cases)
    {
        const auto pattern = Engine::generateEuclidean (c.steps, c.pulses, c.offset);
        EXPECT_EQ (patternText (pattern, c.steps), juce::String (c.expected)) << c.steps << "/" << c.pulses << "/" << c.offset;
        // Cells from the step count up to 32 must stay clear, since the array has a fixed size and
        // a longer count could later read them.
        EXPECT_EQ (patternText (pattern).substring (juce::jmax (0, c.steps)), juce::String::repeatedString (".", 32 - juce::jmax (0, c.steps)));
    }

    // Callers may pass more than 32 steps; the pattern must stay within its 32 cells.
    EXPECT_EQ (patternText (Engine::generateEuclidean (40, 40, 0)), juce::String::repeatedString ("x", 32));
}

// Walks through 32 step counts, 33 pulse counts and 33 offsets, 34848 patterns in all, checking
// each and adding it to the dump as one line: steps, pulses, offset, then 32 cells.
TEST (EngineEuclidean, WholeTableHoldsItsPropertiesAndIsDumpedForThePage)
{
    // The page carries its own copy of the generator; a browser test compares it with this dump.
    juce::String path;
    // The environment variable takes precedence over the build directory. If it is set but empty,
    // the path stays empty and the file is not written, while the checks still run.
    if (const auto* explicitPath = std::getenv ("KAVOLINE_EUCLIDEAN_TABLE"))
        path = explicitPath;
    else
        path = juce::File (KAVOLINE_BUILD_DIR).getChildFile ("euclidean-table.txt").getFullPathName();

    std::ostringstream dump;

    for (int steps = 1; steps <= 32; ++steps)
    {
        for (int pulses = 0; pulses <= 32; ++pulses)
        {
            // The pattern at offset 0 is the reference that each rotation below is compared with.
            const auto plain = Engine::generateEuclidean (steps, pulses, 0);

            for (int offset = 0; offset <= 32; ++offset)
            {
                const auto pattern = Engine::generateEuclidean (steps, pulses, offset);
                const auto text = patternText (pattern);
                dump << steps << ' ' << pulses << ' ' << offset << ' ' << text << '\n';

                SCOPED_TRACE (juce::String (steps) + "/" + juce::String (pulses) + "/" + juce::String (offset));
                // More pulses than steps fill the pattern and no more, so 9 pulses in 8 steps
                // count as 8.
                EXPECT_EQ (text.retainCharacters ("x").length(), juce::jmin (pulses, steps));
                EXPECT_EQ (text.substring (steps), juce::String::repeatedString (".", 32 - steps));

                // A rotation to the left by the offset, or none outside 1..steps-1.
                const auto shift = offset > 0 && offset < steps ? offset : 0;
                // With 8 steps and offset 1, cell 0 must equal plain cell 1, and cell 7 wraps
                // round to plain cell 0. A mismatch ends the test before the dump is written,
                // whereas the EXPECT checks above let it go on.
                for (int i = 0; i < steps; ++i)
                    ASSERT_EQ (pattern[(size_t) i], plain[(size_t) ((i + shift) % steps)]);
            }

            // Unrotated: the last cell always sounds, the first only when every cell does.
            if (pulses > 0)
            {
                // The running sum over all cells comes to pulses * steps, a multiple of the step
                // count, so it reaches the limit exactly on the last cell. On the first cell it is
                // just `pulses`, which suffices only when that is at least `steps`.
                EXPECT_TRUE (plain[(size_t) steps - 1]);
                EXPECT_EQ (plain[0], pulses >= steps);
            }
        }
    }

    if (path.isNotEmpty())
    {
        // Opening replaces an earlier dump. The directory must already exist, because a file
        // stream does not create one.
        std::ofstream file (path.toStdString());
        file << dump.str();
        ASSERT_TRUE (file.good()) << "could not write " << path;
    }
}

// Checks which step count feeds each band's pattern and which changes trigger a recomputation. The
// stored patterns are overwritten by hand with a marker: if it survives a block, nothing was
// recomputed.
TEST (EngineEuclidean, BandPatternsFollowTheirParameters)
{
    EngineRig rig;
    rig.settings.bands[2].steps = 6;
    rig.settings.bands[2].eucPulses = 3;
    rig.prepare (48000.0, 256);

    auto& p = rig.engine.euclidean;
    // These bands keep their default settings, which give 8 pulses in 16 steps. The other 16 cells
    // stay clear.
    for (int band : { 0, 1, 3 })
        EXPECT_EQ (patternText (p.euclideanPatterns[(size_t) band]), ".x.x.x.x.x.x.x.x" + juce::String::repeatedString (".", 16));
    EXPECT_EQ (patternText (p.euclideanPatterns[2]), ".x.x.x" + juce::String::repeatedString (".", 26)) << "own count 6 wins over euc_steps 16";

    // Patterns are recomputed only when their inputs change: mark band 0's pattern and watch it.
    // (The first block notes the settings it finds, which differ from the initial zeros.)
    processOneBlock (rig);
    // Three set cells followed by clear ones differ from what band 0's settings generate, so a
    // recomputation cannot go unnoticed.
    const auto marked = Engine::generateEuclidean (3, 3, 0);
    p.euclideanPatterns[0] = marked;
    processOneBlock (rig);
    EXPECT_EQ (p.euclideanPatterns[0], marked);
    // Switching Euclidean mode on decides whether the pattern is used, not what it holds, so the
    // marker must survive.
    rig.settings.bands[0].eucOn = true;
    processOneBlock (rig);
    EXPECT_EQ (p.euclideanPatterns[0], marked) << "no input changed, nothing recomputed";

    // The change is in band 1, yet the marker in band 0 must vanish too, as one change rebuilds
    // the whole set.
    rig.settings.bands[1].eucOffset = 1;
    processOneBlock (rig);
    EXPECT_EQ (patternText (p.euclideanPatterns[0], 16), ".x.x.x.x.x.x.x.x") << "one band's change recomputes all four";
    EXPECT_EQ (patternText (p.euclideanPatterns[1], 16), "x.x.x.x.x.x.x.x.");

    // Band 3 is marked again because the last recomputation replaced its pattern. Its own count of
    // 4 then takes the place of the 16 Euclidean steps, and the 8 pulses are limited to 4; the
    // fifth cell is printed to show that the pattern stops there.
    p.euclideanPatterns[3] = marked;
    rig.settings.bands[3].steps = 4;
    processOneBlock (rig);
    EXPECT_EQ (patternText (p.euclideanPatterns[3], 5), "xxxx.") << "a step count change recomputes (8 pulses in 4 steps)";
}

//==============================================================================
TEST (EngineCrossovers, AssignmentTable)
{
    // c1 to c3 are the settings in the order given; low, mid and high are the cutoffs expected
    // after sorting. Each is also held to 0.499 of the sample rate, just under Nyquist: at 22050
    // Hz that is 11002.95 Hz, so 20000 and 15000 both end up there.
    struct Case { double sampleRate; float c1, c2, c3; float low, mid, high; };
    const Case cases[] {
        { 48000, 120, 500, 4000, 120, 500, 4000 },
        { 48000, 4000, 120, 500, 120, 500, 4000 },
        { 48000, 500, 4000, 120, 120, 500, 4000 },
        { 48000, 120, 4000, 500, 120, 500, 4000 },
        { 48000, 500, 500, 4000, 500, 500, 4000 },
        { 48000, 4000, 500, 500, 500, 500, 4000 },
        { 48000, 700, 700, 700, 700, 700, 700 },
        { 32000, 100, 1000, 20000, 100, 1000, 32000 * 0.499f },
        { 22050, 20000, 15000, 300, 300, 22050 * 0.499f, 22050 * 0.499f },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.settings.crossovers = { c.c1, c.c2, c.c3 };
        rig.prepare (c.sampleRate, 128);

        auto& p = rig.engine.splitter;
        // The first pass checks what prepare() assigned. The block at its end leads to the second,
        // which shows that processing leaves the cutoffs as they were.
        for (int pass = 0; pass < 2; ++pass)
        {
            SCOPED_TRACE (juce::String (pass == 0 ? "after prepare: " : "after a block: ") + juce::String (c.c1) + ", "
                          + juce::String (c.c2) + ", " + juce::String (c.c3));
            EXPECT_FLOAT_EQ (p.lowSplitFilter.getCutoffFrequency(), c.low);
            EXPECT_FLOAT_EQ (p.midSplitFilter.getCutoffFrequency(), c.mid);
            EXPECT_FLOAT_EQ (p.highSplitFilter.getCutoffFrequency(), c.high);
            processOneBlock (rig);
        }
    }
}

// Checks that a crossover must move by more than 0.1 Hz from its last noted value before the
// filters are set again. The comparison is made per crossover, but one that moves far enough sets
// all three.
TEST (EngineCrossovers, MovesOfATenthOfAHertzOrLessAreIgnored)
{
    EngineRig rig;
    rig.prepare (48000.0, 128);
    processOneBlock (rig);
    auto& p = rig.engine.splitter;

    // The parameters snap to whole hertz; the engine sees whatever the raw value holds.
    struct Move { float c1, c3; float expectedLow, expectedHigh; const char* why; };
    // The rows build on each other and must stay in this order. In row 3 crossover 3 moves by 0.2
    // Hz, so crossover 1's pending 120.10 is applied too, yet its noted value remains 120. That is
    // why 120.12 in row 4 counts as a move of 0.12 and not 0.02. From then on 120.12 is the noted
    // value, so 120.20 is too close and 120.25 is far enough.
    const Move moves[] {
        { 120.05f, 4000.0f, 120.0f, 4000.0f, "0.05 Hz is ignored" },
        { 120.10f, 4000.0f, 120.0f, 4000.0f, "0.1 Hz is ignored" },
        { 120.10f, 4000.2f, 120.10f, 4000.2f, "0.2 Hz on one crossover re-assigns all three from current values" },
        { 120.12f, 4000.2f, 120.12f, 4000.2f, "crossover 1 is measured against its own last noted value, 120" },
        { 120.20f, 4000.25f, 120.12f, 4000.2f, "0.08 and 0.05 Hz are ignored" },
        { 120.25f, 4000.25f, 120.25f, 4000.25f, "0.13 Hz re-assigns, with the current crossover 3" },
    };

    for (const auto& m : moves)
    {
        rig.settings.crossovers[0] = m.c1;
        rig.settings.crossovers[2] = m.c3;
        processOneBlock (rig);
        EXPECT_FLOAT_EQ (p.lowSplitFilter.getCutoffFrequency(), m.expectedLow) << m.why;
        EXPECT_FLOAT_EQ (p.highSplitFilter.getCutoffFrequency(), m.expectedHigh) << m.why;
        // Crossover 2 is not touched in this test, so the middle cutoff must hold its default
        // through each reassignment.
        EXPECT_FLOAT_EQ (p.midSplitFilter.getCutoffFrequency(), 500.0f) << m.why;
    }
}

//==============================================================================
TEST (EngineGate, IncrementsAndSmoothingTable)
{
    // A gate covers its full range in the given time, so the change per sample is 1 / (ms * rate /
    // 1000): 5 ms at 48 kHz is 240 samples. Times below 2 ms are raised to 2 ms, which is 96
    // samples at 48 kHz and 88.2 at 44.1 kHz. In these rows the smoothing coefficient follows the
    // sample rate alone, not the attack or release.
    struct Case { double sampleRate; float attackMs, releaseMs; float attackIncrement, releaseDecrement; float smoothing; };
    const Case cases[] {
        { 48000, 0.0f, 0.0f, 1.0f / 96.0f, 1.0f / 96.0f, 0.0137929f },
        { 48000, 5.0f, 5.0f, 1.0f / 240.0f, 1.0f / 240.0f, 0.0137929f },
        { 48000, 1.9f, 500.0f, 1.0f / 96.0f, 1.0f / 24000.0f, 0.0137929f },
        { 44100, 5.0f, 5.0f, 1.0f / 220.5f, 1.0f / 220.5f, 0.0150035f },
        { 44100, 0.0f, 20.0f, 1.0f / 88.2f, 1.0f / 882.0f, 0.0150035f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.attackMs) + "/" + juce::String (c.releaseMs) + " ms");
        EngineRig rig;
        auto& p = rig.engine.gates;

        // Once taken at prepare, once when the parameters move during play.
        rig.settings.attackMs = c.attackMs;
        rig.settings.releaseMs = c.releaseMs;
        rig.prepare (c.sampleRate, 128);
        EXPECT_NEAR (p.smoothingCoefficient, c.smoothing, 1.0e-6f);

        for (int pass = 0; pass < 2; ++pass)
        {
            for (const auto& gate : p.bandGates)
            {
                // The tolerance scales with the expected value, because the increments run from
                // 1/88.2 down to 1/24000 and one fixed margin would be too loose for the small
                // ones.
                EXPECT_NEAR (gate.attackIncrement, c.attackIncrement, c.attackIncrement * 1.0e-5f);
                EXPECT_NEAR (gate.releaseDecrement, c.releaseDecrement, c.releaseDecrement * 1.0e-5f);
            }

            // The detour to 250 ms is needed because the engine ignores times that have not
            // changed. Going there and back forces a new calculation, which the second pass then
            // compares with the one made in prepare().
            rig.settings.attackMs = rig.settings.releaseMs = 250.0f;
            processOneBlock (rig);
            rig.settings.attackMs = c.attackMs;
            rig.settings.releaseMs = c.releaseMs;
            processOneBlock (rig);
        }
    }
}

// Checks that attack and release must differ by more than 0.01 ms from the last noted value to be
// taken up, and that the 2 ms floor is applied before the value is noted.
TEST (EngineGate, TimeChangesOfAHundredthOfAMillisecondOrLessAreIgnored)
{
    EngineRig rig;
    rig.prepare (48000.0, 128);
    auto& p = rig.engine.gates;

    // The default attack is 5 ms, so this is a move of 0.008 ms and the increment must remain
    // 1/240.
    rig.settings.attackMs = 5.008f;
    processOneBlock (rig);
    EXPECT_NEAR (p.bandGates[0].attackIncrement, 1.0f / 240.0f, 1.0e-8f);

    // Now 0.02 ms away from the noted 5 ms, so it is accepted: 5.02 * 48 = 240.96 samples.
    rig.settings.attackMs = 5.02f;
    processOneBlock (rig);
    EXPECT_NEAR (p.bandGates[0].attackIncrement, 1.0f / (5.02f * 48.0f), 1.0e-8f);
    EXPECT_FLOAT_EQ (p.lastAttackMs, 5.02f);

    // Below the 2 ms floor every value is the same 2 ms: no recomputation needed, none visible.
    rig.settings.releaseMs = 0.5f;
    processOneBlock (rig);
    rig.settings.releaseMs = 1.5f;
    processOneBlock (rig);
    EXPECT_NEAR (p.bandGates[3].releaseDecrement, 1.0f / 96.0f, 1.0e-8f);
    // The noted value is the raised one. Both 0.5 and 1.5 become 2.0, so the second setting looks
    // unchanged to the engine.
    EXPECT_FLOAT_EQ (p.lastReleaseMs, 2.0f);
}

// Closes the gates by playing, then prepares at another rate and block size and checks that no
// gain or clock position is carried over.
TEST (EngineGate, PrepareOpensTheGatesAgain)
{
    EngineRig rig;
    rig.head.playing = true;
    rig.prepare (44100.0, 256);

    // One second of noise, far longer than the default release, leaves time for the gates to close
    // fully. The fixed seed makes the input the same on each run.
    juce::AudioBuffer<float> noise (2, 44100);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);

    rig.render (noise);
    auto& p = rig.engine.gates;
    EXPECT_LT (p.smoothedGains[0], 1.0e-6f) << "default levels are 0: the gates close while running";

    rig.prepare (96000.0, 64);
    for (size_t band = 0; band < 4; ++band)
    {
        // Exact equality is right here, as the gains are reset to 1 and not approached through
        // smoothing.
        EXPECT_EQ (p.bandGates[band].currentGain, 1.0f);
        EXPECT_EQ (p.smoothedGains[band], 1.0f);
    }
    EXPECT_NEAR (p.bandGates[0].attackIncrement, 1.0f / 480.0f, 1.0e-9f);
    // The engine's own clock is back at -1, which the step search test below reads as position 0.
    EXPECT_EQ (rig.engine.freeRunPosition, -1.0);
}

//==============================================================================
// The sample loop finds each band's next step change by search instead of dividing on every
// sample. Its output must be the plain per-sample scan's, sample for sample. The scan is an
// engine fed one sample per block at the position the searching engine's block gives that
// sample: every block start works its step out from the position afresh.
TEST (EngineStepSearch, OutputIsIdenticalToThePerSampleScan)
{
    // The fixed seed lets a failure be repeated with the same standard library; the distributions
    // may give other values with another one.
    std::mt19937 random (20240611);
    auto uniform = [&random] (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (random); };
    auto integer = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

    long long comparedSamples = 0;

    // Twelve runs take each of the four sample rates three times, each with its own block limit
    // and starting patterns.
    for (int run = 0; run < 12; ++run)
    {
        const double rates[] { 44100.0, 48000.0, 96000.0, 22050.0 };
        const auto sampleRate = rates[run % 4];
        const auto maxBlock = integer (1, 4096);

        EngineRig searching, scanning;
        KavolineEngineSettings settings;

        // Busy patterns: every band gated, random levels, rates, counts and phases.
        auto randomise = [&]
        {
            // About a quarter of the draws have no swing at all, so both the straight and the
            // swung timing are covered.
            settings.swing = (float) uniform (0.0, 1.0) * (integer (0, 3) == 0 ? 0.0f : 1.0f);
            settings.steps = integer (2, 32);
            settings.rate = integer (0, 9);
            settings.attackMs = (float) uniform (0.0, 20.0);
            settings.releaseMs = (float) uniform (0.0, 20.0);
            for (auto& band : settings.bands)
            {
                band.rate = integer (0, 10);
                // Counts of 0 and 1 are included, which make the band follow the global step
                // count.
                band.steps = integer (0, 32);
                band.phaseOffset = integer (0, 31);
                band.eucOn = integer (0, 1) == 1;
                band.eucSteps = integer (1, 32);
                band.eucPulses = integer (1, 32);
                band.eucOffset = integer (0, 31);
                // With depth at least 0.5 and levels of 0 or 1, a change between unlike steps
                // moves the target gain by at least half, so a change placed one sample off shows
                // in the output.
                band.depth = (float) uniform (0.5, 1.0);
                for (auto& level : band.stepLevels)
                    level = (float) integer (0, 1);
            }
        };

        randomise();
        // Both engines start from equal settings; they differ in the prepared block size, which is
        // 1 for the scan.
        searching.settings = scanning.settings = settings;
        searching.prepare (sampleRate, maxBlock);
        scanning.prepare (sampleRate, 1);

        // The start may lie before zero, so some runs begin in the pre-roll.
        double ppq = uniform (-2.0, 64.0), bpm = uniform (40.0, 300.0);
        bool playing = true;
        juce::Random noise (run);

        for (int block = 0; block < 400; ++block)
        {
            // Every sample carries signal on its own, so a one-sample block runs the sequencer too.
            const auto length = integer (0, 3) == 0 ? integer (1, 7) : integer (1, maxBlock);
            juce::AudioBuffer<float> a (2, length), b (2, length);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    a.setSample (ch, i, (noise.nextBool() ? 1.0f : -1.0f) * (0.05f + 0.45f * noise.nextFloat()));
            // The copy must be made before processing, which overwrites `a` in place.
            b.makeCopyOf (a);

            searching.settings = scanning.settings = settings;
            // The transport is set by hand because process(), unlike render(), does not advance
            // it.
            searching.head.playing = playing;
            searching.head.ppq = ppq;
            searching.head.bpm = bpm;

            // The position the searching engine gives each sample: the host's, or its own clock's.
            const auto ppq0 = playing ? ppq : juce::jmax (0.0, searching.engine.freeRunPosition);
            // Quarter notes per sample; a stopped transport leaves the engine on its own clock at
            // 120 bpm, so at 48 kHz this is 1/24000. The start position above is read before the
            // block is processed, since the clock may move with it.
            const auto pps = (playing ? bpm : 120.0) / (sampleRate * 60.0);

            searching.process (a);

            for (int i = 0; i < length; ++i)
            {
                // The scan is told that the transport plays even when it is stopped, or it would
                // follow its own clock instead of the position given here.
                scanning.head.playing = true;
                // Each position is worked out from the block start and not by repeated adding,
                // whose rounding errors could pile up and shift a step change to a neighbouring
                // sample.
                scanning.head.ppq = ppq0 + (double) i * pps;
                scanning.head.bpm = playing ? bpm : 120.0;
                // A view of sample `i` alone, so the scan's output gathers in `b` sample by
                // sample.
                juce::AudioBuffer<float> one (b.getArrayOfWritePointers(), 2, i, 1);
                scanning.process (one);
            }

            // No tolerance is allowed, since both engines should do the same arithmetic. The first
            // difference ends the test, and the message names where it arose.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "run " << run << ", block " << block << ", sample " << i;
            // The scan's last report belongs to the last sample processed, so the searching engine
            // has to report the step it ends on and not the one it started with.
            ASSERT_EQ (searching.lastReport.currentStep, scanning.lastReport.currentStep) << "run " << run << ", block " << block;

            comparedSamples += length;
            // While stopped, the host position stands still, so playing resumes from there unless
            // a jump comes first.
            if (playing)
                ppq += length * bpm / (60.0 * sampleRate);

            // Now and then: a jump, a tempo change, a stop or start, new patterns.
            switch (integer (0, 40))
            {
                // Four of the 41 equally likely values cause an event, so about one block in ten
                // is followed by one. It takes effect with the next block, for both engines alike.
                case 0: ppq = uniform (-1.0, 500.0); break;
                case 1: bpm = uniform (30.0, 400.0); break;
                case 2: playing = ! playing; break;
                case 3: randomise(); break;
                default: break;
            }
        }
    }

    // Guards against a test that passes on too little material: the 4800 blocks must average more
    // than 208 samples.
    EXPECT_GT (comparedSamples, 1000000);
}
