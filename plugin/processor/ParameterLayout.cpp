/*
 * Builds the parameter tree that the processor hands to its value tree state: one global group,
 * then one group per band with its settings and step levels. The small helpers at the top fix the
 * ranges and wrap JUCE's parameter classes; the two group builders use them with the ids from
 * ParameterIds.h. Each group owns its parameters and is moved into the layout, which then owns the
 * groups.
 */
#include "PluginProcessor.h"
#include "ParameterIds.h"

namespace
{
    namespace ids = kavoline::ids;
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using Group = juce::AudioProcessorParameterGroup;

    // A choice parameter's raw value is its index in this list, and readSettings passes that index
    // to the engine. Changing the order or inserting an item changes what an index means there.
    const juce::StringArray rateItems { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T", "1/4D", "1/8D" };
    const juce::StringArray bandNames { "Sub", "Low", "Mid", "High" };

    // The four numbers are start, end, interval and skew. A skew of 1 is linear.
    juce::NormalisableRange<float> unitRange()      { return { 0.0f, 1.0f, 0.01f, 1.0f }; }
    // A skew below 1 gives the low end more of the control's travel: halfway is 500 * 0.5^(1 /
    // 0.4), about 88.4 ms.
    juce::NormalisableRange<float> timeRange()      { return { 0.0f, 500.0f, 0.1f, 0.4f }; }
    // Halfway is 20 + 19980 * 0.5^(1 / 0.3), about 2002 Hz, rather than the 10010 Hz of a linear
    // range.
    juce::NormalisableRange<float> frequencyRange() { return { 20.0f, 20000.0f, 1.0f, 0.3f }; }

    auto floatParam (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue);
    }

    // The version hint is the second half of JUCE's ParameterID and plays a part in how Audio Unit
    // builds order their parameters. The other helpers fix it at 1.
    auto intParam (const juce::String& id, const juce::String& name, int min, int max, int defaultValue, int versionHint = 1)
    {
        return std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, versionHint }, name, min, max, defaultValue);
    }

    auto boolParam (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
    }

    auto choiceParam (const juce::String& id, const juce::String& name, const juce::StringArray& items, int defaultIndex)
    {
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, items, defaultIndex);
    }

    std::unique_ptr<Group> createGlobalGroup()
    {
        auto group = std::make_unique<Group> (ids::globalGroup, "Global", "|");
        group->addChild (floatParam (ids::mix, "Mix", unitRange(), 1.0f));
        group->addChild (intParam (ids::steps, "Steps", 2, 32, 16, 2));
        // Index 4 counts from 0, so the default is "1/16".
        group->addChild (choiceParam (ids::rate, "Rate", rateItems, 4));
        group->addChild (floatParam (ids::swing, "Swing", unitRange(), 0.0f));
        group->addChild (floatParam (ids::attack, "Attack", timeRange(), 5.0f));
        group->addChild (floatParam (ids::release, "Release", timeRange(), 5.0f));
        group->addChild (floatParam (ids::crossover1, "Crossover 1 (Sub|Low)", frequencyRange(), 120.0f));
        group->addChild (floatParam (ids::crossover2, "Crossover 2 (Low|Mid)", frequencyRange(), 500.0f));
        group->addChild (floatParam (ids::crossover3, "Crossover 3 (Mid|High)", frequencyRange(), 4000.0f));
        group->addChild (floatParam (ids::freqLow, "Freq Low", frequencyRange(), 20.0f));
        group->addChild (floatParam (ids::freqHigh, "Freq High", frequencyRange(), 20000.0f));
        return group;
    }

    // Ids count bands from 0 and display names from 1: band 0 has the group id "band0" and the
    // name "Band 1 (Sub)". The band must be 0 to 3, as it also indexes bandNames.
    std::unique_ptr<Group> createBandGroup (int band)
    {
        const auto prefix = ids::bandPrefix (band);
        const auto namePrefix = "Band " + juce::String (band + 1) + " (" + bandNames[band] + ")";
        auto bandRateItems = rateItems;
        // Inserted into a copy, so the global list stays as it is. Every rate moves up by one
        // here: "1/16" is index 4 globally and 5 in a band.
        bandRateItems.insert (0, "Global");

        auto group = std::make_unique<Group> (prefix, namePrefix, "|");
        group->addChild (boolParam (ids::bandParameter (band, ids::band::enable), namePrefix + " Enable", true));
        group->addChild (floatParam (ids::bandParameter (band, ids::band::depth), namePrefix + " Depth", unitRange(), 1.0f));
        group->addChild (choiceParam (ids::bandParameter (band, ids::band::rate), namePrefix + " Rate", bandRateItems, 0));
        group->addChild (boolParam (ids::bandParameter (band, ids::band::eucOn), namePrefix + " Euclidean", false));
        group->addChild (intParam (ids::bandParameter (band, ids::band::eucSteps), namePrefix + " Euc Steps", 1, 32, 16));
        // Pulses and steps have separate ranges, so a host can set more pulses than steps; nothing
        // here ties them together.
        group->addChild (intParam (ids::bandParameter (band, ids::band::eucPulses), namePrefix + " Euc Pulses", 1, 32, 8));
        group->addChild (intParam (ids::bandParameter (band, ids::band::eucOffset), namePrefix + " Euc Offset", 0, 31, 0));
        group->addChild (intParam (ids::bandParameter (band, ids::band::phaseOffset), namePrefix + " Phase Offset", 0, 31, 0));
        group->addChild (intParam (ids::bandParameter (band, ids::band::steps), namePrefix + " Steps", 0, 32, 0));

        // Every band has all its step parameters, however many steps are in use. Band 0, step 0
        // has the id "step_b0_s0" and the name "B1 Step 1", and starts at 0.
        for (int step = 0; step < KavolineAudioProcessor::maxSteps; ++step)
            group->addChild (floatParam (ids::step (band, step),
                                         "B" + juce::String (band + 1) + " Step " + juce::String (step + 1),
                                         unitRange(), 0.0f));
        return group;
    }
}

// Static, because the constructor calls it in its initializer list to build apvts, when the
// processor is not yet complete.
juce::AudioProcessorValueTreeState::ParameterLayout KavolineAudioProcessor::createParameterLayout()
{
    Layout layout;
    layout.add (createGlobalGroup());

    for (int band = 0; band < numBands; ++band)
        layout.add (createBandGroup (band));

    return layout;
}
