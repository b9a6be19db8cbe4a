#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>

namespace kavoline::test
{
    /** Pictures of an X window taken with ImageMagick's import. A web view paints on its own
        time, so a picture is only kept once the page has drawn and two captures in a row agree. */
    class WindowPicture
    {
    public:
        /** The X id of a component's top-level window, as import expects it; call on the message thread. */
        static juce::String windowIdOf (juce::Component& component);

        /** One capture of the window into target. Returns an empty string, or what went wrong. */
        static juce::String capture (const juce::String& windowId, const juce::File& target);

        static bool samePixels (const juce::Image& a, const juce::Image& b);

        /** A blank or half-built window holds only a few colours. */
        static int distinctColours (const juce::Image& image);

        /** Captures the window into `shot` until a capture shows what `drawn` looks for and agrees
            with the one before; `wait` runs before each capture and returns false once the time
            is up. Returns an empty string when settled, else what went wrong; `last` holds the
            last capture either way. */
        static juce::String captureSettled (const juce::String& windowId, const juce::File& shot,
                                            const std::function<bool()>& wait,
                                            const std::function<bool (const juce::Image&)>& drawn,
                                            juce::Image& last);

        /** From a thread other than the message thread (which must stay free to let the web view
            paint): captures until two pictures in a row agree and the page has drawn (many
            colours), then writes the last one to target. Returns an empty string, or what went wrong. */
        static juce::String saveSettled (const juce::String& windowId, const juce::File& target,
                                         std::chrono::milliseconds timeout = std::chrono::seconds (20));
    };
}
