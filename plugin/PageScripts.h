#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace kavoline::page
{
    /** Tells the page which step each band plays; does nothing until the page defines its handler. */
    juce::String playheadScript (const std::array<int, 4>& stepPerBand, bool hasSignal);

    /** Hands the saved tooltip switch to the page; does nothing until the page defines its handler. */
    juce::String tooltipScript (bool enabled);

    /** Evaluates to true once the page can take the tooltip switch. */
    juce::String tooltipReceiverProbe();
}
