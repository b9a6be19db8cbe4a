/*
 * Maps request paths to page files built into the binary and answers each request from that one
 * fixed table. The functions here all walk the same constant table from the top, so a path added
 * there is both served and listed without further changes. Nothing is read from disk and no state
 * is kept between calls, so the order of calls does not matter.
 */
#include "WebResources.h"

#include "BinaryData.h"

#include <array>

namespace kavoline::web
{
    namespace
    {
        // Holds plain pointers and owns nothing. The strings and file contents they point to are
        // static data, so a Route can be read for as long as the plug-in is loaded.
        struct Route
        {
            const char* path;
            const char* data;
            // The byte count is kept beside the pointer because contents are copied by length, not
            // up to a terminating zero.
            int size;
            const char* mimeType;
        };

        // Exact, case-sensitive paths, first match wins.
        const std::array<Route, 24> routes { {
            { "/", BinaryData::index_html, BinaryData::index_htmlSize, "text/html" },
            { "/index.html", BinaryData::index_html, BinaryData::index_htmlSize, "text/html" },
            { "/js/juce/index.js", BinaryData::index_js, BinaryData::index_jsSize, "text/javascript" },
            { "/js/juce/check_native_interop.js", BinaryData::check_native_interop_js, BinaryData::check_native_interop_jsSize, "text/javascript" },
            { "/js/app.js", BinaryData::app_js, BinaryData::app_jsSize, "text/javascript" },
            { "/css/styles.css", BinaryData::styles_css, BinaryData::styles_cssSize, "text/css" },
            { "/modules/preset-manager.js", BinaryData::presetmanager_js, BinaryData::presetmanager_jsSize, "text/javascript" },
            { "/js/log.js", BinaryData::log_js, BinaryData::log_jsSize, "text/javascript" },
            { "/js/dom.js", BinaryData::dom_js, BinaryData::dom_jsSize, "text/javascript" },
            { "/js/params.js", BinaryData::params_js, BinaryData::params_jsSize, "text/javascript" },
            { "/js/grid.js", BinaryData::grid_js, BinaryData::grid_jsSize, "text/javascript" },
            { "/js/euclidean-pattern.js", BinaryData::euclideanpattern_js, BinaryData::euclideanpattern_jsSize, "text/javascript" },
            { "/js/euclidean.js", BinaryData::euclidean_js, BinaryData::euclidean_jsSize, "text/javascript" },
            { "/js/dividers.js", BinaryData::dividers_js, BinaryData::dividers_jsSize, "text/javascript" },
            { "/js/bands.js", BinaryData::bands_js, BinaryData::bands_jsSize, "text/javascript" },
            { "/js/band-panel.js", BinaryData::bandpanel_js, BinaryData::bandpanel_jsSize, "text/javascript" },
            { "/js/mute-solo.js", BinaryData::mutesolo_js, BinaryData::mutesolo_jsSize, "text/javascript" },
            { "/js/footer.js", BinaryData::footer_js, BinaryData::footer_jsSize, "text/javascript" },
            { "/js/tooltips.js", BinaryData::tooltips_js, BinaryData::tooltips_jsSize, "text/javascript" },
            { "/js/waveforms.js", BinaryData::waveforms_js, BinaryData::waveforms_jsSize, "text/javascript" },
            { "/js/presets.js", BinaryData::presets_js, BinaryData::presets_jsSize, "text/javascript" },
            { "/js/edit-history.js", BinaryData::edithistory_js, BinaryData::edithistory_jsSize, "text/javascript" },
            { "/js/pattern-clipboard.js", BinaryData::patternclipboard_js, BinaryData::patternclipboard_jsSize, "text/javascript" },
            { "/js/scale.js", BinaryData::scale_js, BinaryData::scale_jsSize, "text/javascript" },
        } };
    }

    // The entries point at the table's own strings, so the caller must not free them and they
    // outlive the returned vector. "/" and "/index.html" are separate entries, although both give
    // the same page.
    std::vector<ServedPath> servedPaths()
    {
        std::vector<ServedPath> paths;
        for (const auto& route : routes)
            paths.push_back ({ route.path, route.mimeType });
        return paths;
    }

    std::optional<juce::WebBrowserComponent::Resource> serveResource (const juce::String& path)
    {
        for (const auto& route : routes)
        {
            // The whole string has to match: "/js/app.js" is found, while "/js/app.js?v=1" or
            // "js/app.js" falls through to the log line.
            if (path == route.path)
            {
                const auto* bytes = reinterpret_cast<const std::byte*> (route.data);
                // The two pointers are a begin and end pair, so the resource gets its own copy of
                // the bytes on each request and the built-in data stays untouched.
                return juce::WebBrowserComponent::Resource { { bytes, bytes + route.size }, route.mimeType };
            }
        }

        juce::Logger::outputDebugString ("Kavoline: Resource not found: " + path);
        // An empty optional, unlike a Resource with no bytes, lets the caller tell an unknown path
        // from an empty file.
        return std::nullopt;
    }
}
