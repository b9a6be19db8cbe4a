#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

namespace kavoline::web
{
    /** Answers the web view's requests under the resource provider root from the compiled-in page
        files. Unknown paths are logged and get no resource. Runs on the message thread. */
    std::optional<juce::WebBrowserComponent::Resource> serveResource (const juce::String& path);
}
