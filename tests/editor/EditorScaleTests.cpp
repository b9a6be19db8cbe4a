// The editor's size from 100 % to 200 %: opening at the saved scale, keeping the scale a host or
// the page resizes it to, and fitting back into a host window that does not follow.
#include "editor/EditorScale.h"
#include "editor/PluginEditor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using kavoline::editor::EditorScale;
using kavoline::editor::EditorScaling;

TEST (EditorScale, SizesAndScales)
{
    // The base size is 850 x 550. A scale above the range is held at 2, and one that is not a
    // number falls back to 1.
    EXPECT_EQ (EditorScale::sizeFor (1.0), juce::Rectangle<int> (850, 550));
    EXPECT_EQ (EditorScale::sizeFor (1.5), juce::Rectangle<int> (1275, 825));
    EXPECT_EQ (EditorScale::sizeFor (2.0), juce::Rectangle<int> (1700, 1100));
    EXPECT_EQ (EditorScale::sizeFor (7.0), juce::Rectangle<int> (1700, 1100));
    EXPECT_EQ (EditorScale::sizeFor (std::nan ("")), juce::Rectangle<int> (850, 550));

    struct Case { int width, height; std::optional<double> scale; };
    // The smaller of the two ratios wins: 1275 x 600 gives 1.5 by width but 600 / 550 by height. A
    // pixel beyond a limit, as in 849 or 1701, is taken as the limit itself; sizes further out,
    // such as 840 x 550, have no scale.
    const Case cases[] = {
        { 850, 550, 1.0 }, { 1275, 825, 1.5 }, { 1700, 1100, 2.0 }, { 1000, 647, 647.0 / 550 },
        { 1275, 600, 600.0 / 550 }, { 849, 550, 1.0 }, { 1701, 1101, 2.0 },
        { 0, 0, std::nullopt }, { 400, 300, std::nullopt }, { 840, 550, std::nullopt }, { 1800, 1200, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto scale = EditorScale::of (c.width, c.height);
        // Stops the test on a mismatch, so the values below are read only when both exist.
        ASSERT_EQ (scale.has_value(), c.scale.has_value());
        if (scale.has_value())
        {
            EXPECT_DOUBLE_EQ (*scale, *c.scale);
        }
    }

    // At most three decimals, without trailing zeros: 1000 / 850 is 1.17647 and becomes 1.176.
    EXPECT_EQ (EditorScale::toStateText (1.5), "1.5");
    EXPECT_EQ (EditorScale::toStateText (2.0), "2");
    EXPECT_EQ (EditorScale::toStateText (1000.0 / 850), "1.176");
    EXPECT_TRUE (EditorScale::isDefault (1.0));
    EXPECT_TRUE (EditorScale::isDefault (1.0002));
    EXPECT_FALSE (EditorScale::isDefault (1.001));
}

namespace
{
    class EditorSize : public testing::Test
    {
    protected:
        KavolineAudioProcessor processor;
    };

    /** An editor that scales as ours does, with the page's function in reach. */
    struct ScalingEditor : juce::AudioProcessorEditor
    {
        // Takes the scale by reference, so what the page or a resize sets can be read back from
        // the processor.
        ScalingEditor (juce::AudioProcessor& p, std::atomic<double>& scale) : AudioProcessorEditor (p), scaling (*this, scale)
        {
            scaling.open();
        }

        // Passes each new size on, so that a resize can update the saved scale.
        void resized() override { scaling.editorResized(); }

        EditorScaling scaling;
    };

    /** A host window that keeps its size, whatever the editor asks for. */
    struct FixedHostWindow : juce::Component
    {
        // Takes the editor's size once and does not react when the editor grows later. The editor
        // is added without being owned, so the test keeps it alive.
        explicit FixedHostWindow (juce::Component& editor)
        {
            setSize (editor.getWidth(), editor.getHeight());
            addAndMakeVisible (editor);
        }
    };
}

TEST_F (EditorSize, OpensAtTheSavedScaleAndKeepsTheScaleAHostResizesItTo)
{
    // Set before the editor is built, since the opening size comes from it.
    processor.editorScale = 1.5;
    {
        KavolineAudioProcessorEditor editor (processor);
        EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (1275, 825));
        EXPECT_TRUE (editor.isResizable());
        auto* constrainer = editor.getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 850.0 / 550.0);
        EXPECT_EQ (juce::Rectangle<int> (constrainer->getMinimumWidth(), constrainer->getMinimumHeight()), juce::Rectangle<int> (850, 550));
        EXPECT_EQ (juce::Rectangle<int> (constrainer->getMaximumWidth(), constrainer->getMaximumHeight()), juce::Rectangle<int> (1700, 1100));

        // A host resizes within the limits: kept. A passing size outside them is not.
        editor.setSize (1700, 1100);
        EXPECT_DOUBLE_EQ (processor.editorScale.load(), 2.0);
        // A size with no matching scale leaves the last good one, 2.0, in place.
        editor.setSize (0, 0);
        EXPECT_DOUBLE_EQ (processor.editorScale.load(), 2.0);
        editor.setSize (1000, 647); // a host's rounding: the scale that fits both sides
        EXPECT_DOUBLE_EQ (processor.editorScale.load(), 647.0 / 550);
    }

    // The saved 647 / 550 is about 1.17636; times 850 that is 999.9, rounded to 1000, so the
    // editor reopens at exactly the size it was closed with.
    KavolineAudioProcessorEditor reopened (processor);
    EXPECT_EQ (reopened.getLocalBounds(), juce::Rectangle<int> (1000, 647));

    processor.editorScale = 1.0;
    KavolineAudioProcessorEditor atDefault (processor);
    EXPECT_EQ (atDefault.getLocalBounds(), juce::Rectangle<int> (850, 550));
}

TEST_F (EditorSize, ThePageAsksForAScaleWithinTheLimits)
{
    ScalingEditor editor (processor, processor.editorScale);

    struct Case { juce::var asked; juce::var answer; juce::Rectangle<int> size; };
    // The cases share one editor and run in order. Numbers out of range are held at the limits and
    // the scale actually used is answered; the text "1.5" is refused with false, and the size
    // stays at the 850 x 550 left by the case before.
    const Case cases[] = {
        { 1.5, 1.5, { 1275, 825 } }, { 2, 2.0, { 1700, 1100 } }, { 9.0, 2.0, { 1700, 1100 } },
        { 0.2, 1.0, { 850, 550 } }, { "1.5", false, { 850, 550 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked.toString());
        const auto answer = editor.scaling.setScaleFromPage ({ c.asked });
        EXPECT_TRUE (answer.equals (c.answer)) << answer.toString();
        EXPECT_EQ (editor.getLocalBounds(), c.size);
    }
    EXPECT_EQ (editor.scaling.setScaleFromPage ({}), juce::var (false));
}

TEST_F (EditorSize, AnEditorWhoseHostDoesNotFollowFitsBackIntoItsWindow)
{
    ScalingEditor editor (processor, processor.editorScale);
    // Scaled before the host is made, so the host window is fixed at 1020 x 660.
    editor.scaling.setScaleFromPage ({ 1.2 });
    FixedHostWindow host (editor);

    editor.scaling.setScaleFromPage ({ 1.8 });
    EXPECT_EQ (editor.getWidth(), 1530);
    // The editor keeps the size asked for at first, 1530 wide, and fits back only later; the
    // message loop has to run for that to happen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

    EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (1020, 660));
    // The saved scale must follow the fit, 1020 / 850 = 1.2, or the next editor would open at the
    // 1.8 that the host did not grant.
    EXPECT_NEAR (processor.editorScale.load(), 1.2, 1e-9);
}
