#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace kavoline::page
{
    /** Tells the page which step each band plays; does nothing until the page defines its handler. */
    juce::String playheadScript (const std::array<int, 4>& stepPerBand, bool hasSignal);

    /** Hands the saved tooltip switch to the page; does nothing until the page defines its handler. */
    juce::String tooltipScript (bool enabled);

    /** Asks whether the page can take the tooltip switch yet; see isTooltipReceiverReady. */
    juce::String tooltipReceiverProbe();

    /** True for the probe's answer once the page can take the switch. The answer is recognised by
        its content: JUCE 8.0.6 on Linux hands results to callbacks in arrival order, whichever
        evaluation they belong to. */
    bool isTooltipReceiverReady (const juce::var* answer);

    /** What the "presetChanged" event carries: {"name": <the current preset's name>}. */
    juce::var presetChangedPayload (const juce::String& presetName);

    /** What the "editHistoryChanged" event carries: {"canUndo": <bool>, "canRedo": <bool>}. */
    juce::var editHistoryPayload (bool canUndo, bool canRedo);
}
