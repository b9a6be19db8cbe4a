// JUCE's own switch for code that talks to its display connection: X11's headers and JUCE's
// XWindowSystem and X11Symbols. It must come before any JUCE header in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "EmbeddedWindow.h"

#include <vector>

namespace kavoline::editor
{
#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // Looked up once per search and handed down the recursion, so the names are not resolved
        // again for each window.
        struct Atoms
        {
            ::Atom xembedInfo, processId;
        };

        // Reads at most one 32-bit unit, enough to tell that the property exists and to get its
        // first value. An empty property counts as absent, and firstValue keeps its old content
        // unless a 32-bit value was found.
        bool hasProperty (::Display* display, ::Window window, ::Atom property, long* firstValue = nullptr)
        {
            ::Atom type = 0;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;
            auto* x11 = juce::X11Symbols::getInstance();
            const auto status = x11->xGetWindowProperty (display, window, property, 0, 1, False, AnyPropertyType,
                                                         &type, &format, &items, &remaining, &data);
            // Success alone is not enough: the call also succeeds for a property that the window
            // lacks, and then reports the type None.
            const auto found = status == Success && type != None && items > 0;
            // Xlib delivers 32-bit items as longs, even where a long has 64 bits, hence the cast
            // below.
            if (found && firstValue != nullptr && format == 32)
                *firstValue = *reinterpret_cast<long*> (data);
            // Tested apart from found, because Xlib may allocate a buffer even when there are no
            // items.
            if (data != nullptr)
                x11->xFree (data);
            return found;
        }

        /** The embedded windows (they carry the XEmbed information) of a process, below a window. */
        void findEmbedded (::Display* display, ::Window window, const Atoms& atoms, long pid, std::vector<::Window>& found, int depth)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int numChildren = 0;
            // Ends a branch below depth 16 (the root is 0), or when the window cannot be queried.
            if (depth > 16 || juce::X11Symbols::getInstance()->xQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
                return;

            for (unsigned int i = 0; i < numChildren; ++i)
            {
                long owner = 0;
                // Both properties must be there and the id must match. A matching window is not
                // searched further; any other one is descended into.
                if (hasProperty (display, children[i], atoms.xembedInfo) && hasProperty (display, children[i], atoms.processId, &owner)
                    && owner == pid)
                    found.push_back (children[i]);
                else
                    findEmbedded (display, children[i], atoms, pid, found, depth + 1);
            }

            if (children != nullptr)
                juce::X11Symbols::getInstance()->xFree (children);
        }
    }

    // The order matters: events are turned off first, then the sync brings in those already sent,
    // and only then is the queue emptied. Emptying it earlier would miss late arrivals.
    void stopEmbeddedWindowEvents (int webViewProcessId)
    {
        auto* display = webViewProcessId > 0 ? juce::XWindowSystem::getInstance()->getDisplay() : nullptr;
        if (display == nullptr)
            return;

        auto* x11 = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const Atoms atoms { x11->xInternAtom (display, "_XEMBED_INFO", False), x11->xInternAtom (display, "_NET_WM_PID", False) };

        std::vector<::Window> windows;
        findEmbedded (display, x11->xDefaultRootWindow (display), atoms, webViewProcessId, windows, 0);

        // Replaces only this client's event mask; what other clients selected on the window stays.
        for (auto window : windows)
            x11->xSelectInput (display, window, NoEventMask);

        // Everything the display sent before it took the new masks is in the queue now.
        x11->xSync (display, False);

        // Takes out just the configure events of these windows and leaves the rest queued. The
        // check returns at once when none is left, so the loop cannot block.
        XEvent event;
        for (auto window : windows)
            while (x11->xCheckTypedWindowEvent (display, window, ConfigureNotify, &event) == True)
            {}
    }
#else
    void stopEmbeddedWindowEvents (int) {}
#endif
}
