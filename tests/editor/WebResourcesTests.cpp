/*
 * Compares the web files built into the binary with their sources on disk, by two routes:
 * serveResource, which answers request paths, and BinaryData, which finds the same files by
 * resource name. The table from pageRequests feeds the first two tests, so it fixes both the
 * served content and the order of the listing. Expected bytes are read from the source folders at
 * run time, so a source edited after the build makes the comparison fail until it is embedded
 * again. Further tests cover near-miss paths and names, and the independence of the copies handed
 * out.
 */
#include "BinaryData.h"
#include "TestSupport.h"
#include "editor/WebResources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    using kavoline::web::serveResource;

    juce::File sourceFile (const juce::String& relativeToWeb)
    {
        return juce::File (KAVOLINE_WEB_DIR).getChildFile (relativeToWeb);
    }

    // JUCE's scripts come from a folder of their own, although they are served under /js/juce/
    // next to the page's scripts.
    juce::File juceScript (const juce::String& name)
    {
        return juce::File (KAVOLINE_JUCE_JS_DIR).getChildFile (name);
    }

    // A failed read counts as a non-fatal failure and yields an empty vector, because an ASSERT
    // macro would need a function returning void. The caller's comparison still runs, against no
    // bytes.
    std::vector<std::byte> bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
        const auto* data = static_cast<const std::byte*> (block.getData());
        return { data, data + block.getSize() };
    }

    struct Hit
    {
        const char* path;
        juce::File source;
        const char* mimeType;
    };

    // Row order matters: the listing test compares these rows with servedPaths() index by index,
    // so a newly served path needs its row at the same position. The first two rows share
    // index.html, which is why 24 paths stand for 23 files.
    std::vector<Hit> pageRequests()
    {
        return {
            { "/", sourceFile ("index.html"), "text/html" },
            { "/index.html", sourceFile ("index.html"), "text/html" },
            { "/js/juce/index.js", juceScript ("index.js"), "text/javascript" },
            { "/js/juce/check_native_interop.js", juceScript ("check_native_interop.js"), "text/javascript" },
            { "/js/app.js", sourceFile ("js/app.js"), "text/javascript" },
            { "/css/styles.css", sourceFile ("css/styles.css"), "text/css" },
            { "/modules/preset-manager.js", sourceFile ("modules/preset-manager.js"), "text/javascript" },
            { "/js/log.js", sourceFile ("js/log.js"), "text/javascript" },
            { "/js/dom.js", sourceFile ("js/dom.js"), "text/javascript" },
            { "/js/params.js", sourceFile ("js/params.js"), "text/javascript" },
            { "/js/grid.js", sourceFile ("js/grid.js"), "text/javascript" },
            { "/js/euclidean-pattern.js", sourceFile ("js/euclidean-pattern.js"), "text/javascript" },
            { "/js/euclidean.js", sourceFile ("js/euclidean.js"), "text/javascript" },
            { "/js/dividers.js", sourceFile ("js/dividers.js"), "text/javascript" },
            { "/js/bands.js", sourceFile ("js/bands.js"), "text/javascript" },
            { "/js/band-panel.js", sourceFile ("js/band-panel.js"), "text/javascript" },
            { "/js/mute-solo.js", sourceFile ("js/mute-solo.js"), "text/javascript" },
            { "/js/footer.js", sourceFile ("js/footer.js"), "text/javascript" },
            { "/js/tooltips.js", sourceFile ("js/tooltips.js"), "text/javascript" },
            { "/js/waveforms.js", sourceFile ("js/waveforms.js"), "text/javascript" },
            { "/js/presets.js", sourceFile ("js/presets.js"), "text/javascript" },
            { "/js/edit-history.js", sourceFile ("js/edit-history.js"), "text/javascript" },
            { "/js/pattern-clipboard.js", sourceFile ("js/pattern-clipboard.js"), "text/javascript" },
            { "/js/scale.js", sourceFile ("js/scale.js"), "text/javascript" },
        };
    }
}

TEST (ResourceProvider, ServesEveryFileThePageRequestsWithItsMimeTypeAndExactBytes)
{
    // Starts before the first lookup, so a line logged for any of the hits fails the test at the
    // end.
    kavoline::test::StderrCapture stderrCapture;

    for (const auto& hit : pageRequests())
    {
        SCOPED_TRACE (hit.path);
        const auto resource = serveResource (hit.path);
        // Fatal, since the next two checks dereference the optional.
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, hit.mimeType);
        EXPECT_EQ (resource->data, bytesOf (hit.source));
    }

    EXPECT_TRUE (stderrCapture.lines().isEmpty()) << stderrCapture.lines().joinIntoString ("\n");
}

TEST (ResourceProvider, ListsEveryServedPathWithItsMimeTypeInTableOrder)
{
    const auto served = kavoline::web::servedPaths();
    const auto expected = pageRequests();
    // The loop indexes both lists by the size of one, so unequal sizes have to end the test here.
    ASSERT_EQ (served.size(), expected.size());

    for (size_t i = 0; i < served.size(); ++i)
    {
        EXPECT_STREQ (served[i].path, expected[i].path);
        EXPECT_STREQ (served[i].mimeType, expected[i].mimeType);
    }
}

TEST (ResourceProvider, EachServedResourceIsAFreshCopy)
{
    // Overwrites the first byte of one answer. If both answers shared storage, the second would
    // start with that zero and no longer match the file.
    auto first = serveResource ("/js/app.js");
    ASSERT_TRUE (first.has_value() && ! first->data.empty());
    first->data[0] = std::byte { 0 };

    const auto second = serveResource ("/js/app.js");
    EXPECT_EQ (second->data, bytesOf (sourceFile ("js/app.js")));
}

TEST (ResourceProvider, UnknownAndWrongCasePathsGetNothingAndOneLogLineEach)
{
    // Lookup is by exact path: other case, a query string, a missing leading slash, a bare folder
    // and an unresolved ".." all miss. For instance "/js/juce/index.js" is served, but the same
    // path with "?x=1" is not.
    const char* misses[] {
        "/Index.html", "/INDEX.HTML", "/js/App.js", "/CSS/styles.css", "/modules/Preset-Manager.js",
        "/favicon.ico", "/index.htm", "", "index.html", "/js/juce/", "/js/juce/index.js?x=1", "//",
        "/../web/index.html", "/js/Grid.js", "/JS/grid.js", "/js/grid.JS", "/grid.js", "/modules/grid.js",
        "/js/euclidean_pattern.js",
    };

    for (const auto* path : misses)
    {
        SCOPED_TRACE (path);
        // A new capture per path keeps the lines of earlier misses out of the comparison below.
        kavoline::test::StderrCapture stderrCapture;
        EXPECT_FALSE (serveResource (path).has_value());
        // Comparing whole arrays checks the count as well as the text: a second line, or none,
        // fails too.
        EXPECT_EQ (stderrCapture.lines(), juce::StringArray { juce::String ("Kavoline: Resource not found: ") + path });
    }
}

//==============================================================================
TEST (ResourceTable, NamedLookupsFindEachResourceWithItsSizeAndOriginalName)
{
    struct Row
    {
        const char* resourceName;
        const char* originalName;
        juce::File source;
    };

    // Rows follow the order of BinaryData's own lists, which differs from the request table:
    // styles.css is second here and sixth there. In the resource names the dot becomes an
    // underscore and hyphens vanish, while underscores stay, so "preset-manager.js" is listed as
    // "presetmanager_js".
    const Row rows[] {
        { "index_html", "index.html", sourceFile ("index.html") },
        { "styles_css", "styles.css", sourceFile ("css/styles.css") },
        { "app_js", "app.js", sourceFile ("js/app.js") },
        { "index_js", "index.js", juceScript ("index.js") },
        { "check_native_interop_js", "check_native_interop.js", juceScript ("check_native_interop.js") },
        { "presetmanager_js", "preset-manager.js", sourceFile ("modules/preset-manager.js") },
        { "log_js", "log.js", sourceFile ("js/log.js") },
        { "dom_js", "dom.js", sourceFile ("js/dom.js") },
        { "params_js", "params.js", sourceFile ("js/params.js") },
        { "grid_js", "grid.js", sourceFile ("js/grid.js") },
        { "euclideanpattern_js", "euclidean-pattern.js", sourceFile ("js/euclidean-pattern.js") },
        { "euclidean_js", "euclidean.js", sourceFile ("js/euclidean.js") },
        { "dividers_js", "dividers.js", sourceFile ("js/dividers.js") },
        { "bands_js", "bands.js", sourceFile ("js/bands.js") },
        { "bandpanel_js", "band-panel.js", sourceFile ("js/band-panel.js") },
        { "mutesolo_js", "mute-solo.js", sourceFile ("js/mute-solo.js") },
        { "footer_js", "footer.js", sourceFile ("js/footer.js") },
        { "tooltips_js", "tooltips.js", sourceFile ("js/tooltips.js") },
        { "waveforms_js", "waveforms.js", sourceFile ("js/waveforms.js") },
        { "presets_js", "presets.js", sourceFile ("js/presets.js") },
        { "edithistory_js", "edit-history.js", sourceFile ("js/edit-history.js") },
        { "patternclipboard_js", "pattern-clipboard.js", sourceFile ("js/pattern-clipboard.js") },
        { "scale_js", "scale.js", sourceFile ("js/scale.js") },
    };

    // Guards the indexing below, and makes a resource added to the binary without a row here fail.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) std::size (rows));

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.resourceName);

        EXPECT_STREQ (BinaryData::namedResourceList[i], row.resourceName);
        EXPECT_STREQ (BinaryData::originalFilenames[i], row.originalName);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (row.resourceName), row.originalName);

        // Starts at a value no resource can have, so a lookup that leaves it untouched fails the
        // size check: -1 cast to size_t is the largest value there is.
        int size = -1;
        const auto* data = BinaryData::getNamedResource (row.resourceName, size);
        const auto expected = bytesOf (row.source);
        ASSERT_NE (data, nullptr);
        // Must hold before memcmp, which reads expected.size() bytes from both sides.
        ASSERT_EQ ((size_t) size, expected.size());
        EXPECT_EQ (std::memcmp (data, expected.data(), expected.size()), 0);
        EXPECT_EQ (data[size], 0) << "resources end with one uncounted zero byte";
    }
}

TEST (ResourceTable, NamesThatAreNotListedFindNothing)
{
    // Near misses of listed names: changed case, the original filename instead of the resource
    // name, a trailing space. Null counts as an unknown name as well.
    const char* unknown[] { nullptr, "", "App_js", "APP_JS", "app_JS", "app.js", "app_js ", "presetManager_js" };

    for (const auto* name : unknown)
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        // Non-zero on purpose, so the check for 0 proves that a failed lookup resets the size.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);

        // Only the data lookup is tried with null; the filename lookup gets real strings.
        if (name != nullptr)
        {
            EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
        }
    }
}
