#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

namespace e2e
{
    /** Pictures of an X window taken with ImageMagick's import, from the test's own thread
        (the message thread must stay free to let the web view paint). */
    class WindowPicture
    {
    public:
        /** The X id of a component's top-level window, as import expects it; call on the message thread. */
        static juce::String windowIdOf (juce::Component& component);

        /** Captures the window until two pictures in a row agree and the page has drawn (many
            colours), then writes the last one to target. Returns an empty string, or what went wrong. */
        static juce::String saveSettled (const juce::String& windowId, const juce::File& target,
                                         std::chrono::milliseconds timeout = std::chrono::seconds (20));
    };
}
