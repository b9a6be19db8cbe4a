// What the processor answers its host about itself, and what prepare/release leave behind.
#include "TestPlayHead.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// Drives a processor through the calls a host makes and checks both the answers and the engine
// state behind them. The first tests ask for fixed facts such as buses, layouts and programs. The
// later ones call prepareToPlay and releaseResources, then read the engine's members directly to
// see what was reset, recomputed or left alone. Parameters are set before prepare where a test
// depends on them, because prepare derives filter cutoffs and gate timing from their current
// values. Audio is processed only in the last test.
TEST (ProcessorShell, IdentityBusesMidiTailLatencyAndEditor)
{
    KavolineAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Kavoline");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());

    // Latency is read after prepare, so a value reported from there would show up too.
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ProcessorShell, AcceptsMonoAndStereoButNothingWiderThanTheEngineIsPreparedFor)
{
    KavolineAudioProcessor processor;
    // Puts the same channel set on input and output, so the three checks vary the width and never
    // a mismatch between the two sides.
    const auto layout = [] (juce::AudioChannelSet set)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (set);
        l.outputBuses.add (set);
        return l;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (juce::AudioChannelSet::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (juce::AudioChannelSet::create5point1())));
}

TEST (ProcessorShell, TwelveProgramsWithFactoryNames)
{
    KavolineAudioProcessor processor;
    const juce::StringArray names { "Init", "Classic Sidechain", "Trance Gate 16th", "Dubstep Pulse",
                                    "Ambient Shimmer", "Polymetric Machine", "Bass Foundation", "Hi-Hat Chop",
                                    "Phase Cascade", "Euclidean Groove", "Half-Time Feel", "Triplet Bounce" };

    ASSERT_EQ (processor.getNumPrograms(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (processor.getProgramName (i), names[i]);

    // Valid indices are 0 to 11. One past the end and one below the start must give an empty name.
    EXPECT_EQ (processor.getProgramName (12), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Selecting a program moves the number and leaves the mix value as it was. The out-of-range
    // selections that follow must keep 5, neither clamping to 11 or 0 nor resetting.
    const auto mixBefore = processor.mixParam->load();
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    processor.setCurrentProgram (12);
    processor.setCurrentProgram (-1);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (processor.mixParam->load(), mixBefore);

    // Renaming has no effect; the factory name stays.
    processor.changeProgramName (3, "Renamed");
    EXPECT_EQ (processor.getProgramName (3), "Dubstep Pulse");
}

TEST (ProcessorShell, PrepareTwiceFollowsTheLastSampleRate)
{
    KavolineAudioProcessor processor;

    // Expected values for one sample rate. At 44100 Hz, 5 ms is 220.5 samples, so a gate covering
    // 0 to 1 moves by 1/220.5 per sample. The coefficient is 1 - exp(-1 / (0.0015 * rate)): 66.15
    // samples at 44100 Hz give about 0.0150035.
    struct Case { double rate; float coefficient; float increment; };
    // 5 ms default attack/release; coefficient of a 1.5 ms one-pole.
    const Case cases[] { { 44100.0, 0.0150035f, 1.0f / 220.5f }, { 48000.0, 0.0137929f, 1.0f / 240.0f } };

    // Both rates go through the same instance, so anything computed only on the first prepare
    // would keep its 44100 Hz value and fail in the second pass.
    for (const auto& c : cases)
    {
        processor.prepareToPlay (c.rate, 256);
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (processor.engine.currentSampleRate, c.rate);
        EXPECT_NEAR (processor.engine.gates.smoothingCoefficient, c.coefficient, 1.0e-6f);
        EXPECT_EQ (processor.engine.gates.lastAttackMs, 5.0f);
        EXPECT_EQ (processor.engine.gates.lastReleaseMs, 5.0f);

        // Gates start fully open with current and target gain equal, so no ramp is pending after
        // prepare. Attack and release share one increment because both default to 5 ms.
        for (const auto& gate : processor.engine.gates.bandGates)
        {
            EXPECT_EQ (gate.currentGain, 1.0f);
            EXPECT_EQ (gate.targetGain, 1.0f);
            EXPECT_FLOAT_EQ (gate.attackIncrement, c.increment);
            EXPECT_FLOAT_EQ (gate.releaseDecrement, c.increment);
        }
        for (auto g : processor.engine.gates.smoothedGains)
            EXPECT_EQ (g, 1.0f);

        // These are the default crossovers, which prepare has already put into the filters before
        // any block runs.
        EXPECT_FLOAT_EQ (processor.engine.splitter.lowSplitFilter.getCutoffFrequency(), 120.0f);
        EXPECT_FLOAT_EQ (processor.engine.splitter.midSplitFilter.getCutoffFrequency(), 500.0f);
        EXPECT_FLOAT_EQ (processor.engine.splitter.highSplitFilter.getCutoffFrequency(), 4000.0f);
        EXPECT_EQ (processor.engine.freeRunPosition, -1.0);
    }

    // prepare assigns the cutoffs but leaves the change detector for the first block.
    for (auto c : processor.engine.splitter.lastCrossovers)
        EXPECT_EQ (c, 0.0f);
}

TEST (ProcessorShell, PrepareFillsEuclideanPatternsAndReleaseRestartsTheOwnClock)
{
    KavolineAudioProcessor processor;
    // Before prepare the patterns are blank, which shows that the filled ones below come from
    // prepare and not from construction.
    for (const auto& pattern : processor.engine.euclidean.euclideanPatterns)
        for (auto cell : pattern)
            EXPECT_FALSE (cell);

    processor.prepareToPlay (48000.0, 512);
    // 16 steps, 8 pulses and offset 0 are the defaults of each band, so one pattern serves for all
    // of them.
    const auto expected = KavolineAudioProcessor::generateEuclidean (16, 8, 0);
    for (const auto& pattern : processor.engine.euclidean.euclideanPatterns)
        EXPECT_EQ (pattern, expected);

    // Both values differ from what a reset would leave, so the checks after release can tell a
    // reset from an untouched member.
    processor.engine.freeRunPosition = 12.5;
    processor.currentStep[1] = 7;
    processor.releaseResources();
    EXPECT_EQ (processor.engine.freeRunPosition, -1.0);
    EXPECT_EQ (processor.currentStep[1].load(), 7); // published steps survive release and prepare
    processor.prepareToPlay (96000.0, 64);
    EXPECT_EQ (processor.currentStep[1].load(), 7);
}

TEST (ProcessorShell, CutoffsStayBelowNyquistAtLowSampleRates)
{
    KavolineAudioProcessor processor;
    // Has to come before prepare, which assigns the cutoffs. At 22050 Hz half the sample rate is
    // 11025 Hz, so the requested 20 kHz must end up lower than that.
    processor.apvts.getParameter ("crossover_3")->setValueNotifyingHost (1.0f); // 20 kHz
    processor.prepareToPlay (22050.0, 512);
    EXPECT_LT (processor.engine.splitter.highSplitFilter.getCutoffFrequency(), 11025.0f);
}

TEST (ProcessorShell, AFreshInstanceAtMixZeroPassesItsInputFromTheFirstSample)
{
    kavoline::test::TestPlayHead transport;

    // Default levels are 0, so fully wet the bands would close: only the mixer keeps the input.
    KavolineAudioProcessor processor;
    auto* mix = processor.apvts.getParameter ("mix");
    // Set before prepare so that the very first block already starts at zero. A mix still gliding
    // down from its default of 1 would alter the opening samples.
    mix->setValueNotifyingHost (mix->convertTo0to1 (0.0f));
    processor.setPlayHead (&transport);
    processor.prepareToPlay (48000.0, 480);

    juce::AudioBuffer<float> input (2, 480);
    // The fixed seed makes the noise, between -1 and 1, the same on every run.
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    // processBlock writes over the buffer it is given, so it gets a copy and the input stays
    // available for comparison.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    processor.processBlock (output, midi);

    // Exact equality, without tolerance: even a small remainder of the filtered bands in the
    // output would fail. The assertion ends the test at the first differing sample instead of
    // reporting hundreds.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    // The noise block must also have raised the signal flag, although the output is pure input.
    EXPECT_TRUE (processor.hasSignal.load());
}
