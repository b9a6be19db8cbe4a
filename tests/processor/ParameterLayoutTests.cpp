// The parameter set as the host sees it: order, ids, names, kinds, ranges, defaults, version hints, groups.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Builds a hand-written table of every parameter and compares a freshly constructed processor
    // against it. The table starts with the global parameters and continues band by band, and the
    // comparison goes by index, so a parameter that is moved, added or removed fails as surely as
    // one whose range changes. Two smaller tests then look at the same set from other sides: how
    // it is split into groups, and whether the processor's cached pointers are the ones its value
    // tree hands out. Each test creates its own processor, so nothing carries over between them.
    enum class Kind { Float, Int, Bool, Choice };

    // One row of the table. Rows are aggregate-initialised in member order, so a new member
    // belongs at the end with a default; put elsewhere, it would shift the values of existing
    // rows. Trailing members that a row omits keep the defaults given here.
    struct Expected
    {
        juce::String id, name;
        Kind kind;
        float start = 0, end = 1, interval = 0, skew = 1; // float: range; int: start/end
        float defaultValue = 0;                          // plain value (choice: index, bool: 0/1)
        juce::StringArray items {};
        int versionHint = 1;
    };

    // The order matters because a choice's plain value is its index in this list: the global
    // rate's default of 4 means "1/16".
    const juce::StringArray rates { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T", "1/4D", "1/8D" };

    std::vector<Expected> expectedParameters()
    {
        std::vector<Expected> list {
            { "mix", "Mix", Kind::Float, 0, 1, 0.01f, 1, 1 },
            { "steps", "Steps", Kind::Int, 2, 32, 1, 1, 16, {}, 2 },
            { "rate", "Rate", Kind::Choice, 0, 9, 1, 1, 4, rates },
            { "swing", "Swing", Kind::Float, 0, 1, 0.01f, 1, 0 },
            { "attack", "Attack", Kind::Float, 0, 500, 0.1f, 0.4f, 5 },
            { "release", "Release", Kind::Float, 0, 500, 0.1f, 0.4f, 5 },
            { "crossover_1", "Crossover 1 (Sub|Low)", Kind::Float, 20, 20000, 1, 0.3f, 120 },
            { "crossover_2", "Crossover 2 (Low|Mid)", Kind::Float, 20, 20000, 1, 0.3f, 500 },
            { "crossover_3", "Crossover 3 (Mid|High)", Kind::Float, 20, 20000, 1, 0.3f, 4000 },
            { "freq_low", "Freq Low", Kind::Float, 20, 20000, 1, 0.3f, 20 },
            { "freq_high", "Freq High", Kind::Float, 20, 20000, 1, 0.3f, 20000 },
        };

        auto bandRates = rates;
        // Putting "Global" in front shifts the shared rates up by one. A band's list has 11 items,
        // hence the range 0 to 10 and the default 0, and "1/16" is index 5 here instead of 4.
        bandRates.insert (0, "Global");
        const char* bandNames[] { "Sub", "Low", "Mid", "High" };

        for (int b = 0; b < 4; ++b)
        {
            // Ids count bands from 0 and display names from 1, so b = 1 gives "band1" and "Band 2
            // (Low)". The step rows below follow the same rule.
            const auto p = "band" + juce::String (b);
            const auto n = "Band " + juce::String (b + 1) + " (" + bandNames[b] + ")";
            list.push_back ({ p + "_enable", n + " Enable", Kind::Bool, 0, 1, 1, 1, 1 });
            list.push_back ({ p + "_depth", n + " Depth", Kind::Float, 0, 1, 0.01f, 1, 1 });
            list.push_back ({ p + "_rate", n + " Rate", Kind::Choice, 0, 10, 1, 1, 0, bandRates });
            list.push_back ({ p + "_euc_on", n + " Euclidean", Kind::Bool, 0, 1, 1, 1, 0 });
            list.push_back ({ p + "_euc_steps", n + " Euc Steps", Kind::Int, 1, 32, 1, 1, 16 });
            list.push_back ({ p + "_euc_pulses", n + " Euc Pulses", Kind::Int, 1, 32, 1, 1, 8 });
            list.push_back ({ p + "_euc_offset", n + " Euc Offset", Kind::Int, 0, 31, 1, 1, 0 });
            list.push_back ({ p + "_phase_offset", n + " Phase Offset", Kind::Int, 0, 31, 1, 1, 0 });
            list.push_back ({ p + "_steps", n + " Steps", Kind::Int, 0, 32, 1, 1, 0 });

            // The steps come after the band's nine settings, which makes 41 rows per band.
            for (int s = 0; s < 32; ++s)
                list.push_back ({ "step_b" + juce::String (b) + "_s" + juce::String (s),
                                  "B" + juce::String (b + 1) + " Step " + juce::String (s + 1), Kind::Float, 0, 1, 0.01f, 1, 0 });
        }
        return list;
    }

    // Float, Int and Bool are recognised by cast; whatever is left, null included, counts as
    // Choice. The caller therefore rules out null first.
    Kind kindOf (juce::AudioProcessorParameter* p)
    {
        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr) return Kind::Float;
        if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr) return Kind::Int;
        if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr) return Kind::Bool;
        return Kind::Choice;
    }
}

TEST (ParameterLayout, EveryParameterMatchesTheTableInHostOrder)
{
    KavolineAudioProcessor processor;
    const auto expected = expectedParameters();
    const auto& params = processor.getParameters();

    // 11 global rows plus 4 bands of 41 make 175. Both sizes are asserted before the loop, so
    // indexing the host's list with the table's index stays in range.
    ASSERT_EQ (expected.size(), 175u);
    ASSERT_EQ ((size_t) params.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        SCOPED_TRACE (e.id.toStdString());
        // Fatal, since the lines below dereference the pointer. The trace above adds the
        // parameter's id to a failure message.
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), e.id);
        // The argument is a maximum length, large enough that no name in the table gets cut.
        EXPECT_EQ (p->getName (1000), e.name);
        EXPECT_EQ (p->getVersionHint(), e.versionHint);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        ASSERT_EQ (kindOf (p), e.kind);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        EXPECT_FLOAT_EQ (range.skew, e.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is stored normalised, so it is converted back to plain units first. With
        // skew, attack's 5 ms of 500 is held as 0.01^0.4, about 0.158, and the way back may round;
        // hence the tolerance.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue, 1.0e-3f);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
            EXPECT_EQ (choice->choices, e.items);

        // The engine reads through the tree's raw value, which starts at the default.
        EXPECT_NEAR (processor.apvts.getRawParameterValue (e.id)->load(), e.defaultValue, 1.0e-3f);
    }

    // These two ends are written out literally, so they still hold the order if the table and the
    // layout are changed together.
    EXPECT_EQ (params.getFirst()->getName (100), "Mix");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params.getLast())->getParameterID(), "step_b3_s31");
}

TEST (ParameterLayout, FiveGroupsWithTheirNamesAndSeparator)
{
    KavolineAudioProcessor processor;
    // False asks for direct children only, without descending into nested groups.
    const auto& groups = processor.getParameterTree().getSubgroups (false);

    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "global", "Global" }, { "band0", "Band 1 (Sub)" }, { "band1", "Band 2 (Low)" },
        { "band2", "Band 3 (Mid)" }, { "band3", "Band 4 (High)" } };

    ASSERT_EQ ((size_t) groups.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto* group = groups[(int) i];
        EXPECT_EQ (group->getID(), expected[i].first);
        EXPECT_EQ (group->getName(), expected[i].second);
        EXPECT_EQ (group->getSeparator(), "|");
        // Band groups hold nine settings and 32 steps, 41 in all. Parameters moved into a nested
        // subgroup would not be counted.
        EXPECT_EQ (group->getParameters (false).size(), i == 0 ? 11 : 41);
    }

    // The global group takes index 0, so index 2 is the band whose ids start with "band1".
    // Position 9 is its first step, right after the nine settings at 0 to 8.
    const auto bandParams = groups[2]->getParameters (false);
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (bandParams[0])->getParameterID(), "band1_enable");
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (bandParams[9])->getParameterID(), "step_b1_s0");
}

TEST (ParameterLayout, EngineCachesAPointerToEveryReadParameter)
{
    KavolineAudioProcessor processor;
    // Addresses are compared, not values: equal defaults could hide a pointer to the wrong
    // parameter. The samples include the last band's last step, where an index slip in filling the
    // arrays would show.
    EXPECT_EQ (processor.mixParam, processor.apvts.getRawParameterValue ("mix"));
    EXPECT_EQ (processor.crossover3Param, processor.apvts.getRawParameterValue ("crossover_3"));
    EXPECT_EQ (processor.bandParams[2].phaseOffset, processor.apvts.getRawParameterValue ("band2_phase_offset"));
    EXPECT_EQ (processor.bandParams[3].stepLevels[31], processor.apvts.getRawParameterValue ("step_b3_s31"));
    EXPECT_EQ (processor.bandParams[0].steps, processor.apvts.getRawParameterValue ("band0_steps"));
}
