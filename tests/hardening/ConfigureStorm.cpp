/*
 * Keeps resizing embedded windows from a thread of its own, over its own X connection, for as long
 * as the object lives. Each round walks the window tree from the root, collects the windows that
 * carry the _XEMBED_INFO property, and sends each a new size. The tree is walked afresh every time
 * because windows come and go meanwhile. The destructor raises the stop flag, which the thread
 * checks between rounds, and then joins it.
 */
#include "ConfigureStorm.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

// XCB rather than Xlib: a connection of our own on our own thread needs no process-wide set-up,
// and errors about windows that vanished while the tree was walked come back as values.
namespace
{
    xcb_atom_t internAtom (xcb_connection_t* connection, const char* name)
    {
        auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr);
        const auto atom = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
        std::free (reply);
        return atom;
    }

    // Only the property's presence matters, not its value. A window that has vanished gives no
    // reply and counts as not embedded.
    bool isEmbedded (xcb_connection_t* connection, xcb_window_t window, xcb_atom_t xembedInfo)
    {
        auto* reply = xcb_get_property_reply (connection, xcb_get_property (connection, 0, window, xembedInfo, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
        const auto embedded = reply != nullptr && reply->type != XCB_ATOM_NONE;
        std::free (reply);
        return embedded;
    }

    void collectEmbedded (xcb_connection_t* connection, xcb_window_t window, xcb_atom_t xembedInfo, std::vector<xcb_window_t>& found, int depth)
    {
        // The root is queried at depth 0, so the limit reaches windows up to seven levels below
        // it.
        auto* tree = depth <= 6 ? xcb_query_tree_reply (connection, xcb_query_tree (connection, window), nullptr) : nullptr;
        if (tree == nullptr)
            return;

        const auto* children = xcb_query_tree_children (tree);
        for (int i = 0; i < xcb_query_tree_children_length (tree); ++i)
        {
            if (isEmbedded (connection, children[i], xembedInfo))
                found.push_back (children[i]);
            collectEmbedded (connection, children[i], xembedInfo, found, depth + 1);
        }
        // The children array points into this reply, so it is freed only after the recursion.
        std::free (tree);
    }
}

ConfigureStorm::ConfigureStorm() : thread ([this] { run(); }) {}

ConfigureStorm::~ConfigureStorm()
{
    stopping = true;
    thread.join();
}

void ConfigureStorm::run()
{
    int screenNumber = 0;
    auto* connection = xcb_connect (nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, and that must be disconnected too.
    if (xcb_connection_has_error (connection) != 0)
    {
        xcb_disconnect (connection);
        return;
    }

    auto screens = xcb_setup_roots_iterator (xcb_get_setup (connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next (&screens);
    const auto root = screens.data->root;
    const auto xembedInfo = internAtom (connection, "_XEMBED_INFO");

    std::vector<xcb_window_t> windows;
    for (uint32_t round = 0; ! stopping; ++round)
    {
        windows.clear();
        collectEmbedded (connection, root, xembedInfo, windows, 0);

        // The width changes every round, so a request never just repeats the previous size: round
        // 8 gives 410 by 330.
        const uint32_t size[] { 400 + (round % 7) * 10, 300 + (round % 5) * 10 };
        for (auto window : windows)
            xcb_configure_window (connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);

        // A round trip: the resizes have reached the server (and any errors are discarded).
        std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
        count += (long) windows.size();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    xcb_disconnect (connection);
}
