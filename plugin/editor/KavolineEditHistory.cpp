/*
 * Records the page's parameter edits as steps and plays them back for undo and redo. Edits arrive
 * through parameterChangedByPage() and either form a step each or collect in an open group;
 * recordWholeChange() compares all values before and after a larger change instead. undo() and
 * redo() move a step between two lists, and each closes an open group first, so that unfinished
 * edits are not lost.
 */
#include "KavolineEditHistory.h"

KavolineEditHistory::KavolineEditHistory (juce::AudioProcessor& processor, juce::String& currentPresetName)
    : presetName (currentPresetName)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters.push_back (ranged);
}

void KavolineEditHistory::beginGroup()
{
    // A group left open is recorded, not dropped, when another begins.
    closeGroup();
    openGroup.emplace();
}

void KavolineEditHistory::endGroup()
{
    closeGroup();
}

void KavolineEditHistory::closeGroup()
{
    if (! openGroup.has_value())
        return;

    auto step = std::move (*openGroup);
    // Moving from an optional leaves it engaged, so only reset() marks the group as closed.
    openGroup.reset();

    // A value dragged away and back again is no change.
    auto& changes = step.changes;
    changes.erase (std::remove_if (changes.begin(), changes.end(),
                                   [] (const Change& c) { return juce::exactlyEqual (c.before, c.after); }),
                   changes.end());

    if (! changes.empty())
        push (std::move (step));
}

void KavolineEditHistory::parameterChangedByPage (juce::RangedAudioParameter& parameter, float before, float after)
{
    if (! openGroup.has_value())
    {
        if (! juce::exactlyEqual (before, after))
            push ({ { { &parameter, before, after } }, {} });
        return;
    }

    auto& changes = openGroup->changes;
    const auto known = std::find_if (changes.begin(), changes.end(), [&] (const Change& c) { return c.parameter == &parameter; });

    // The first `before` stays and only `after` moves on: 0.2 to 0.3 and then 0.3 to 0.5 become
    // one change from 0.2 to 0.5.
    if (known != changes.end())
        known->after = after;
    else
        changes.push_back ({ &parameter, before, after });
}

bool KavolineEditHistory::recordWholeChange (const std::function<bool()>& change)
{
    closeGroup();

    const auto valuesBefore = currentValues();
    const auto nameBefore = presetName;

    // A change that reports failure leaves no step.
    if (! change())
        return false;

    const auto valuesAfter = currentValues();
    Step step;

    // Both lists follow the order of `parameters`, so one index fits all three.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (! juce::exactlyEqual (valuesBefore[i], valuesAfter[i]))
            step.changes.push_back ({ parameters[i], valuesBefore[i], valuesAfter[i] });

    if (nameBefore != presetName)
        step.presetName = std::make_pair (nameBefore, presetName);

    if (! step.changes.empty() || step.presetName.has_value())
        push (std::move (step));

    return true;
}

void KavolineEditHistory::push (Step step)
{
    undoSteps.push_back (std::move (step));
    if ((int) undoSteps.size() > maxSteps)
        undoSteps.pop_front();
    // A new edit starts from a different state, so the undone steps no longer follow from it.
    redoSteps.clear();
}

juce::StringArray KavolineEditHistory::undo()
{
    closeGroup();
    if (undoSteps.empty())
        return {};

    auto step = std::move (undoSteps.back());
    undoSteps.pop_back();
    const auto changed = apply (step, Direction::back);
    // Added directly, as push() would clear the other redo steps.
    redoSteps.push_back (std::move (step));
    return changed;
}

juce::StringArray KavolineEditHistory::redo()
{
    closeGroup();
    if (redoSteps.empty())
        return {};

    auto step = std::move (redoSteps.back());
    redoSteps.pop_back();
    const auto changed = apply (step, Direction::forward);
    undoSteps.push_back (std::move (step));
    return changed;
}

// Sets the parameters directly, not through their attachments, so the edit listener is not called
// and playing a step back records no new one. The ids returned are in the order in which the
// values were set.
juce::StringArray KavolineEditHistory::apply (const Step& step, Direction direction)
{
    juce::StringArray changed;

    const auto set = [&] (const Change& c)
    {
        auto& parameter = *c.parameter;
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (direction == Direction::back ? c.before : c.after);
        parameter.endChangeGesture();
        changed.add (parameter.getParameterID());
    };

    // Going back runs in reverse, so the last change is undone first.
    if (direction == Direction::back)
        std::for_each (step.changes.rbegin(), step.changes.rend(), set);
    else
        std::for_each (step.changes.begin(), step.changes.end(), set);

    if (step.presetName.has_value())
        presetName = direction == Direction::back ? step.presetName->first : step.presetName->second;

    return changed;
}

std::vector<float> KavolineEditHistory::currentValues() const
{
    std::vector<float> values;
    values.reserve (parameters.size());
    for (const auto* parameter : parameters)
        values.push_back (parameter->getValue());
    return values;
}
