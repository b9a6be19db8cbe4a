/*
 * Answers the page's calls by passing them to the processor, its preset manager or its edit
 * history, and turns what comes back into a value the page can read. Two tables pair the names the
 * page uses with the functions, and the editor walks them to register each one. The preset dialogs
 * work in two halves: a chooser is created and launched with its flags, and the files it returns
 * are acted on later. Loads go through the edit history, so that one undo takes back the whole
 * preset.
 */
#include "NativeFunctions.h"

namespace kavoline::native
{
    namespace
    {
        // The page never sees an error: a missing name is simply a failed call.
        template <typename Operation>
        juce::var withName (const Arguments& args, Operation&& operation)
        {
            // Without an argument the operation never runs, so the manager is not asked to act on
            // an empty name that nobody sent.
            if (args.isEmpty())
                return false;

            return operation (args.getReference (0).toString());
        }
    }

    juce::var setTooltipsEnabled (KavolineAudioProcessor& processor, const Arguments& args)
    {
        // A call without a value leaves the switch as it was. The answer says whether a value
        // arrived, not what the switch now is.
        if (args.isEmpty())
            return false;

        processor.tooltipsEnabled = static_cast<bool> (args.getReference (0));
        return true;
    }

    juce::var setWaveformsShown (KavolineAudioProcessor& processor, const Arguments& args)
    {
        if (args.isEmpty())
            return false;

        // The editor's timer reads this switch on each tick, so level gathering starts or stops at
        // the next one without further calls.
        processor.waveformsShown = static_cast<bool> (args.getReference (0));
        return true;
    }

    juce::var savePreset (KavolineAudioProcessor& processor, const Arguments& args)
    {
        return withName (args, [&] (const juce::String& name) { return processor.presetManager.savePreset (name); });
    }

    juce::var loadPreset (KavolineAudioProcessor& processor, const Arguments& args)
    {
        // A load asked for by the page is one step of the editor's undo history.
        return withName (args, [&] (const juce::String& name)
        {
            // The manager's result passes through recordWholeChange, so the page still learns
            // whether the load worked, and a failed one leaves no step.
            return processor.editHistory.recordWholeChange ([&] { return processor.presetManager.loadPreset (name); });
        });
    }

    juce::var deletePreset (KavolineAudioProcessor& processor, const Arguments& args)
    {
        return withName (args, [&] (const juce::String& name) { return processor.presetManager.deletePreset (name); });
    }

    juce::var isFactoryPreset (KavolineAudioProcessor& processor, const Arguments& args)
    {
        return withName (args, [&] (const juce::String& name) { return processor.presetManager.isFactoryPreset (name); });
    }

    juce::var getPresetList (KavolineAudioProcessor& processor, const Arguments&)
    {
        // The names are copied into an array of var because that is the form that reaches the page
        // as a JavaScript array.
        juce::Array<juce::var> names;
        for (const auto& name : processor.presetManager.getPresetList())
            names.add (name);
        return names;
    }

    juce::var getCurrentPreset (KavolineAudioProcessor& processor, const Arguments&)
    {
        return processor.presetManager.currentPresetName;
    }

    juce::var selectNextPreset (KavolineAudioProcessor& processor, const Arguments&)
    {
        // Answers a name only; nothing here goes through recordWholeChange, so this call adds no
        // undo step.
        return processor.presetManager.getNextPresetName();
    }

    juce::var selectPreviousPreset (KavolineAudioProcessor& processor, const Arguments&)
    {
        return processor.presetManager.getPreviousPresetName();
    }

    juce::var getPluginVersion (const Arguments&)
    {
        return juce::String (JucePlugin_VersionString);
    }

    // The count is part of the type and is repeated in the header, so a new entry means changing
    // both. A count larger than the list would leave entries with a null name and a null function.
    // getPluginVersion is not in the table because it takes no processor and so has another
    // signature.
    const std::array<NamedFunction, 10> processorFunctions { {
        { "setTooltipsEnabled", setTooltipsEnabled },
        { "setWaveformsShown", setWaveformsShown },
        { "savePreset", savePreset },
        { "loadPreset", loadPreset },
        { "getPresetList", getPresetList },
        { "getCurrentPreset", getCurrentPreset },
        { "selectNextPreset", selectNextPreset },
        { "selectPreviousPreset", selectPreviousPreset },
        { "deletePreset", deletePreset },
        { "isFactoryPreset", isFactoryPreset },
    } };

    //==============================================================================
    juce::var beginEditGroup (KavolineAudioProcessor& processor, const Arguments&)
    {
        processor.editHistory.beginGroup();
        return true;
    }

    juce::var endEditGroup (KavolineAudioProcessor& processor, const Arguments&)
    {
        processor.editHistory.endGroup();
        return true;
    }

    juce::var undoEdit (KavolineAudioProcessor& processor, const Arguments&)
    {
        // The string list becomes an array of ids. The editor refreshes the page's parameters
        // before it hands this answer over, so the page already shows the values when the ids
        // arrive.
        return processor.editHistory.undo();
    }

    juce::var redoEdit (KavolineAudioProcessor& processor, const Arguments&)
    {
        return processor.editHistory.redo();
    }

    const std::array<NamedFunction, 4> editingFunctions { {
        { "beginEditGroup", beginEditGroup },
        { "endEditGroup", endEditGroup },
        { "undoEdit", undoEdit },
        { "redoEdit", redoEdit },
    } };

    //==============================================================================
    std::unique_ptr<juce::FileChooser> createPresetChooser (PresetDialog dialog, const BrelamonPresetManager& library)
    {
        return std::make_unique<juce::FileChooser> (dialog == PresetDialog::save ? "Save Preset" : "Load Preset",
                                                    library.getPresetsDirectory().getChildFile ("User"),
                                                    "*.json");
    }

    int presetChooserFlags (PresetDialog dialog)
    {
        const auto mode = dialog == PresetDialog::save ? juce::FileBrowserComponent::saveMode
                                                       : juce::FileBrowserComponent::openMode;
        return mode | juce::FileBrowserComponent::canSelectFiles;
    }

    juce::var finishPresetDialog (PresetDialog dialog, BrelamonPresetManager& library, const juce::Array<juce::File>& chosen,
                                  KavolineEditHistory* history)
    {
        // Cancelling answers with an empty name, which lets the page tell it from a refused save,
        // where the name is filled in.
        if (chosen.isEmpty())
            return dialogResult (false, {});

        const auto& file = chosen.getReference (0);
        // A choice of "Warm.json" gives "Warm", without folder or extension.
        const auto name = file.getFileNameWithoutExtension();

        // Saving takes only the name: presets are always written into the library's own folder.
        // A refused save answers with the name, so that the page can tell the user which one.
        if (dialog == PresetDialog::save)
            return dialogResult (library.savePreset (name), name);

        // One lambda serves both paths, so a load behaves the same with or without a history. It
        // captures by reference, which holds because it is run before this function returns.
        const auto load = [&] { return library.loadPresetFromFile (file); };
        const auto ok = history != nullptr ? history->recordWholeChange (load) : load();
        // Unlike a refused save, a failed load answers without a name, and so looks the same to
        // the page as a cancelled dialog.
        return dialogResult (ok, ok ? name : juce::String());
    }

    juce::var dialogResult (bool success, const juce::String& name)
    {
        // The object is reference counted: the var made on return takes hold of it and frees it
        // with the last copy.
        auto* result = new juce::DynamicObject();
        result->setProperty ("success", success);
        result->setProperty ("name", name);
        return result;
    }
}
