// The editor's undo history: what the page changes, bracketed in gestures, one step each; host
// changes never recorded; preset loads from the page one step; at most 200 steps.
#include "editor/EditorRelays.h"
#include "editor/NativeFunctions.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace native = kavoline::native;

namespace
{
    /** The page's side of the relays of a few parameters: slider relays with attachments that
        tell the processor's history of each change, as the editor's page binds them. */
    class PageStandIn
    {
    public:
        // Collects the listeners of all the relays in one set of options, which set() then calls
        // directly, so no web view has to exist.
        PageStandIn (KavolineAudioProcessor& processor, juce::StringArray ids)
        {
            for (const auto& id : ids)
            {
                auto relay = std::make_unique<juce::WebSliderRelay> (id);
                auto attachment = std::make_unique<kavoline::relays::SliderAttachment> (
                    kavoline::relays::parameterFor (processor.apvts, id), *relay);
                attachment->setEditListener (&processor.editHistory);
                options = options.withOptionsFrom (*relay);
                relays.push_back (std::move (relay));
                attachments.push_back (std::move (attachment));
            }
        }

        /** The page moves a slider to a value in the parameter's own range. */
        void set (const juce::String& id, double plainValue) const
        {
            // The same payload the page's slider script sends; the relay passes it to its
            // attachment, which makes the change and tells the history.
            auto* event = new juce::DynamicObject();
            event->setProperty ("eventType", "valueChanged");
            event->setProperty ("value", plainValue);
            const juce::var payload (event);

            for (const auto& [eventId, listener] : options.getEventListeners())
                if (eventId.toString() == "__juce__slider" + id)
                    listener (payload);
        }

    private:
        // Members are destroyed from the last up, so the attachments go before the relays they
        // refer to.
        juce::WebBrowserComponent::Options options;
        std::vector<std::unique_ptr<juce::WebSliderRelay>> relays;
        std::vector<std::unique_ptr<kavoline::relays::SliderAttachment>> attachments;
    };

    using kavoline::test::GestureCount;

    // A base class rather than a SetUp step: bases are built before members, so the home is
    // cleared before the fixture's processor is created.
    struct FreshHome
    {
        FreshHome() { kavoline::test::clearTemporaryHome(); }
    };

    /** A processor on a fresh home (its factory presets installed anew) and the page's relays. */
    class EditHistory : public testing::Test, private FreshHome
    {
    protected:

        // The plain value in the parameter's own range, not the normalised 0 to 1.
        float value (const juce::String& id) { return processor->apvts.getRawParameterValue (id)->load(); }

        // Goes straight to the parameter, past the page's relays, as a change from the host does.
        void setFromHost (const juce::String& id, float plainValue)
        {
            auto& p = kavoline::relays::parameterFor (processor->apvts, id);
            p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
        }

        juce::StringArray undo() { return toStrings (native::undoEdit (*processor, {})); }
        juce::StringArray redo() { return toStrings (native::redoEdit (*processor, {})); }
        void begin() { EXPECT_EQ (native::beginEditGroup (*processor, {}), juce::var (true)); }
        void end() { EXPECT_EQ (native::endEditGroup (*processor, {}), juce::var (true)); }

        // Sorted so that tests need not depend on the order in which ids are reported. Anything
        // but an array becomes an empty list, which the tests read as nothing undone or redone.
        static juce::StringArray toStrings (const juce::var& ids)
        {
            juce::StringArray result;
            if (auto* array = ids.getArray())
                for (const auto& id : *array)
                    result.add (id.toString());
            result.sort (false);
            return result;
        }

        // The order of these three matters: history refers into the processor and page binds to
        // its parameters, so the processor is created first and destroyed last.
        std::unique_ptr<KavolineAudioProcessor> processor = std::make_unique<KavolineAudioProcessor>();
        KavolineEditHistory& history = processor->editHistory;
        PageStandIn page { *processor, { "mix", "swing", "step_b0_s0", "step_b0_s1", "step_b1_s0" } };
    };
}

TEST_F (EditHistory, AGestureIsOneStepThatUndoAndRedoTakeBackAndMakeAgain)
{
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo());

    // A drag: many values for one slider, and a stroke over two cells, in one gesture.
    begin();
    // Four values for one slider still make one change: undo returns to the 1.0 before the drag,
    // and redo goes straight to the last value, 0.3.
    for (auto mix : { 0.9, 0.7, 0.5, 0.3 })
        page.set ("mix", mix);
    page.set ("step_b0_s0", 1.0);
    page.set ("step_b0_s1", 0.5);
    end();

    EXPECT_EQ (history.getNumUndoSteps(), 1);
    EXPECT_TRUE (history.canUndo());
    EXPECT_FALSE (history.canRedo());

    EXPECT_EQ (undo(), juce::StringArray ({ "mix", "step_b0_s0", "step_b0_s1" }));
    EXPECT_FLOAT_EQ (value ("mix"), 1.0f);
    EXPECT_FLOAT_EQ (value ("step_b0_s0"), 0.0f);
    EXPECT_FLOAT_EQ (value ("step_b0_s1"), 0.0f);
    EXPECT_FALSE (history.canUndo());
    EXPECT_TRUE (history.canRedo());

    EXPECT_EQ (redo(), juce::StringArray ({ "mix", "step_b0_s0", "step_b0_s1" }));
    EXPECT_FLOAT_EQ (value ("mix"), 0.3f);
    EXPECT_FLOAT_EQ (value ("step_b0_s0"), 1.0f);
    EXPECT_FLOAT_EQ (value ("step_b0_s1"), 0.5f);

    // Nothing left to redo; nothing to undo twice.
    EXPECT_TRUE (redo().isEmpty());
    EXPECT_FALSE (undo().isEmpty());
    EXPECT_TRUE (undo().isEmpty());
}

TEST_F (EditHistory, StepsAreTakenBackInOrderAndANewEditDropsWhatWasTakenBack)
{
    // The cell goes 0, 0.25, 0.5, 0.75 in three steps, so two undos leave it at 0.25 with two
    // steps to redo.
    for (auto level : { 0.25, 0.5, 0.75 })
    {
        begin();
        page.set ("step_b1_s0", level);
        end();
    }

    undo();
    undo();
    EXPECT_FLOAT_EQ (value ("step_b1_s0"), 0.25f);
    EXPECT_EQ (history.getNumRedoSteps(), 2);

    // The new edit follows the 0.25 step, and the two steps taken back are lost. What remains is
    // 0.25 and then swing, so two more undos bring both parameters to 0.
    begin();
    page.set ("swing", 0.4);
    end();
    EXPECT_FALSE (history.canRedo());
    EXPECT_TRUE (redo().isEmpty());

    undo();
    undo();
    EXPECT_FLOAT_EQ (value ("swing"), 0.0f);
    EXPECT_FLOAT_EQ (value ("step_b1_s0"), 0.0f);
    EXPECT_FALSE (history.canUndo());
}

TEST_F (EditHistory, GesturesThatEndWhereTheyBeganAreNoStep)
{
    // Mix starts at 1.0, so this gesture has changes but no net effect. The next one has no
    // changes at all; neither may leave a step.
    begin();
    page.set ("mix", 0.5);
    page.set ("mix", 1.0);
    end();

    begin();
    end();

    EXPECT_FALSE (history.canUndo());
}

TEST_F (EditHistory, AnEditOutsideAGestureIsAStepOfItsOwn)
{
    // With no group open, two edits in a row are not merged: undo takes back swing alone and mix
    // stays at 0.5.
    page.set ("mix", 0.5);
    page.set ("swing", 0.2);
    EXPECT_EQ (history.getNumUndoSteps(), 2);

    EXPECT_EQ (undo(), juce::StringArray ({ "swing" }));
    EXPECT_FLOAT_EQ (value ("mix"), 0.5f);
}

TEST_F (EditHistory, AGestureLeftOpenIsClosedByTheNextOneAndByUndo)
{
    // The page went away in the middle of a drag: its group never ended.
    begin();
    page.set ("mix", 0.5);

    // Closing the abandoned group keeps its mix edit as a step, separate from the swing edit that
    // follows: two steps in all.
    begin();
    page.set ("swing", 0.3);
    end();
    EXPECT_EQ (history.getNumUndoSteps(), 2);

    begin();
    page.set ("step_b0_s0", 1.0);
    // Undo first closes the open group, making it the third step, and then takes that same step
    // back, which leaves the two from before.
    EXPECT_EQ (undo(), juce::StringArray ({ "step_b0_s0" }));
    EXPECT_EQ (history.getNumUndoSteps(), 2);
}

TEST_F (EditHistory, HostChangesAreNeverRecordedNorTakenBack)
{
    // From the message thread and from another thread (automation), outside and inside a gesture.
    setFromHost ("swing", 0.6f);
    std::thread automation ([this] { setFromHost ("step_b1_s0", 0.8f); });
    // Joined before the check, so the change from the other thread has been made by the time the
    // history is examined.
    automation.join();
    EXPECT_FALSE (history.canUndo());

    begin();
    page.set ("mix", 0.4);
    setFromHost ("swing", 0.2f);
    // The host moves mix after the page has, within the same gesture. Undo must still return to
    // 1.0, the value before the page's edit, and leave the host's swing at 0.2.
    setFromHost ("mix", 0.1f);
    end();

    EXPECT_EQ (undo(), juce::StringArray ({ "mix" }));
    EXPECT_FLOAT_EQ (value ("mix"), 1.0f);
    EXPECT_FLOAT_EQ (value ("swing"), 0.2f);
    EXPECT_FLOAT_EQ (value ("step_b1_s0"), 0.8f);
    EXPECT_FALSE (history.canUndo());
}

TEST_F (EditHistory, UndoAndRedoSetEachValueAsACompleteGesture)
{
    begin();
    page.set ("mix", 0.5);
    page.set ("step_b0_s0", 1.0);
    end();

    // Created after the edit, so the counts cover just the undo and the redo: one complete gesture
    // each, hence 2. Swing was not part of the step and must see no gesture.
    GestureCount mix (kavoline::relays::parameterFor (processor->apvts, "mix"));
    GestureCount step (kavoline::relays::parameterFor (processor->apvts, "step_b0_s0"));
    GestureCount untouched (kavoline::relays::parameterFor (processor->apvts, "swing"));

    undo();
    redo();

    for (const auto* count : { &mix, &step })
    {
        EXPECT_EQ (count->begun, 2);
        EXPECT_EQ (count->ended, 2);
    }
    EXPECT_EQ (untouched.begun, 0);
}

TEST_F (EditHistory, APresetLoadedFromThePageIsOneStepWithItsName)
{
    begin();
    page.set ("step_b0_s0", 1.0);
    end();
    // Taken after the manual edit, so the undo below must bring back that cell as well, not merely
    // the defaults.
    const auto before = kavoline::test::normalisedValues (*processor);

    ASSERT_EQ (native::loadPreset (*processor, { "Dubstep Pulse" }), juce::var (true));
    const auto loaded = kavoline::test::normalisedValues (*processor);
    EXPECT_NE (loaded, before);
    EXPECT_EQ (history.getNumUndoSteps(), 2);

    // A preset touches many parameters, yet they all return in one undo, along with the preset
    // name that was current before the load.
    const auto changed = undo();
    EXPECT_GT (changed.size(), 10);
    EXPECT_EQ (kavoline::test::normalisedValues (*processor), before);
    EXPECT_EQ (processor->presetManager.currentPresetName, "Default");

    redo();
    EXPECT_EQ (kavoline::test::normalisedValues (*processor), loaded);
    EXPECT_EQ (processor->presetManager.currentPresetName, "Dubstep Pulse");

    // A load that fails records nothing, and so does a host program change.
    ASSERT_EQ (native::loadPreset (*processor, { "No Such Preset" }), juce::var (false));
    // Undo and redo have left two steps in place, so an unchanged count shows that neither the
    // failed load nor the program change added one.
    processor->setCurrentProgram (3);
    EXPECT_EQ (history.getNumUndoSteps(), 2);
}

TEST_F (EditHistory, APresetFileLoadedThroughTheDialogIsOneStep)
{
    const auto file = kavoline::test::temporaryHome().getChildFile ("Downloads/Shared.json");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Both values differ from the starting ones, mix 1.0 and swing 0, so undo must report exactly
    // these two ids.
    ASSERT_TRUE (file.replaceWithText (R"({"parameters":{"mix":0.25,"swing":0.5}})"));

    // Called with the chosen file directly, as if the dialog had just closed, so no window opens.
    // The history is passed in because this call receives the preset manager and not the
    // processor.
    native::finishPresetDialog (native::PresetDialog::load, processor->presetManager, { file }, &history);
    EXPECT_EQ (history.getNumUndoSteps(), 1);
    EXPECT_EQ (undo(), juce::StringArray ({ "mix", "swing" }));
    EXPECT_FLOAT_EQ (value ("mix"), 1.0f);
    EXPECT_EQ (processor->presetManager.currentPresetName, "Default");
}

TEST_F (EditHistory, KeepsTheLast200Steps)
{
    // Step i sets the level 0.25, 0.5 or 0.75 by i modulo 3: each differs from the one before.
    const auto levelOfStep = [] (int i) { return (i % 3 + 1) * 0.25; };
    for (int i = 1; i <= 250; ++i)
    {
        begin();
        page.set ("step_b0_s0", levelOfStep (i));
        end();
    }
    EXPECT_EQ (history.getNumUndoSteps(), KavolineEditHistory::maxSteps);
    EXPECT_EQ (KavolineEditHistory::maxSteps, 200);

    // Undo returns an empty list once no step is left, which ends the loop.
    int undone = 0;
    while (! undo().isEmpty())
        ++undone;

    EXPECT_EQ (undone, 200);
    // Steps 1 to 50 have been dropped, so undoing everything stops at the value of step 50: 50 % 3
    // is 2, which gives 0.75 and not the initial 0.
    EXPECT_FLOAT_EQ (value ("step_b0_s0"), (float) levelOfStep (50)); // the oldest step kept is step 51
    EXPECT_EQ (history.getNumRedoSteps(), 200);
}
