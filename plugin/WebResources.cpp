/*
 * Answers page requests from files compiled into the binary: serveResource walks a constant table
 * and hands out the bytes and MIME type of the entry whose path is equal, or an empty optional
 * when there is none.
 */
#include "WebResources.h"

#include "BinaryData.h"

#include <array>

namespace kavoline::web
{
    namespace
    {
        struct Route
        {
            // A Route owns nothing: its pointers refer to static data that lives as long as the
            // program.
            const char* path;
            const char* data;
            int size;
            const char* mimeType;
        };

        // Exact, case-sensitive paths, first match wins.
        const std::array<Route, 7> routes { {
            { "/", BinaryData::index_html, BinaryData::index_htmlSize, "text/html" },
            { "/index.html", BinaryData::index_html, BinaryData::index_htmlSize, "text/html" },
            { "/js/juce/index.js", BinaryData::index_js, BinaryData::index_jsSize, "text/javascript" },
            { "/js/juce/check_native_interop.js", BinaryData::check_native_interop_js, BinaryData::check_native_interop_jsSize, "text/javascript" },
            { "/js/app.js", BinaryData::app_js, BinaryData::app_jsSize, "text/javascript" },
            { "/css/styles.css", BinaryData::styles_css, BinaryData::styles_cssSize, "text/css" },
            { "/modules/preset-manager.js", BinaryData::presetmanager_js, BinaryData::presetmanager_jsSize, "text/javascript" },
        } };
    }

    std::optional<juce::WebBrowserComponent::Resource> serveResource (const juce::String& path)
    {
        for (const auto& route : routes)
        {
            if (path == route.path)
            {
                const auto* bytes = reinterpret_cast<const std::byte*> (route.data);
                // The pointer pair is a begin and end range, so the resource gets its own copy of
                // exactly size bytes and the table stays untouched.
                return juce::WebBrowserComponent::Resource { { bytes, bytes + route.size }, route.mimeType };
            }
        }

        juce::Logger::outputDebugString ("Kavoline: Resource not found: " + path);
        return std::nullopt;
    }
}
