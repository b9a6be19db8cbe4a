/*
 * Builds the scripts and event payloads for the page, and decides on each tick which of them are
 * due. A loading page is probed until its answer carries the current load number; then everything
 * is owed once, and later ticks compare the new facts with those last told.
 */
#include "PageScripts.h"

namespace kavoline::page
{
    static const char* jsBool (bool value) { return value ? "true" : "false"; }

    juce::String playheadScript (const std::array<int, 4>& stepPerBand, bool hasSignal)
    {
        return juce::String::formatted ("if (window.updatePlayhead) window.updatePlayhead(%d,%d,%d,%d,%s);",
                                        stepPerBand[0], stepPerBand[1], stepPerBand[2], stepPerBand[3],
                                        jsBool (hasSignal));
    }

    juce::String tooltipScript (bool enabled)
    {
        return juce::String ("if (typeof window.restoreTooltipState === 'function') window.restoreTooltipState(")
             + jsBool (enabled) + ");";
    }

    static const char* const receiverReady = "kavoline:tooltip-receiver-ready";

    juce::String tooltipReceiverProbe (int pageLoad)
    {
        // The mark must not be 0, which JavaScript's || would replace; pageLoading counts up
        // before the first probe, so it starts at 1. An old page marked 1 still answers with 1
        // when asked with 2, and is refused.
        return juce::String ("(typeof window.restoreTooltipState === 'function') ? '") + receiverReady
             + ":' + (window.kavolinePageLoad = window.kavolinePageLoad || " + juce::String (pageLoad) + ") : ''";
    }

    bool isTooltipReceiverReady (const juce::var* answer, int pageLoad)
    {
        // Answers of all the editor's scripts arrive here, so a missing result or another type is
        // normal and simply does not match.
        return answer != nullptr && answer->isString() && answer->toString() == juce::String (receiverReady) + ":" + juce::String (pageLoad);
    }

    juce::var presetChangedPayload (const juce::String& presetName)
    {
        juce::DynamicObject::Ptr payload { new juce::DynamicObject };
        payload->setProperty ("name", presetName);
        // The returned var takes its own reference before the local pointer lets go.
        return payload.get();
    }

    juce::var editHistoryPayload (bool canUndo, bool canRedo)
    {
        juce::DynamicObject::Ptr payload { new juce::DynamicObject };
        payload->setProperty ("canUndo", canUndo);
        payload->setProperty ("canRedo", canRedo);
        return payload.get();
    }
}

namespace kavoline::page
{
    void PushPlan::pageLoading() noexcept
    {
        ++loads;
        ready = false;
        tooltipsOwed = false;
        everythingOwed = true;
    }

    void PushPlan::pageAnswered() noexcept
    {
        // Several probes may be under way at once; without this, each late answer would make
        // everything owed again.
        if (ready)
            return;

        ready = true;
        tooltipsOwed = true;
        everythingOwed = true;
    }

    Pushes PushPlan::tick (bool onScreen, const PageFacts& now)
    {
        Pushes pushes;
        onScreenLastTick = onScreen;
        everOnScreen = everOnScreen || onScreen;

        if (! onScreen)
        {
            everythingOwed = true; // whatever changes meanwhile is told at once when back
            return pushes;
        }

        if (! ready)
        {
            pushes.probe = true;
            return pushes;
        }

        // Reached only when on screen and ready, so the debt survives all earlier ticks.
        const auto all = std::exchange (everythingOwed, false);
        pushes.playhead = all || now.steps != told.steps || now.hasSignal != told.hasSignal || now.stepCounts != told.stepCounts;
        // Kept apart from the full resend: coming back on screen does not send the switch again.
        pushes.tooltips = std::exchange (tooltipsOwed, false);
        pushes.presetName = all || now.presetName != told.presetName;
        pushes.editHistory = all || now.canUndo != told.canUndo || now.canRedo != told.canRedo;
        // Stored only here, so the empty facts passed while off screen never count as told.
        told = now;
        return pushes;
    }
}
