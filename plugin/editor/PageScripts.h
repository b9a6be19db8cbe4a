#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace kavoline::page
{
    /** Tells the page which step each band plays; does nothing until the page defines its handler. */
    juce::String playheadScript (const std::array<int, 4>& stepPerBand, bool hasSignal);

    /** Hands the saved tooltip switch to the page; does nothing until the page defines its handler. */
    juce::String tooltipScript (bool enabled);

    /** Asks whether the page can take the tooltip switch yet; see isTooltipReceiverReady. A page
        that can is marked with `pageLoad` the first time it is asked, and keeps that mark: after a
        reload starts, the old page may still answer the first probes, with its old mark. */
    juce::String tooltipReceiverProbe (int pageLoad);

    /** True for the probe's answer once the page of load `pageLoad` can take the switch. The
        answer is recognised by its content: JUCE 8.0.6 on Linux hands results to callbacks in
        arrival order, whichever evaluation they belong to. */
    bool isTooltipReceiverReady (const juce::var* answer, int pageLoad);

    /** What the "presetChanged" event carries: {"name": <the current preset's name>}. */
    juce::var presetChangedPayload (const juce::String& presetName);

    /** What the "editHistoryChanged" event carries: {"canUndo": <bool>, "canRedo": <bool>}. */
    juce::var editHistoryPayload (bool canUndo, bool canRedo);

    //==============================================================================
    /** What the editor tells the page besides the parameters (those go through their relays). */
    struct PageFacts
    {
        std::array<int, 4> steps {};
        bool hasSignal = false;
        /** The global step count and each band's own (normalised): they decide which cells the
            page shows, and a hidden cell takes no highlight, so the playhead goes again after one
            of them changed. */
        std::array<float, 5> stepCounts {};
        juce::String presetName;
        bool canUndo = false;
        bool canRedo = false;
    };

    /** What one tick of the editor sends the page. */
    struct Pushes
    {
        bool probe = false;       // ask whether the page has its handlers yet
        bool playhead = false;
        bool tooltips = false;
        bool presetName = false;
        bool editHistory = false;

        bool any() const noexcept { return probe || playhead || tooltips || presetName || editHistory; }
    };

    /** Decides, tick by tick, what the editor sends its page: only what differs from what the page
        was last told, nothing while the editor is off screen, and everything once for a page that
        has just loaded or is back on screen (what it missed is unknown). The tooltip switch goes
        once per loaded page: after that the page is the one that changes it.

        A page that nothing changes for is sent nothing at all, so a stopped transport costs the
        web view no script. Pure bookkeeping: the editor makes the pushes and reports the page's
        loads and answers. */
    class PushPlan
    {
    public:
        /** Timer periods: the push rate while on screen, the visibility check while off it. */
        static constexpr int shownIntervalMs = 33;
        static constexpr int hiddenIntervalMs = 250;

        /** A page starts loading (the first one, or a reload): until it answers the probe it is
            asked each tick whether it has its handlers, and told nothing else. */
        void pageLoading() noexcept;

        /** The page answered the probe: the next tick tells it everything. */
        void pageAnswered() noexcept;

        /** The pushes of one tick, given whether the editor is on screen and what the page should
            show; they count as made. */
        Pushes tick (bool onScreen, const PageFacts&);

        /** The timer period that suits the last tick. An editor that has never been on screen
            yet is about to be shown, most likely: it keeps looking at the quick rate. */
        int intervalMs() const noexcept { return onScreenLastTick || ! everOnScreen ? shownIntervalMs : hiddenIntervalMs; }

        bool isPageReady() const noexcept { return ready; }

        /** Numbers the loads: probes carry it, and only the page of the latest load may answer. */
        int pageLoad() const noexcept { return loads; }

    private:
        int loads = 0;
        bool ready = false;
        bool tooltipsOwed = false;    // the loaded page has not been given the switch yet
        bool everythingOwed = true;   // what the page shows is unknown: send it all
        bool onScreenLastTick = true;
        bool everOnScreen = false;
        PageFacts told;
    };
}
