#pragma once

#include "PageEditListener.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

/** Undo and redo of the edits made in the editor.

    Owned by the processor, so it outlives every editor: closing and reopening the editor keeps
    it. It records only what the page changes (through PageEditListener, from the relays'
    attachments) and the preset loads that the page asks for; host automation and other
    host-side changes are never recorded. The page brackets each gesture (a stroke on a step
    cell, a slider drag, a click) with beginGroup and endGroup, and everything the page changed
    in between is one step. A page change outside a group is a step of its own.

    Undo and redo set the parameters as complete change gestures, so hosts record them like any
    edit. Message thread only: the audio thread never touches it. */
class KavolineEditHistory final : public kavoline::PageEditListener
{
public:
    static constexpr int maxSteps = 200;

    /** The parameters to record are the processor's; preset loads also restore the preset name. */
    KavolineEditHistory (juce::AudioProcessor&, juce::String& currentPresetName);

    /** Opens a group; a group still open (its page went away mid-gesture) is closed first. */
    void beginGroup();

    /** Closes the open group: what it changed becomes one step, if it changed anything. */
    void endGroup();

    void parameterChangedByPage (juce::RangedAudioParameter&, float before, float after) override;

    /** Runs a change of many parameters made for the page (a preset load) and records it as one
        step: every parameter and the preset name, before and after. Returns what the change
        returns; a change that fails or changes nothing is not recorded. */
    bool recordWholeChange (const std::function<bool()>& change);

    bool canUndo() const noexcept { return ! undoSteps.empty(); }
    bool canRedo() const noexcept { return ! redoSteps.empty(); }

    /** Takes the last step back; returns the ids of the parameters it set (empty if none). */
    juce::StringArray undo();

    /** Makes the last step taken back again; returns the ids of the parameters it set. */
    juce::StringArray redo();

    int getNumUndoSteps() const noexcept { return (int) undoSteps.size(); }
    int getNumRedoSteps() const noexcept { return (int) redoSteps.size(); }

private:
    struct Change
    {
        juce::RangedAudioParameter* parameter;
        float before, after;
    };

    struct Step
    {
        std::vector<Change> changes;
        std::optional<std::pair<juce::String, juce::String>> presetName; // before, after
    };

    enum class Direction { back, forward };

    void closeGroup();
    void push (Step);
    juce::StringArray apply (const Step&, Direction);
    std::vector<float> currentValues() const;

    std::vector<juce::RangedAudioParameter*> parameters;
    juce::String& presetName;

    std::deque<Step> undoSteps, redoSteps;
    std::optional<Step> openGroup;

    JUCE_DECLARE_NON_COPYABLE (KavolineEditHistory)
};
