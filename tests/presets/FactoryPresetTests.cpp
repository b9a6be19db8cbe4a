// The twelve factory presets, value by value, and the host's program list.
#include "PresetTestSupport.h"

#include <optional>

using namespace kavoline::test;

namespace
{
    // One band's row, filled by position, so moving a field silently gives the numbers in every
    // row another meaning. The first band of "Polymetric Machine", { true, true, 4, 3, 0, 1, 3, 0,
    // 4 }, reads as enabled, Euclidean, 4 Euclidean steps, 3 pulses, offset 0, depth 1, rate 3,
    // phase offset 0 and steps 4.
    struct ExpectedBand
    {
        // euclidean also decides what is expected of the step levels: they are written when it is
        // false and left alone when it is true.
        bool enable, euclidean;
        int eucSteps, eucPulses, eucOffset;
        float depth;
        int rate, phaseOffset, steps;
    };

    // A row's position in expectedPresets is the index given to loadPreset and getProgramName, so
    // rows must stay in program order.
    struct ExpectedPreset
    {
        const char* name;
        float mix;
        int steps, rate;
        float swing, attack, release;
        float crossover1, crossover2, crossover3;
        ExpectedBand bands[4];
    };

    // Transcribed from the product's preset sheet, one row per preset and band.
    const ExpectedPreset expectedPresets[] = {
        { "Init", 1, 16, 4, 0, 5, 5, 120, 500, 4000,
          { { true, false, 16, 8, 0, 1, 0, 0, 0 }, { true, false, 16, 8, 0, 1, 0, 0, 0 },
            { true, false, 16, 8, 0, 1, 0, 0, 0 }, { true, false, 16, 8, 0, 1, 0, 0, 0 } } },
        { "Classic Sidechain", 1, 16, 2, 0, 3, 35, 120, 500, 4000,
          { { true, false, 16, 16, 0, 0, 0, 0, 0 }, { true, false, 16, 8, 0, 0.85f, 0, 0, 0 },
            { true, false, 16, 8, 0, 1, 0, 1, 0 }, { true, false, 16, 8, 0, 0.5f, 0, 0, 0 } } },
        { "Trance Gate 16th", 1, 16, 4, 0.1f, 2, 8, 120, 500, 4000,
          { { true, false, 16, 8, 0, 1, 0, 0, 0 }, { true, false, 16, 8, 0, 1, 0, 0, 0 },
            { true, false, 16, 8, 0, 1, 0, 1, 0 }, { true, false, 16, 8, 0, 0.9f, 0, 2, 0 } } },
        { "Dubstep Pulse", 1, 8, 3, 0, 2, 15, 80, 300, 3000,
          { { true, true, 8, 5, 0, 1, 3, 0, 0 }, { true, true, 8, 3, 0, 0.9f, 4, 1, 0 },
            { true, false, 8, 8, 0, 0.4f, 0, 0, 0 }, { true, false, 8, 8, 0, 0.15f, 0, 0, 0 } } },
        { "Ambient Shimmer", 0.7f, 32, 1, 0.2f, 80, 120, 100, 800, 6000,
          { { true, false, 32, 32, 0, 0, 0, 0, 0 }, { true, false, 32, 32, 0, 0, 0, 0, 0 },
            { true, true, 32, 7, 0, 0.5f, 9, 4, 0 }, { true, true, 32, 11, 3, 0.7f, 0, 8, 0 } } },
        { "Polymetric Machine", 1, 16, 4, 0, 5, 15, 120, 500, 4000,
          { { true, true, 4, 3, 0, 1, 3, 0, 4 }, { true, true, 6, 4, 0, 0.9f, 4, 1, 6 },
            { true, true, 8, 5, 0, 0.85f, 0, 2, 8 }, { true, true, 12, 7, 0, 0.8f, 5, 3, 12 } } },
        { "Bass Foundation", 1, 16, 4, 0, 8, 20, 120, 500, 4000,
          { { false, false, 16, 8, 0, 0, 0, 0, 0 }, { true, true, 16, 12, 0, 0.7f, 0, 0, 0 },
            { true, true, 16, 8, 0, 1, 0, 2, 0 }, { true, true, 16, 10, 2, 0.9f, 7, 4, 0 } } },
        { "Hi-Hat Chop", 1, 32, 5, 0.25f, 1, 3, 120, 600, 5000,
          { { false, false, 16, 8, 0, 0, 0, 0, 0 }, { false, false, 16, 8, 0, 0, 0, 0, 0 },
            { false, false, 16, 8, 0, 0, 0, 0, 0 }, { true, false, 32, 12, 0, 1, 0, 0, 0 } } },
        { "Phase Cascade", 1, 16, 4, 0, 3, 10, 120, 500, 4000,
          { { true, true, 16, 8, 0, 1, 0, 0, 0 }, { true, true, 16, 8, 0, 1, 0, 4, 0 },
            { true, true, 16, 8, 0, 1, 0, 8, 0 }, { true, true, 16, 8, 0, 0.9f, 0, 12, 0 } } },
        { "Euclidean Groove", 1, 16, 3, 0.15f, 5, 12, 120, 500, 4000,
          { { true, true, 16, 4, 0, 1, 3, 0, 0 }, { true, true, 16, 7, 1, 0.9f, 0, 2, 0 },
            { true, true, 16, 9, 0, 0.85f, 0, 5, 0 }, { true, true, 16, 11, 2, 0.75f, 5, 1, 0 } } },
        { "Half-Time Feel", 1, 8, 2, 0, 25, 80, 120, 500, 4000,
          { { true, true, 4, 2, 0, 0.8f, 0, 0, 4 }, { true, true, 8, 3, 0, 1, 0, 0, 0 },
            { true, true, 8, 3, 0, 1, 0, 2, 0 }, { true, true, 12, 5, 0, 0.9f, 4, 0, 12 } } },
        { "Triplet Bounce", 1, 12, 6, 0.1f, 4, 8, 120, 500, 4000,
          { { true, true, 12, 4, 0, 1, 0, 0, 0 }, { true, true, 12, 5, 1, 0.9f, 8, 2, 0 },
            { true, true, 12, 7, 0, 1, 0, 4, 0 }, { true, true, 9, 5, 2, 0.8f, 7, 1, 9 } } },
    };

    // The presence of a row and its contents mean different things: a row with an empty list
    // expects 32 zeros to be written, while a missing row expects no write at all.
    struct ExpectedLevels
    {
        int preset, band;
        std::vector<float> fromStepZero; // the remaining steps are 0
    };

    // Sixteen levels only; levelsWritten fills steps 16 to 31 with 0. It stands above
    // expectedLevels because that table copies it while being initialised, and objects in one
    // source file are initialised in order of definition.
    const std::vector<float> trancePattern { 1, 0.5f, 0.8f, 0.5f, 1, 0.5f, 0.8f, 0.5f, 1, 0.5f, 0.8f, 0.5f, 1, 0.5f, 0.8f, 0.5f };
    // Step 15 is 0.4 where step 7 is 0.3, so the two groups of eight are not the same.
    const std::vector<float> hiHatHalf { 1, 0.3f, 0.6f, 0.3f, 0.9f, 0.3f, 0.7f, 0.3f, 1, 0.3f, 0.6f, 0.3f, 0.9f, 0.3f, 0.7f, 0.4f };

    std::vector<float> twice (std::vector<float> v) { v.insert (v.end(), v.begin(), v.end()); return v; }

    // Bands that a preset does not list here keep their step levels.
    const std::vector<ExpectedLevels> expectedLevels {
        { 0, 0, {} }, { 0, 1, {} }, { 0, 2, {} }, { 0, 3, {} },
        { 1, 0, std::vector<float> (16, 1.0f) },
        { 1, 1, { 1, 0, 0, 0, 0.7f, 0, 0, 0, 1, 0, 0, 0, 0.7f, 0, 0, 0 } },
        { 1, 2, { 1, 0, 0, 0, 0.8f, 0, 0, 0, 1, 0, 0, 0, 0.8f, 0, 0, 0 } },
        { 1, 3, { 1, 0, 0.7f, 0, 0.9f, 0, 0.6f, 0, 1, 0, 0.7f, 0, 0.9f, 0, 0.6f, 0 } },
        { 2, 0, trancePattern }, { 2, 1, trancePattern }, { 2, 2, trancePattern }, { 2, 3, trancePattern },
        { 3, 2, { 1, 0, 0.6f, 0, 0.8f, 0, 0.5f, 0 } },
        { 3, 3, { 1, 0.6f, 0.8f, 0.6f, 1, 0.6f, 0.8f, 0.6f } },
        { 4, 0, {} }, { 4, 1, {} },
        { 6, 0, {} },
        { 7, 0, {} }, { 7, 1, {} }, { 7, 2, {} },
        { 7, 3, twice (hiHatHalf) },
    };

    // Gives all 32 levels expected of a band, or nullopt if the preset must not touch them. For
    // preset 3, band 2 yields its eight listed levels and then 24 zeros, while band 0 has no row
    // and yields nullopt. The first matching row wins, so a second one for the same pair would go
    // unnoticed.
    std::optional<std::vector<float>> levelsWritten (int preset, int band)
    {
        for (const auto& row : expectedLevels)
            if (row.preset == preset && row.band == band)
            {
                // A copy, since the table is const and must keep its short lists. The size is 32
                // whatever the preset's step count, as each band has 32 step parameters.
                auto levels = row.fromStepZero;
                levels.resize (32, 0.0f);
                return levels;
            }
        return std::nullopt;
    }

    // Both numbers count from zero: band 1, step 5 is "step_b1_s5".
    juce::String stepId (int band, int step) { return "step_b" + juce::String (band) + "_s" + juce::String (step); }

    /** The parameters a preset writes, in the order it writes them. */
    juce::StringArray expectedWriteOrder (int preset)
    {
        // freq_low and freq_high are absent because no preset writes them.
        juce::StringArray ids { "mix", "steps", "rate", "swing", "attack", "release", "crossover_1", "crossover_2", "crossover_3" };
        for (int band = 0; band < 4; ++band)
        {
            const auto prefix = "band" + juce::String (band);
            // The depth comes last here, although ExpectedBand holds it before the rate; this list
            // follows the order of writing, not the order of the fields.
            for (auto* suffix : { "_enable", "_euc_on", "_euc_steps", "_euc_pulses", "_euc_offset", "_rate", "_phase_offset", "_steps", "_depth" })
                ids.add (prefix + suffix);
            // The step levels follow directly after their own band's settings, before the next
            // band begins. "Dubstep Pulse" has levels for bands 2 and 3 only, which makes 9 + 4 *
            // 9 + 2 * 32 = 109 ids.
            if (levelsWritten (preset, band))
                for (int step = 0; step < 32; ++step)
                    ids.add (stepId (band, step));
        }
        return ids;
    }

    // Must differ from every level in the tables by more than the 1e-5 tolerance, or a step that
    // was written could pass for one that was kept. It is set as a normalised value and read back
    // as a plain one, so the two must agree for step parameters.
    constexpr float untouchedLevel = 0.37f;
}

// The test parameter is the preset index. GoogleTest builds a new fixture for each test and index,
// so no preset sees what another one left behind.
class FactoryPreset : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // Marks everything a preset may leave alone, so that "kept" can be told from "set".
        for (int band = 0; band < 4; ++band)
            for (int step = 0; step < 32; ++step)
                parameter (processor, stepId (band, step)).setValueNotifyingHost (untouchedLevel);
        setPlain (processor, "freq_low", 55.0f);
        setPlain (processor, "freq_high", 15000.0f);
    }

    KavolineAudioProcessor processor;
};

// Looks at the final values only; the order and number of writes are left to the next test.
TEST_P (FactoryPreset, SetsEveryValueOfItsTable)
{
    const auto index = GetParam();
    const auto& expected = expectedPresets[index];
    // Stops here on a mismatch, since every later comparison would be made against the wrong row.
    ASSERT_EQ (processor.getProgramName (index), expected.name);

    processor.loadPreset (index);

    // Fractional values get a tolerance, wider for attack and release, whose numbers go up to 120.
    // Those compared exactly are whole numbers in the table.
    EXPECT_NEAR (plain (processor, "mix"), expected.mix, 1e-5f);
    EXPECT_EQ (plain (processor, "steps"), (float) expected.steps);
    EXPECT_EQ (plain (processor, "rate"), (float) expected.rate);
    EXPECT_NEAR (plain (processor, "swing"), expected.swing, 1e-5f);
    EXPECT_NEAR (plain (processor, "attack"), expected.attack, 1e-3f);
    EXPECT_NEAR (plain (processor, "release"), expected.release, 1e-3f);
    EXPECT_EQ (plain (processor, "crossover_1"), expected.crossover1);
    EXPECT_EQ (plain (processor, "crossover_2"), expected.crossover2);
    EXPECT_EQ (plain (processor, "crossover_3"), expected.crossover3);
    EXPECT_EQ (plain (processor, "freq_low"), 55.0f);
    EXPECT_EQ (plain (processor, "freq_high"), 15000.0f);

    for (int band = 0; band < 4; ++band)
    {
        SCOPED_TRACE ("band " + std::to_string (band));
        const auto& b = expected.bands[band];
        const auto prefix = "band" + juce::String (band);

        EXPECT_EQ (plain (processor, prefix + "_enable"), b.enable ? 1.0f : 0.0f);
        EXPECT_EQ (plain (processor, prefix + "_euc_on"), b.euclidean ? 1.0f : 0.0f);
        EXPECT_EQ (plain (processor, prefix + "_euc_steps"), (float) b.eucSteps);
        EXPECT_EQ (plain (processor, prefix + "_euc_pulses"), (float) b.eucPulses);
        EXPECT_EQ (plain (processor, prefix + "_euc_offset"), (float) b.eucOffset);
        EXPECT_NEAR (plain (processor, prefix + "_depth"), b.depth, 1e-5f);
        EXPECT_EQ (plain (processor, prefix + "_rate"), (float) b.rate);
        EXPECT_EQ (plain (processor, prefix + "_phase_offset"), (float) b.phaseOffset);
        EXPECT_EQ (plain (processor, prefix + "_steps"), (float) b.steps);

        const auto levels = levelsWritten (index, band);
        // Checks the two tables of this file against each other, so that a row forgotten in
        // expectedLevels shows up as such.
        EXPECT_EQ (levels.has_value(), ! b.euclidean) << "a band's levels are written exactly when it is in Manual mode";

        for (int step = 0; step < 32; ++step)
            EXPECT_NEAR (plain (processor, stepId (band, step)), levels ? (*levels)[(size_t) step] : untouchedLevel, 1e-5f)
                << stepId (band, step);
    }
}

TEST_P (FactoryPreset, WritesEachParameterOnceInOrderWithNotificationsAndNoGestures)
{
    const auto index = GetParam();
    // Created after SetUp has run, so the marking writes are not among the recorded ones.
    NotificationRecorder recorder (processor);

    processor.loadPreset (index);

    // Comparing whole lists catches a missing, additional, repeated or misplaced write; a repeated
    // one would leave the final values correct.
    EXPECT_EQ (recorder.ids, expectedWriteOrder (index));
    EXPECT_FALSE (recorder.ids.contains ("freq_low"));
    EXPECT_FALSE (recorder.ids.contains ("freq_high"));
    EXPECT_EQ (recorder.gestures, 0);
}

// Loading a preset and selecting a program are independent: a loadPreset that recorded its own
// index would replace the 7 for every other preset.
TEST_P (FactoryPreset, ChangesNeitherProgramNumberNorCurrentPresetName)
{
    processor.setCurrentProgram (7);
    processor.presetManager.currentPresetName = "Mine";

    processor.loadPreset (GetParam());

    EXPECT_EQ (processor.getCurrentProgram(), 7);
    EXPECT_EQ (processor.presetManager.currentPresetName, "Mine");
}

// Range excludes its upper end, so this runs 0 to 11, one test per row of expectedPresets.
INSTANTIATE_TEST_SUITE_P (AllTwelve, FactoryPreset, testing::Range (0, 12),
                          [] (const testing::TestParamInfo<int>& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, and they must be unique: "Hi-Hat Chop" becomes "HiHatChop".
                              return juce::String (expectedPresets[info.param].name).retainCharacters (
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
                          });

// The count is 9 global parameters plus, for each of 4 bands, 9 settings and 32 step levels: 9 + 4
// * 41 = 173. All four bands of Init are in Manual mode, so none skips its levels.
TEST (FactoryPresets, InitSends173NotificationsAndEqualsTheDefaults)
{
    KavolineAudioProcessor processor;
    // Moves the parameters first, as a new processor might already hold the defaults and prove
    // nothing.
    scrambleParameters (processor);
    NotificationRecorder recorder (processor);

    processor.loadPreset (0);

    EXPECT_EQ (recorder.ids.size(), 173);
    for (auto* param : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        // Init leaves these two as they were, so they need not be at their defaults.
        if (id != "freq_low" && id != "freq_high")
            EXPECT_NEAR (param->getValue(), param->getDefaultValue(), 1e-6f) << id;
    }
}

TEST (FactoryPresets, IndexOutsideTheTableChangesNothing)
{
    KavolineAudioProcessor processor;
    scrambleParameters (processor);
    const auto before = normalisedValues (processor);
    NotificationRecorder recorder (processor);

    // The nearest index on either side of the table, then the extremes of int. The empty recorder
    // below also rules out writes that merely repeat the present value.
    for (auto index : { -1, 12, 13, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
        processor.loadPreset (index);

    EXPECT_EQ (normalisedValues (processor), before);
    EXPECT_TRUE (recorder.ids.isEmpty());
}

// Preset 2 writes all 32 levels of bands 0 and 1, and preset 3 has both in Euclidean mode and
// leaves them. Step 2 therefore still holds 0.8, and step 16 the 0 that preset 2 put there.
TEST (FactoryPresets, EuclideanBandsOfDubstepPulseKeepTheTranceGateLevels)
{
    KavolineAudioProcessor processor;
    processor.loadPreset (2);
    processor.loadPreset (3);

    for (int band : { 0, 1 })
        for (int step = 0; step < 32; ++step)
            EXPECT_NEAR (plain (processor, stepId (band, step)), step < 16 ? trancePattern[(size_t) step] : 0.0f, 1e-5f)
                << stepId (band, step);
}

TEST (ProgramInterface, SelectingAProgramOnlyRecordsItsNumber)
{
    KavolineAudioProcessor processor;
    scrambleParameters (processor);
    processor.presetManager.currentPresetName = "Mine";
    const auto before = normalisedValues (processor);

    EXPECT_EQ (processor.getNumPrograms(), 12);
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 5);

    // A number out of range is ignored, not clamped: 12 leaves 5 selected instead of 11.
    for (auto ignored : { 12, -1, 100 })
    {
        processor.setCurrentProgram (ignored);
        EXPECT_EQ (processor.getCurrentProgram(), 5) << ignored;
    }

    processor.changeProgramName (5, "Renamed");
    EXPECT_EQ (processor.getProgramName (5), "Polymetric Machine");
    // Compared once at the end, so it covers the selections, the ignored numbers and the renaming
    // together.
    EXPECT_EQ (normalisedValues (processor), before);
    EXPECT_EQ (processor.presetManager.currentPresetName, "Mine");
}

// Numbers just outside the table give an empty name.
TEST (ProgramInterface, ProgramNamesAreThePresetNames)
{
    KavolineAudioProcessor processor;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (processor.getProgramName (i), expectedPresets[i].name);
    EXPECT_EQ (processor.getProgramName (12), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
}
