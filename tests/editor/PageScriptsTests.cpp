#include "editor/PageScripts.h"

#include <gtest/gtest.h>

using kavoline::page::playheadScript;
using kavoline::page::tooltipScript;

TEST (PageScripts, PlayheadScriptCarriesEachBandsStepAndTheSignalFlag)
{
    struct Case
    {
        std::array<int, 4> steps;
        bool signal;
        const char* expected;
    };

    const Case cases[] {
        { { 3, 3, 7, 0 }, true, "if (window.updatePlayhead) window.updatePlayhead(3,3,7,0,true);" },
        { { 3, 3, 7, 0 }, false, "if (window.updatePlayhead) window.updatePlayhead(3,3,7,0,false);" },
        { { 0, 1, 2, 3 }, true, "if (window.updatePlayhead) window.updatePlayhead(0,1,2,3,true);" },
        { { 31, 15, 11, 30 }, true, "if (window.updatePlayhead) window.updatePlayhead(31,15,11,30,true);" },
        { { -1, 0, 0, 12 }, false, "if (window.updatePlayhead) window.updatePlayhead(-1,0,0,12,false);" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (playheadScript (c.steps, c.signal), c.expected);
}

TEST (PageScripts, TooltipScriptCarriesTheSwitch)
{
    EXPECT_EQ (tooltipScript (true), "if (typeof window.restoreTooltipState === 'function') window.restoreTooltipState(true);");
    EXPECT_EQ (tooltipScript (false), "if (typeof window.restoreTooltipState === 'function') window.restoreTooltipState(false);");
}

TEST (PageScripts, OnlyTheProbesOwnAnswerCountsAsReady)
{
    // Answers of other evaluations may reach the probe's callback; none of them may count.
    const juce::var ready ("kavoline:tooltip-receiver-ready");
    const juce::var others[] { juce::var(), juce::var (true), juce::var (""), juce::var ("true"), juce::var (1) };

    EXPECT_TRUE (kavoline::page::isTooltipReceiverReady (&ready));
    EXPECT_FALSE (kavoline::page::isTooltipReceiverReady (nullptr));
    for (const auto& other : others)
        EXPECT_FALSE (kavoline::page::isTooltipReceiverReady (&other)) << other.toString();
}

TEST (PageScripts, PresetChangedCarriesOnlyTheNameAndJsonKeepsItWhole)
{
    // The event crosses to the page as JSON: names with quotes, backslashes or other scripts survive.
    for (const juce::String name : { "Default", "Intro: A", "Say \"hi\"", "back\\slash", "Ünïcødé ✓", "" })
    {
        const auto payload = kavoline::page::presetChangedPayload (name);
        ASSERT_NE (payload.getDynamicObject(), nullptr);
        EXPECT_EQ (payload.getDynamicObject()->getProperties().size(), 1);
        EXPECT_EQ (juce::JSON::parse (juce::JSON::toString (payload))["name"].toString(), name);
    }
}
