#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kavoline::editor
{
    /** Whether a component can be seen: JUCE shows it, and its native window is mapped together
        with every window around it.

        Hosts embed the plug-in's window in a window of their own, and some only hide that window
        when the user closes the plug-in. JUCE is not told of it (its own flags still say
        showing), so the native window is asked as well. Message thread only. */
    bool isOnScreen (const juce::Component&);
}
