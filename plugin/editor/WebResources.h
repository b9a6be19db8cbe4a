#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>
#include <vector>

namespace kavoline::web
{
    /** Answers the web view's requests under the resource provider root from the compiled-in page
        files. Unknown paths are logged and get no resource. Runs on the message thread. */
    std::optional<juce::WebBrowserComponent::Resource> serveResource (const juce::String& path);

    struct ServedPath
    {
        const char* path;
        const char* mimeType;
    };

    /** Every path that serveResource answers, with its MIME type, in the table's order. */
    std::vector<ServedPath> servedPaths();
}
