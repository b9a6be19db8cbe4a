// The factory presets: their names and settings, written into the parameters on request.
#include "FactoryPresets.h"
#include "engine/EngineSettings.h"
#include "processor/ParameterIds.h"

#include <optional>

using namespace kavoline::presets;

namespace
{
    // Turns a constant table of complete settings into parameter writes. A preset is addressed by
    // index alone: the same index picks its name here and its row in the table, so both lists must
    // keep the same order and length. Applying one checks the index, fetches the row, writes the
    // global values and then goes through the bands, writing each band's settings before its step
    // levels. Bands without levels of their own leave the step parameters untouched, so the
    // outcome depends on what the parameters held before, and in an installation on the order of
    // the rows.
    const juce::StringArray presetNames { "Init", "Classic Sidechain", "Trance Gate 16th", "Dubstep Pulse",
                                          "Ambient Shimmer", "Polymetric Machine", "Bass Foundation", "Hi-Hat Chop",
                                          "Phase Cascade", "Euclidean Groove", "Half-Time Feel", "Triplet Bounce" };

    using StepLevels = std::array<float, KavolineBandSettings::maxSteps>;

    /** `pattern` repeated `times` times from step 0; every other step 0. */
    StepLevels repeated (std::initializer_list<float> pattern, int times)
    {
        // Zeroed first, since the loop below fills only the front of the array.
        StepLevels levels {};
        // Runs on across the repeats and is not checked against the array, so the pattern length
        // times `times` must not exceed maxSteps. Four values repeated 4 times fill steps 0 to 15.
        size_t step = 0;

        for (int i = 0; i < times; ++i)
            for (auto level : pattern)
                levels[step++] = level;

        return levels;
    }

    // One band's part of a preset. The table fills it by position, so the field order is part of
    // the table's format: two swapped integers would still compile and land in the wrong
    // parameters.
    struct BandSetting
    {
        bool enable, euclidean;
        // In the table the pulses never exceed the steps, and the offset stays below them.
        int eucSteps, eucPulses, eucOffset;
        // Already normalised (0 to 1), unlike the integers around it, which are plain values
        // converted on writing.
        float depth;
        // Where `steps` is not 0 in the table, it equals `eucSteps`.
        int rate, phaseOffset, steps;
        std::optional<StepLevels> levels; // none: a Euclidean band keeps the levels it has
    };

    // One row of the table, also filled by position. It mixes two scales: mix and swing are
    // normalised, while steps, rate, the times and the crossovers are plain values in their
    // parameter's own range.
    struct FactoryPreset
    {
        float mix;
        int steps, rate;
        float swing, attackMs, releaseMs;
        // In ascending order in every row; they are written to crossover1, crossover2 and
        // crossover3 in turn.
        std::array<float, 3> crossovers;
        std::array<BandSetting, KavolineEngineSettings::numBands> bands;
    };

    // Builds the table on the first call and hands out the same object afterwards, so references
    // to its rows stay valid between calls.
    const std::array<FactoryPreset, numFactoryPresets>& factoryPresetTable()
    {
        // Not the same as `keep`: this writes 0 over every step of the band, while `keep` writes
        // no step at all. In the table `keep` goes with the Euclidean bands only.
        const StepLevels silent {};
        const std::nullopt_t keep = std::nullopt;
        const auto tranceGate = repeated ({ 1.0f, 0.5f, 0.8f, 0.5f }, 4);

        // The level arrays are copied into the rows, so the table does not depend on the locals
        // above once it is built. The position of a row is its preset index.
        static const std::array<FactoryPreset, numFactoryPresets> table {{
            // 0 Init
            { 1.0f, 16, 4, 0.0f, 5.0f, 5.0f, { 120.0f, 500.0f, 4000.0f }, {{
                { true, false, 16, 8, 0, 1.0f, 0, 0, 0, silent },
                { true, false, 16, 8, 0, 1.0f, 0, 0, 0, silent },
                { true, false, 16, 8, 0, 1.0f, 0, 0, 0, silent },
                { true, false, 16, 8, 0, 1.0f, 0, 0, 0, silent } }} },
            // 1 Classic Sidechain
            { 1.0f, 16, 2, 0.0f, 3.0f, 35.0f, { 120.0f, 500.0f, 4000.0f }, {{
                { true, false, 16, 16, 0, 0.0f, 0, 0, 0, repeated ({ 1.0f }, 16) },
                { true, false, 16, 8, 0, 0.85f, 0, 0, 0, repeated ({ 1.0f, 0, 0, 0, 0.7f, 0, 0, 0 }, 2) },
                { true, false, 16, 8, 0, 1.0f, 0, 1, 0, repeated ({ 1.0f, 0, 0, 0, 0.8f, 0, 0, 0 }, 2) },
                { true, false, 16, 8, 0, 0.5f, 0, 0, 0, repeated ({ 1.0f, 0, 0.7f, 0, 0.9f, 0, 0.6f, 0 }, 2) } }} },
            // 2 Trance Gate 16th
            { 1.0f, 16, 4, 0.1f, 2.0f, 8.0f, { 120.0f, 500.0f, 4000.0f }, {{
                { true, false, 16, 8, 0, 1.0f, 0, 0, 0, tranceGate },
                { true, false, 16, 8, 0, 1.0f, 0, 0, 0, tranceGate },
                { true, false, 16, 8, 0, 1.0f, 0, 1, 0, tranceGate },
                { true, false, 16, 8, 0, 0.9f, 0, 2, 0, tranceGate } }} },
            // 3 Dubstep Pulse
            { 1.0f, 8, 3, 0.0f, 2.0f, 15.0f, { 80.0f, 300.0f, 3000.0f }, {{
                { true, true, 8, 5, 0, 1.0f, 3, 0, 0, keep },
                { true, true, 8, 3, 0, 0.9f, 4, 1, 0, keep },
                { true, false, 8, 8, 0, 0.4f, 0, 0, 0, repeated ({ 1.0f, 0, 0.6f, 0, 0.8f, 0, 0.5f, 0 }, 1) },
                { true, false, 8, 8, 0, 0.15f, 0, 0, 0, repeated ({ 1.0f, 0.6f, 0.8f, 0.6f }, 2) } }} },
            // 4 Ambient Shimmer
            { 0.7f, 32, 1, 0.2f, 80.0f, 120.0f, { 100.0f, 800.0f, 6000.0f }, {{
                { true, false, 32, 32, 0, 0.0f, 0, 0, 0, silent },
                { true, false, 32, 32, 0, 0.0f, 0, 0, 0, silent },
                { true, true, 32, 7, 0, 0.5f, 9, 4, 0, keep },
                { true, true, 32, 11, 3, 0.7f, 0, 8, 0, keep } }} },
            // 5 Polymetric Machine
            { 1.0f, 16, 4, 0.0f, 5.0f, 15.0f, { 120.0f, 500.0f, 4000.0f }, {{
                { true, true, 4, 3, 0, 1.0f, 3, 0, 4, keep },
                { true, true, 6, 4, 0, 0.9f, 4, 1, 6, keep },
                { true, true, 8, 5, 0, 0.85f, 0, 2, 8, keep },
                { true, true, 12, 7, 0, 0.8f, 5, 3, 12, keep } }} },
            // 6 Bass Foundation
            { 1.0f, 16, 4, 0.0f, 8.0f, 20.0f, { 120.0f, 500.0f, 4000.0f }, {{
                { false, false, 16, 8, 0, 0.0f, 0, 0, 0, silent },
                { true, true, 16, 12, 0, 0.7f, 0, 0, 0, keep },
                { true, true, 16, 8, 0, 1.0f, 0, 2, 0, keep },
                { true, true, 16, 10, 2, 0.9f, 7, 4, 0, keep } }} },
            // 7 Hi-Hat Chop
            { 1.0f, 32, 5, 0.25f, 1.0f, 3.0f, { 120.0f, 600.0f, 5000.0f }, {{
                { false, false, 16, 8, 0, 0.0f, 0, 0, 0, silent },
                { false, false, 16, 8, 0, 0.0f, 0, 0, 0, silent },
                { false, false, 16, 8, 0, 0.0f, 0, 0, 0, silent },
                { true, false, 32, 12, 0, 1.0f, 0, 0, 0,
                  repeated ({ 1.0f, 0.3f, 0.6f, 0.3f, 0.9f, 0.3f, 0.7f, 0.3f, 1.0f, 0.3f, 0.6f, 0.3f, 0.9f, 0.3f, 0.7f, 0.4f }, 2) } }} },
            // 8 Phase Cascade
            { 1.0f, 16, 4, 0.0f, 3.0f, 10.0f, { 120.0f, 500.0f, 4000.0f }, {{
                { true, true, 16, 8, 0, 1.0f, 0, 0, 0, keep },
                { true, true, 16, 8, 0, 1.0f, 0, 4, 0, keep },
                { true, true, 16, 8, 0, 1.0f, 0, 8, 0, keep },
                { true, true, 16, 8, 0, 0.9f, 0, 12, 0, keep } }} },
            // 9 Euclidean Groove
            { 1.0f, 16, 3, 0.15f, 5.0f, 12.0f, { 120.0f, 500.0f, 4000.0f }, {{
                { true, true, 16, 4, 0, 1.0f, 3, 0, 0, keep },
                { true, true, 16, 7, 1, 0.9f, 0, 2, 0, keep },
                { true, true, 16, 9, 0, 0.85f, 0, 5, 0, keep },
                { true, true, 16, 11, 2, 0.75f, 5, 1, 0, keep } }} },
            // 10 Half-Time Feel
            { 1.0f, 8, 2, 0.0f, 25.0f, 80.0f, { 120.0f, 500.0f, 4000.0f }, {{
                { true, true, 4, 2, 0, 0.8f, 0, 0, 4, keep },
                { true, true, 8, 3, 0, 1.0f, 0, 0, 0, keep },
                { true, true, 8, 3, 0, 1.0f, 0, 2, 0, keep },
                { true, true, 12, 5, 0, 0.9f, 4, 0, 12, keep } }} },
            // 11 Triplet Bounce
            { 1.0f, 12, 6, 0.1f, 4.0f, 8.0f, { 120.0f, 500.0f, 4000.0f }, {{
                { true, true, 12, 4, 0, 1.0f, 0, 0, 0, keep },
                { true, true, 12, 5, 1, 0.9f, 8, 2, 0, keep },
                { true, true, 12, 7, 0, 1.0f, 0, 4, 0, keep },
                { true, true, 9, 5, 2, 0.8f, 7, 1, 9, keep } }} },
        }};

        return table;
    }
}

namespace kavoline::presets
{
    // The factory files are written once per factory version; bump it when the table above changes.
    const juce::String factoryPresetsVersion { "1.16.0" };

    // The installer makes a file name of this by adding ".json", so the names must be distinct, or
    // a later preset would overwrite the file of an earlier one.
    juce::String factoryPresetName (int index)
    {
        return juce::isPositiveAndBelow (index, numFactoryPresets) ? presetNames[index] : juce::String();
    }

    void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, int index)
    {
        // Must come before the table lookup, whose operator[] does no range check.
        if (! juce::isPositiveAndBelow (index, numFactoryPresets))
            return;

        namespace ids = kavoline::ids;

        // One write per parameter, each notifying the host, no gestures: the host and the page
        // follow every change. A parameter that is missing is skipped.
        const auto setNormalised = [&parameters] (const juce::String& id, float normalised)
        {
            if (auto* parameter = parameters.getParameter (id))
                parameter->setValueNotifyingHost (normalised);
        };

        // For values in the parameter's own units. The host call takes 0 to 1, so they are
        // converted by the parameter's range first: on a linear range from 0 to 32, 8 would be
        // sent as 0.25.
        const auto setPlain = [&parameters] (const juce::String& id, float plain)
        {
            if (auto* parameter = parameters.getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        };

        const auto setCrossovers = [&] (float c1, float c2, float c3)
        {
            setPlain (ids::crossover1, c1);
            setPlain (ids::crossover2, c2);
            setPlain (ids::crossover3, c3);
        };

        // Takes its arguments in the field order of BandSetting.
        const auto setBandConfig = [&] (int band, bool enable, bool euclidean, int eucSteps, int eucPulses, int eucOffset,
                                        float depth, int rate, int phaseOffset, int steps)
        {
            const auto id = [band] (const char* suffix) { return ids::bandParameter (band, suffix); };
            setNormalised (id (ids::band::enable), enable ? 1.0f : 0.0f);
            setNormalised (id (ids::band::eucOn), euclidean ? 1.0f : 0.0f);
            setPlain (id (ids::band::eucSteps), (float) eucSteps);
            setPlain (id (ids::band::eucPulses), (float) eucPulses);
            setPlain (id (ids::band::eucOffset), (float) eucOffset);
            setPlain (id (ids::band::rate), (float) rate);
            setPlain (id (ids::band::phaseOffset), (float) phaseOffset);
            setPlain (id (ids::band::steps), (float) steps);
            // Sent without conversion, since the table holds it normalised.
            setNormalised (id (ids::band::depth), depth);
        };

        // Writes all maxSteps levels, also those past the pattern, so nothing of a longer earlier
        // pattern remains.
        const auto setBandSteps = [&] (int band, const StepLevels& levels)
        {
            for (int step = 0; step < KavolineBandSettings::maxSteps; ++step)
                setNormalised (ids::step (band, step), levels[(size_t) step]);
        };

        const auto& preset = factoryPresetTable()[(size_t) index];

        setNormalised (ids::mix, preset.mix);
        setPlain (ids::steps, (float) preset.steps);
        setPlain (ids::rate, (float) preset.rate);
        setNormalised (ids::swing, preset.swing);
        setPlain (ids::attack, preset.attackMs);
        setPlain (ids::release, preset.releaseMs);
        setCrossovers (preset.crossovers[0], preset.crossovers[1], preset.crossovers[2]);

        for (int band = 0; band < KavolineEngineSettings::numBands; ++band)
        {
            const auto& b = preset.bands[(size_t) band];
            setBandConfig (band, b.enable, b.euclidean, b.eucSteps, b.eucPulses, b.eucOffset, b.depth, b.rate, b.phaseOffset, b.steps);

            // During installation, preset 2 gives its bands 1, 0.5, 0.8, 0.5 four times over;
            // preset 3 has no levels for bands 0 and 1, so its file records that same pattern for
            // them. Moving or inserting rows changes what such bands inherit.
            if (b.levels.has_value())
                setBandSteps (band, *b.levels);
        }
    }
}
