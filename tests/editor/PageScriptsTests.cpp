/*
 * Checks the text of the scripts sent to the editor's page and the plan that decides, tick by
 * tick, which of them are due. In the plan, pageLoading() starts a load, tick() asks for nothing
 * but a probe while the page is shown and has not answered, and pageAnswered() opens the way for
 * the rest. From then on a tick pushes what differs from the facts pushed last, and everything
 * except the tooltip switch when the editor returns to the screen. The plan remembers earlier
 * ticks, so its tests depend on the order of their calls.
 */
#include "editor/PageScripts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using kavoline::page::playheadScript;
using kavoline::page::tooltipScript;

TEST (PageScripts, PlayheadScriptCarriesEachBandsStepAndTheSignalFlag)
{
    struct Case
    {
        // One step for each band, in band order, written into the script as they stand: -1 goes
        // through unchanged, with no clamping.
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
    // The typeof guard lets the script run harmlessly on a page that has not defined the receiver
    // yet.
    EXPECT_EQ (tooltipScript (true), "if (typeof window.restoreTooltipState === 'function') window.restoreTooltipState(true);");
    EXPECT_EQ (tooltipScript (false), "if (typeof window.restoreTooltipState === 'function') window.restoreTooltipState(false);");
}

TEST (PageScripts, OnlyTheProbesOwnAnswerForTheLatestLoadCountsAsReady)
{
    // Answers of other evaluations may reach the probe's callback; none of them may count.
    const juce::var ready ("kavoline:tooltip-receiver-ready:3");
    // The last entry starts with the whole expected answer, since ":33" begins with ":3", so
    // comparing just the beginning would wrongly accept it. The entry ending in ":2" belongs to an
    // earlier load.
    const juce::var others[] { juce::var(), juce::var (true), juce::var (""), juce::var ("true"), juce::var (1),
                               juce::var ("kavoline:tooltip-receiver-ready"), juce::var ("kavoline:tooltip-receiver-ready:2"),
                               juce::var ("kavoline:tooltip-receiver-ready:33") };

    EXPECT_TRUE (kavoline::page::isTooltipReceiverReady (&ready, 3));
    // The answer that was right for load 3 no longer counts once the page is on load 4.
    EXPECT_FALSE (kavoline::page::isTooltipReceiverReady (&ready, 4));
    EXPECT_FALSE (kavoline::page::isTooltipReceiverReady (nullptr, 3));
    for (const auto& other : others)
        EXPECT_FALSE (kavoline::page::isTooltipReceiverReady (&other, 3)) << other.toString();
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

//==============================================================================
namespace
{
    using kavoline::page::PageFacts;
    using kavoline::page::PushPlan;
    using kavoline::page::Pushes;

    // The starting point that the change table below departs from. canUndo and canRedo keep their
    // defaults, and setting either to true there has to count as a change.
    PageFacts someFacts()
    {
        PageFacts facts;
        facts.steps = { 3, 3, 7, 0 };
        facts.hasSignal = true;
        // The first entry is the global step count and the ones after it belong to the bands.
        facts.stepCounts = { 0.5f, 0.0f, 0.0f, 0.25f, 0.0f };
        facts.presetName = "Default";
        return facts;
    }

    /** What a tick pushes, as a string of letters: probe, playhead, tooltips, preset name, edit
        history; "-" for nothing. */
    std::string letters (const Pushes& p)
    {
        // The letters come out in this fixed order whatever changed first, so an expected string
        // has to follow it: "he", not "eh".
        std::string s;
        if (p.probe) s += "P";
        if (p.playhead) s += "h";
        if (p.tooltips) s += "t";
        if (p.presetName) s += "n";
        if (p.editHistory) s += "e";
        return s.empty() ? "-" : s;
    }

    /** A plan whose page has loaded and been told everything once. */
    PushPlan answeredPlan (const PageFacts& facts)
    {
        PushPlan plan;
        plan.pageLoading();
        // This tick gives the probe and the one after the answer gives the full state. Both
        // results are dropped, so a further tick with the same facts has nothing left to push.
        plan.tick (true, facts);
        plan.pageAnswered();
        plan.tick (true, facts);
        return plan;
    }
}

TEST (PushPlan, ALoadingPageIsOnlyProbedThenToldEverythingOnceItAnswers)
{
    const auto facts = someFacts();
    PushPlan plan;
    plan.pageLoading();

    // The probe is repeated on each tick until the page answers, because one sent too early may
    // find no receiver. The facts are held back meanwhile.
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ (letters (plan.tick (true, facts)), "P") << tick;

    plan.pageAnswered();
    EXPECT_EQ (letters (plan.tick (true, facts)), "htne");
    EXPECT_EQ (letters (plan.tick (true, facts)), "-");
}

TEST (PushPlan, NothingChangedNothingIsPushed)
{
    // A stopped transport with nobody editing: a thousand ticks, not one script.
    const auto facts = someFacts();
    auto plan = answeredPlan (facts);

    int pushed = 0;
    for (int tick = 0; tick < 1000; ++tick)
        pushed += plan.tick (true, facts).any() ? 1 : 0;
    EXPECT_EQ (pushed, 0);
}

TEST (PushPlan, EachChangeIsPushedOnceAndAloneWhatItConcerns)
{
    struct Case
    {
        const char* what;
        // Edits a copy of the starting facts, so one row can change several things at once, as the
        // last one does.
        std::function<void (PageFacts&)> change;
        const char* pushed;
    };

    // A new step count resends the playhead even when the steps stay the same, although the script
    // itself carries just the steps and the signal.
    const Case cases[] {
        { "a band moves to its next step", [] (PageFacts& f) { f.steps[2] = 8; }, "h" },
        { "a band wraps to step 0", [] (PageFacts& f) { f.steps[0] = 0; }, "h" },
        { "the signal goes", [] (PageFacts& f) { f.hasSignal = false; }, "h" },
        { "the global step count changes", [] (PageFacts& f) { f.stepCounts[0] = 0.75f; }, "h" },
        { "a band's own step count changes", [] (PageFacts& f) { f.stepCounts[4] = 1.0f; }, "h" },
        { "another preset is loaded", [] (PageFacts& f) { f.presetName = "Dubstep Pulse"; }, "n" },
        { "something can be undone", [] (PageFacts& f) { f.canUndo = true; }, "e" },
        { "something can be redone", [] (PageFacts& f) { f.canRedo = true; }, "e" },
        { "an edit and a step at once", [] (PageFacts& f) { f.canUndo = true; f.steps[1] = 4; }, "he" },
    };

    for (const auto& c : cases)
    {
        auto facts = someFacts();
        // A new plan for each row, so no row inherits what an earlier one pushed.
        auto plan = answeredPlan (facts);

        c.change (facts);
        EXPECT_EQ (letters (plan.tick (true, facts)), c.pushed) << c.what;
        EXPECT_EQ (letters (plan.tick (true, facts)), "-") << c.what << ", the tick after";

        // The plan compares with what it pushed last and not with where it began, so going back to
        // the first facts is a change like any other.
        EXPECT_EQ (letters (plan.tick (true, someFacts())), c.pushed) << c.what << ", changed back";
    }
}

TEST (PushPlan, AnEditorOffScreenPushesNothingAndCatchesUpOnceBack)
{
    auto facts = someFacts();
    auto plan = answeredPlan (facts);

    // Hidden: whatever changes, nothing goes, and the timer slows to the visibility check.
    for (int tick = 0; tick < 50; ++tick)
    {
        facts.steps[0] = tick % 16;
        facts.hasSignal = tick % 2 == 0;
        facts.presetName = "Preset " + juce::String (tick);
        // The last tick, 49, leaves canUndo false (49 % 3 is 1), the same as before hiding. The
        // edit history is still expected below, so the return to the screen does not depend on a
        // difference.
        facts.canUndo = tick % 3 == 0;
        EXPECT_EQ (letters (plan.tick (false, facts)), "-") << tick;
        EXPECT_EQ (plan.intervalMs(), PushPlan::hiddenIntervalMs);
    }

    // Back on screen: everything once (the page may have missed any of it), not the tooltip
    // switch (the page keeps that itself), then quiet again.
    EXPECT_EQ (letters (plan.tick (true, facts)), "hne");
    EXPECT_EQ (plan.intervalMs(), PushPlan::shownIntervalMs);
    EXPECT_EQ (letters (plan.tick (true, facts)), "-");

    // Hidden and shown again with nothing changed meanwhile: still told once.
    plan.tick (false, facts);
    EXPECT_EQ (letters (plan.tick (true, facts)), "hne");
}

TEST (PushPlan, AReloadedPageIsProbedAgainAndGetsTheWholeStateWithTheTooltipSwitch)
{
    const auto facts = someFacts();
    auto plan = answeredPlan (facts);
    // Kept to compare with the number after the reload, which must be exactly one higher. That
    // number is what tells an answer of this load from a late one of the load before.
    const auto firstLoad = plan.pageLoad();

    plan.pageLoading();
    EXPECT_EQ (plan.pageLoad(), firstLoad + 1);
    EXPECT_FALSE (plan.isPageReady());
    EXPECT_EQ (letters (plan.tick (true, facts)), "P");
    EXPECT_EQ (letters (plan.tick (true, facts)), "P");

    plan.pageAnswered();
    plan.pageAnswered(); // a second answer of the same load changes nothing
    EXPECT_EQ (letters (plan.tick (true, facts)), "htne");
    EXPECT_EQ (letters (plan.tick (true, facts)), "-");
}

TEST (PushPlan, APageThatLoadsWhileHiddenIsProbedOnlyOnceOnScreen)
{
    const auto facts = someFacts();
    PushPlan plan;
    plan.pageLoading();
    EXPECT_EQ (letters (plan.tick (false, facts)), "-");
    // An answer that arrives while hidden is remembered: nothing is pushed yet, and the first tick
    // on screen skips the probe and tells the page everything.
    plan.pageAnswered();
    EXPECT_EQ (letters (plan.tick (false, facts)), "-");
    EXPECT_EQ (letters (plan.tick (true, facts)), "htne");
}

TEST (PushPlan, TheTimerSlowsDownOnlyForAnEditorThatWasOnScreenBefore)
{
    const auto facts = someFacts();
    // No page load is announced to this plan, so the intervals checked here follow from visibility
    // alone.
    PushPlan plan;

    // Created and not shown yet: hosts show it right away, so look often.
    plan.tick (false, facts);
    EXPECT_EQ (plan.intervalMs(), PushPlan::shownIntervalMs);

    plan.tick (true, facts);
    EXPECT_EQ (plan.intervalMs(), PushPlan::shownIntervalMs);
    plan.tick (false, facts);
    EXPECT_EQ (plan.intervalMs(), PushPlan::hiddenIntervalMs);
    plan.tick (true, facts);
    EXPECT_EQ (plan.intervalMs(), PushPlan::shownIntervalMs);
}
