#pragma once

namespace kavoline::editor
{
    /** Stops the events of the web view window that a web-view process shows embedded in ours.

        JUCE 8.0.6's embedding component posts a callback holding a raw pointer to itself for
        every configure event of the embedded window. Once this has run, no new ones are posted:
        the display sends no more events of that window to this process, and those it had sent
        already are dropped unread. Callbacks posted before stay queued (and run on a live
        component), so a message posted afterwards runs after all of them. The window itself is
        left alone, so its process does not notice. The window is found by the process id that
        the web-view process gives it. Message thread only; does nothing where there is no X11. */
    void stopEmbeddedWindowEvents (int webViewProcessId);
}
