/*
 * Converts between the editor's scale, its size in pixels and the text kept in the state, and
 * applies the scale to a live editor. Whether the host or the page resizes it, the new size comes
 * back through editorResized(), the one place that writes the saved scale. open() has to run
 * first, as sizes seen before it are ignored.
 */
#include "EditorScale.h"

#include <cmath>

namespace kavoline::editor
{
    double EditorScale::limit (double scale)
    {
        // Infinity gives the minimum too, not the maximum. NaN has to be caught first, as clamping
        // works by comparisons, which NaN always fails.
        return std::isfinite (scale) ? juce::jlimit (minimum, maximum, scale) : minimum;
    }

    juce::Rectangle<int> EditorScale::sizeFor (double scale)
    {
        const auto s = limit (scale);
        return { juce::roundToInt (baseWidth * s), juce::roundToInt (baseHeight * s) };
    }

    std::optional<double> EditorScale::of (int width, int height)
    {
        // The smaller ratio wins, so that a page at this scale fits both ways: 1000 x 700 gives
        // 1.176 from the width, not 1.273 from the height.
        const auto scale = juce::jmin ((double) width / baseWidth, (double) height / baseHeight);

        // One pixel of rounding either way is still within the range.
        if (scale < minimum - 1.0 / baseWidth || scale > maximum + 1.0 / baseHeight)
            return std::nullopt;

        return limit (scale);
    }

    bool EditorScale::isDefault (double scale)
    {
        // Half of the last decimal that toStateText() writes: 1.0004 would be written as "1", so
        // it counts as the default.
        return std::abs (limit (scale) - minimum) < 0.0005;
    }

    // Zeros go before the point: 2 becomes "2.000", "2." and then "2".
    juce::String EditorScale::toStateText (double scale)
    {
        // "1.5", "1.176": three decimals are finer than a pixel of the editor's width.
        return juce::String (limit (scale), 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    double EditorScale::fromStateText (const juce::String& text)
    {
        const auto trimmed = text.trim();
        // Refuses signs and exponents as well as words. Empty text needs its own test, since it
        // contains no forbidden character.
        if (! trimmed.containsOnly ("0123456789.") || trimmed.isEmpty())
            return minimum;
        return limit (trimmed.getDoubleValue());
    }

    //==============================================================================
    EditorScaling::EditorScaling (juce::AudioProcessorEditor& e, std::atomic<double>& scale)
        : editor (e), savedScale (scale)
    {
    }

    EditorScaling::~EditorScaling()
    {
        // The editor holds a pointer to the constrainer, a member that is about to go.
        editor.setConstrainer (nullptr);
    }

    void EditorScaling::open()
    {
        // Sizes the editor passes through before it opens are not the user's: not kept.
        const auto scale = EditorScale::limit (savedScale.load());

        const auto smallest = EditorScale::sizeFor (EditorScale::minimum);
        const auto largest = EditorScale::sizeFor (EditorScale::maximum);
        constrainer.setSizeLimits (smallest.getWidth(), smallest.getHeight(), largest.getWidth(), largest.getHeight());
        constrainer.setFixedAspectRatio ((double) EditorScale::baseWidth / EditorScale::baseHeight);
        editor.setConstrainer (&constrainer);
        editor.setResizable (true, false); // the page has its own grip: a native corner would lie under the web view

        // Set before setScale(), so that the resize it causes is kept.
        opened = true;
        setScale (scale);
    }

    void EditorScaling::editorResized()
    {
        if (! opened)
            return;

        // A size outside the range leaves the last saved scale in place.
        if (const auto scale = EditorScale::of (editor.getWidth(), editor.getHeight()))
            savedScale = *scale;
    }

    juce::var EditorScaling::setScaleFromPage (const juce::Array<juce::var>& args)
    {
        if (args.isEmpty() || ! (args.getReference (0).isDouble() || args.getReference (0).isInt()))
            return false;

        setScale ((double) args.getReference (0));
        // Starting a running timer begins its wait anew, so a drag of the grip leads to one check,
        // after its last step.
        startTimer (hostFollowsWithinMs);
        return savedScale.load();
    }

    void EditorScaling::setScale (double scale)
    {
        const auto size = EditorScale::sizeFor (scale);
        editor.setSize (size.getWidth(), size.getHeight());
    }

    void EditorScaling::timerCallback()
    {
        stopTimer();

        // The host's window (the editor's parent) did not grow with the editor: fit back into it.
        auto* parent = editor.getParentComponent();
        if (parent == nullptr || (parent->getWidth() >= editor.getWidth() && parent->getHeight() >= editor.getHeight()))
            return;

        // An editor of 1275 x 825 in a 1000 x 700 parent goes to 1.176, so 1000 x 647. The timer
        // is not started again, so this is tried once per request.
        setScale (juce::jmin ((double) parent->getWidth() / EditorScale::baseWidth,
                              (double) parent->getHeight() / EditorScale::baseHeight));
    }
}
