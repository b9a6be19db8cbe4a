// The screenshot command's judgement of a picture of the editor, on pictures our host took.
#include "PagePicture.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image picture (const char* name)
    {
        const auto file = juce::File (KAVOLINE_TEST_PICTURES).getChildFile (name);
        auto image = juce::ImageFileFormat::loadFrom (file);
        EXPECT_TRUE (image.isValid()) << file.getFullPathName();
        return image;
    }
}

TEST (PagePicture, TellsADrawnStepGridFromAPageThatHasNotDrawnItYet)
{
    const std::pair<const char*, bool> cases[] {
        { "grid-drawn.png", true },          // every cell off
        { "grid-drawn-playing.png", true },  // cells on, one playing, Euclidean highlights
        { "grid-not-drawn.png", false },     // header and footer drawn, grid panel still empty
    };

    for (const auto& [name, drawn] : cases)
        EXPECT_EQ (host::pagepicture::showsStepGrid (picture (name)), drawn) << name;
}

TEST (PagePicture, AFlatOrBlankPictureShowsNoGrid)
{
    juce::Image flat (juce::Image::RGB, 850, 550, true);
    flat.clear (flat.getBounds(), juce::Colour (0xff1a1614));
    EXPECT_FALSE (host::pagepicture::showsStepGrid (flat));
    EXPECT_FALSE (host::pagepicture::showsStepGrid (juce::Image()));
}
