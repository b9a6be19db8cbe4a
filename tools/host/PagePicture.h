#pragma once

#include <juce_graphics/juce_graphics.h>

/** What a picture of the editor tells about its page. Our host cannot script a plug-in's page
    across the VST3 boundary, so it judges the pixels. */
namespace host::pagepicture
{
    /** True once the page has drawn its step grid: somewhere across the middle of the picture a
        line runs through a row of cells, dark blocks of like width set apart by dark gaps of
        another shade. A page that has drawn its frame but not yet its grid shows one flat dark
        panel there. */
    bool showsStepGrid (const juce::Image&);

    /** Captures an X window ("0x..." or "root") into a PNG file with ImageMagick's import. */
    bool capture (const juce::String& windowId, const juce::File& target);
}
