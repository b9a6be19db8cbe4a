// JUCE's own switch for code that talks to its display connection: X11's headers and JUCE's
// XWindowSystem and X11Symbols. It must come before any JUCE header in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace host
{
    // Interning with False as the last argument creates a name the server lacks and otherwise
    // returns the existing atom, so repeated calls change nothing. The returned values are dropped
    // because only their existence on the server matters here. Without a display it does nothing.
    void createWindowManagerAtoms()
    {
        if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
        {
            auto* x11 = juce::X11Symbols::getInstance();
            juce::XWindowSystemUtilities::ScopedXLock lock;
            for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
                x11->xInternAtom (display, name, False);
            x11->xSync (display, False);
        }
    }

    // Sends a polite close request, which the receiving program handles itself, to each direct
    // child of the root window whose _NET_WM_PID equals processId.
    void askWindowsToClose (int processId)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        if (display == nullptr)
            return;

        auto* x11 = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto pidAtom = x11->xInternAtom (display, "_NET_WM_PID", False);
        const auto protocols = x11->xInternAtom (display, "WM_PROTOCOLS", False);
        const auto deleteWindow = x11->xInternAtom (display, "WM_DELETE_WINDOW", False);

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        x11->xQueryTree (display, x11->xDefaultRootWindow (display), &root, &parent, &children, &count);
        for (unsigned int i = 0; i < count; ++i)
        {
            ::Atom type = 0;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;
            // Reads at most one 32-bit unit. The check on data skips windows that don't carry the
            // property.
            if (x11->xGetWindowProperty (display, children[i], pidAtom, 0, 1, False, AnyPropertyType, &type, &format,
                                         &items, &remaining, &data) != Success || data == nullptr)
                continue;

            // Xlib hands over format 32 items as C longs, even where a long has 64 bits, hence the
            // cast. An unusable property counts as 0, which no positive processId equals.
            const auto owner = format == 32 && items > 0 ? *reinterpret_cast<long*> (data) : 0;
            x11->xFree (data);
            if (owner != processId)
                continue;

            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) deleteWindow;
            event.xclient.data.l[1] = CurrentTime;
            // With an empty event mask the server delivers the event to the client that created
            // the window.
            x11->xSendEvent (display, children[i], False, NoEventMask, &event);
        }

        if (children != nullptr)
            x11->xFree (children);
        // Xlib buffers requests, so without the flush the messages could stay unsent after
        // returning.
        x11->xFlush (display);
    }
}
