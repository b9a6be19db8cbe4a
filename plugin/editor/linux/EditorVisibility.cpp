#include "EditorVisibility.h"

#if JUCE_LINUX || JUCE_BSD
 #include <xcb/xcb.h>
 #include <cstdlib>
#endif

namespace kavoline::editor
{
#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        /** A connection of our own to the display, used only to ask whether a window is mapped.
            XCB reports a vanished window as an error value, where Xlib would call the process's
            error handler (which belongs to the host). */
        class DisplayConnection : public juce::DeletedAtShutdown
        {
        public:
            DisplayConnection() : connection (xcb_connect (nullptr, nullptr)) {}

            ~DisplayConnection() override
            {
                xcb_disconnect (connection);
                clearSingletonInstance();
            }

            bool isViewable (xcb_window_t window)
            {
                if (xcb_connection_has_error (connection) != 0)
                    return true; // cannot tell: trust JUCE's flags

                xcb_generic_error_t* error = nullptr;
                auto* reply = xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), &error);
                const auto viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free (reply);
                std::free (error);
                return viewable;
            }

            JUCE_DECLARE_SINGLETON_SINGLETHREADED_INLINE (DisplayConnection, false)

        private:
            xcb_connection_t* connection;
        };
    }

    bool isOnScreen (const juce::Component& component)
    {
        // Not Component::isShowing: on Linux it asks the display for the window manager's state
        // of the window, a round trip on every call that says nothing about a window embedded in
        // a host's. The flags and our own question below cover it (a minimised window is unmapped).
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
            if (! c->isVisible())
                return false;

        auto* peer = component.getPeer();
        if (peer == nullptr)
            return false;

        const auto window = static_cast<xcb_window_t> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
        return DisplayConnection::getInstance()->isViewable (window);
    }
#else
    bool isOnScreen (const juce::Component& component)
    {
        return component.isShowing();
    }
#endif
}
