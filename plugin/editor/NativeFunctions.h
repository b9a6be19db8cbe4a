#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <memory>

/** The native side of the functions that the page calls by name: argument handling and results.
    Everything here runs on the message thread. The editor registers these on its web view. */
namespace kavoline::native
{
    using Arguments = juce::Array<juce::var>;

    /** A function that answers at once: its result for the page, from the call's arguments. */
    using ImmediateFunction = juce::var (*) (KavolineAudioProcessor&, const Arguments&);

    struct NamedFunction
    {
        const char* name;
        ImmediateFunction call;
    };

    /** The immediate functions that reach the processor, in registration order. */
    extern const std::array<NamedFunction, 10> processorFunctions;

    juce::var setTooltipsEnabled (KavolineAudioProcessor&, const Arguments&);
    /** The level display's switch, from the first argument's truth; false without one. */
    juce::var setWaveformsShown (KavolineAudioProcessor&, const Arguments&);
    juce::var savePreset (KavolineAudioProcessor&, const Arguments&);
    juce::var loadPreset (KavolineAudioProcessor&, const Arguments&);
    juce::var getPresetList (KavolineAudioProcessor&, const Arguments&);
    juce::var getCurrentPreset (KavolineAudioProcessor&, const Arguments&);
    juce::var selectNextPreset (KavolineAudioProcessor&, const Arguments&);
    juce::var selectPreviousPreset (KavolineAudioProcessor&, const Arguments&);
    juce::var deletePreset (KavolineAudioProcessor&, const Arguments&);
    juce::var isFactoryPreset (KavolineAudioProcessor&, const Arguments&);

    /** The functions of the editor's undo history, in registration order: "beginEditGroup" and
        "endEditGroup" (around each gesture on the page; answer true), "undoEdit" and "redoEdit"
        (answer the ids of the parameters they set, none when there was nothing to do). */
    extern const std::array<NamedFunction, 4> editingFunctions;

    juce::var beginEditGroup (KavolineAudioProcessor&, const Arguments&);
    juce::var endEditGroup (KavolineAudioProcessor&, const Arguments&);
    juce::var undoEdit (KavolineAudioProcessor&, const Arguments&);
    juce::var redoEdit (KavolineAudioProcessor&, const Arguments&);

    /** The plug-in's version, whatever the arguments. */
    juce::var getPluginVersion (const Arguments&);

    //==============================================================================
    /** The two preset dialogs: "savePresetWithDialog" and "loadPresetFromFile". */
    enum class PresetDialog { save, load };

    inline constexpr const char* saveDialogFunctionName = "savePresetWithDialog";
    inline constexpr const char* loadDialogFunctionName = "loadPresetFromFile";

    /** The chooser for a dialog, opening in the library's "User" folder. */
    std::unique_ptr<juce::FileChooser> createPresetChooser (PresetDialog, const BrelamonPresetManager&);

    /** The flags to launch that chooser with. */
    int presetChooserFlags (PresetDialog);

    /** Acts on the files chosen (none when cancelled) and gives the page's dialog result. A load
        is one step of `history`, when given. */
    juce::var finishPresetDialog (PresetDialog, BrelamonPresetManager&, const juce::Array<juce::File>& chosen,
                                  KavolineEditHistory* history = nullptr);

    /** The object that answers a dialog call: "success" and "name" (empty unless successful). */
    juce::var dialogResult (bool success, const juce::String& name);
}
