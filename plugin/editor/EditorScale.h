#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

namespace kavoline::editor
{
    /** The editor's size: 850 x 550 times a scale from 1 (100 %) to 2 (200 %). The page scales
        itself to whatever size its view gets. */
    struct EditorScale
    {
        static constexpr int baseWidth = 850;
        static constexpr int baseHeight = 550;
        static constexpr double minimum = 1.0;
        static constexpr double maximum = 2.0;

        /** Within 1 to 2; anything that is not a finite number gives 1. */
        static double limit (double scale);

        /** The editor's size at a scale (limited first). */
        static juce::Rectangle<int> sizeFor (double scale);

        /** The scale of an editor size, or nothing for a size outside 100 % to 200 % (a host's
            passing size, say while it builds or takes down its window). */
        static std::optional<double> of (int width, int height);

        /** The state keeps the scale in this root attribute, written only when not 100 %. */
        static constexpr const char* stateAttribute = "editorScale";
        static bool isDefault (double scale);
        static juce::String toStateText (double scale);
        static double fromStateText (const juce::String&);
    };

    /** Makes an editor resizable between 100 % and 200 % with the page's aspect ratio, by its
        host (the window's edges) and by the page (its corner grip, through "setEditorScale"),
        and keeps the scale that the editor ends up at in `savedScale`, which the plug-in's state
        holds. A host that does not follow a size the page asked for keeps its window: the
        editor then shrinks back into it. Message thread only. */
    class EditorScaling : private juce::Timer
    {
    public:
        EditorScaling (juce::AudioProcessorEditor&, std::atomic<double>& savedScale);
        ~EditorScaling() override;

        /** Sets the limits and opens the editor at the saved scale; from the editor's constructor. */
        void open();

        /** From the editor's resized(): keeps the new scale. */
        void editorResized();

        /** The page's "setEditorScale" (the scale wanted): resizes, answers the scale set. */
        juce::var setScaleFromPage (const juce::Array<juce::var>& args);

    private:
        void timerCallback() override;
        void setScale (double);

        juce::AudioProcessorEditor& editor;
        std::atomic<double>& savedScale;
        // The editor's own: JUCE's default one (setResizeLimits) asks for the screens at once,
        // which an editor that is never shown (the LV2 manifest helper's) must not do.
        juce::ComponentBoundsConstrainer constrainer;
        bool opened = false;

        // How long a host may take to follow a size the page asked for.
        static constexpr int hostFollowsWithinMs = 1000;
    };
}
