/*
 * Calls the functions the editor's page can reach and checks what they answer, down to the type of
 * the answer, and what they leave in the processor, the preset library and the folders on disk.
 * Most tests go through call(), which hands over the fixture's processor and a list of arguments,
 * and then read the outcome back through another function, the raw mix value or the user folder.
 * The calls within a test share one processor, so their order matters: a load or save early on
 * sets the state later lines rely on. The dialog tests hand chosen files straight to
 * finishPresetDialog, so no window opens.
 */
#include "editor/NativeFunctions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace juce
{
    // Readable failure messages for name lists.
    inline std::ostream& operator<< (std::ostream& os, const StringArray& names) { return os << names.joinIntoString (" | "); }
}

namespace native = kavoline::native;
using native::Arguments;

namespace
{
    // The lists are compared element by element, so the order counts as much as the names. A
    // factory preset added or renamed has to be entered here in its sorted place, and the
    // neighbour test further down depends on the same order.
    const juce::StringArray factoryNamesSortedIgnoringCase {
        "Ambient Shimmer", "Bass Foundation", "Classic Sidechain", "Dubstep Pulse", "Euclidean Groove",
        "Half-Time Feel", "Hi-Hat Chop", "Init", "Phase Cascade", "Polymetric Machine", "Trance Gate 16th",
        "Triplet Bounce",
    };

    // A value that is not an array gives an empty list, so a wrong return type shows up as a
    // mismatch with the expected names. An element that is not a string fails here but is still
    // added, which keeps the list complete in the failure message.
    juce::StringArray asStrings (const juce::var& value)
    {
        juce::StringArray names;
        if (auto* array = value.getArray())
            for (const auto& v : *array)
            {
                EXPECT_TRUE (v.isString());
                names.add (v.toString());
            }
        return names;
    }

    // Being a base of the fixture and not a member, this runs before the fixture's members are
    // built, so the home is already empty when the processor is created. Clearing it in the
    // fixture's constructor body would come after the processor had started on the old files.
    struct FreshHome
    {
        FreshHome() { kavoline::test::clearTemporaryHome(); }
    };

    /** A processor on a fresh home, so every test starts from a first install. */
    class NativeFunctions : public testing::Test, private FreshHome
    {
    protected:
        // Leaving out args sends an empty list, which is how the tests play a page that passes no
        // argument.
        juce::var call (native::ImmediateFunction function, Arguments args = {})
        {
            return function (processor, args);
        }

        juce::String current() { return call (native::getCurrentPreset).toString(); }
        float mix() { return processor.apvts.getRawParameterValue ("mix")->load(); }
        // Builds the path without creating the User folder, so a test that looks inside has to
        // allow for it being absent.
        juce::File userFolder() { return processor.presetManager.getPresetsDirectory().getChildFile ("User"); }

        // Has to stay above the reference below: members are initialised in the order of
        // declaration, and the reference is bound by dereferencing this pointer.
        std::unique_ptr<KavolineAudioProcessor> owner = std::make_unique<KavolineAudioProcessor>();
        KavolineAudioProcessor& processor = *owner;
    };
}

TEST_F (NativeFunctions, AreListedInRegistrationOrder)
{
    // The comparison is order-sensitive, so two entries swapped in the table fail as surely as a
    // missing one.
    const juce::StringArray expected { "setTooltipsEnabled", "setWaveformsShown", "savePreset", "loadPreset", "getPresetList",
                                       "getCurrentPreset", "selectNextPreset", "selectPreviousPreset",
                                       "deletePreset", "isFactoryPreset" };
    juce::StringArray names;
    for (const auto& f : native::processorFunctions)
        names.add (f.name);
    EXPECT_EQ (names, expected);
}

TEST_F (NativeFunctions, SwitchesTakeTheFirstArgumentsTruthAndRefuseNoArgument)
{
    struct Case
    {
        bool before;
        Arguments args;
        // Tells whether the call was accepted, not the new state of the switch: switching off with
        // { false } answers true and leaves the switch false.
        juce::var result;
        bool after;
    };

    // Numbers count by their truth (1 is on, 0 is off) and a second argument is ignored. The two
    // rows without arguments start from off and from on, to show that a refusal keeps either state
    // and does not fall back to off.
    const Case cases[] {
        { false, { true }, true, true },
        { true, { false }, true, false },
        { false, { 1 }, true, true },
        { true, { 0 }, true, false },
        { false, { true, false }, true, true },
        { false, {}, false, false },
        { true, {}, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (juce::var (c.args), true));
        processor.tooltipsEnabled = c.before;
        processor.waveformsShown = ! c.before;
        auto result = call (native::setTooltipsEnabled, c.args);
        // The type is checked apart from the value because comparing two juce::var objects
        // converts between types: an integer 1 would equal true.
        EXPECT_TRUE (result.isBool());
        EXPECT_EQ (result, c.result);
        EXPECT_EQ (processor.tooltipsEnabled, c.after);
        EXPECT_EQ (processor.waveformsShown.load(), ! c.before) << "the other switch stays";

        processor.waveformsShown = c.before;
        result = call (native::setWaveformsShown, c.args);
        EXPECT_TRUE (result.isBool());
        EXPECT_EQ (result, c.result);
        EXPECT_EQ (processor.waveformsShown.load(), c.after);
    }
}

TEST_F (NativeFunctions, NameTakingFunctionsWithoutArgumentAnswerFalseAndDoNothing)
{
    // Moves the current name and the mix away from their starting values, so that a call which
    // reset either would be noticed below.
    ASSERT_TRUE (call (native::loadPreset, { "Ambient Shimmer" }));
    const auto listBefore = asStrings (call (native::getPresetList));
    const auto mixBefore = mix();

    for (auto* function : { native::savePreset, native::loadPreset, native::deletePreset, native::isFactoryPreset })
    {
        const auto result = call (function);
        EXPECT_TRUE (result.isBool());
        EXPECT_FALSE (result);
    }

    EXPECT_EQ (current(), "Ambient Shimmer");
    EXPECT_EQ (asStrings (call (native::getPresetList)), listBefore);
    EXPECT_EQ (mix(), mixBefore);
    // An absent folder passes as well as an empty one; what matters is that no file was written
    // under an empty name.
    EXPECT_FALSE (userFolder().exists() && userFolder().getNumberOfChildFiles (juce::File::findFiles) > 0);
}

TEST_F (NativeFunctions, PresetListIsTheFactorySetSortedThenGrowsWithUserPresets)
{
    EXPECT_EQ (asStrings (call (native::getPresetList)), factoryNamesSortedIgnoringCase);
    // An argument the function has no use for must not filter or change the list.
    EXPECT_EQ (asStrings (call (native::getPresetList, { "ignored" })), factoryNamesSortedIgnoringCase);

    ASSERT_EQ (call (native::savePreset, { "Zed" }), juce::var (true));
    ASSERT_EQ (call (native::savePreset, { "acid" }), juce::var (true));

    auto expected = factoryNamesSortedIgnoringCase;
    // Case is ignored in the order: "acid" comes before "Ambient Shimmer" because c sorts before
    // m. A case-sensitive sort would put it behind "Zed", after the capitals.
    expected.insert (0, "acid");
    expected.add ("Zed");
    EXPECT_EQ (asStrings (call (native::getPresetList)), expected);
}

TEST_F (NativeFunctions, LoadPresetAppliesTheFileAndMakesItCurrent)
{
    // A new processor reports "Default", which is not one of the factory names, so this name does
    // not come from the list.
    EXPECT_EQ (current(), "Default");

    EXPECT_EQ (call (native::loadPreset, { "Ambient Shimmer" }), juce::var (true));
    EXPECT_EQ (current(), "Ambient Shimmer");
    EXPECT_NEAR (mix(), 0.7f, 1.0e-6f);

    EXPECT_EQ (call (native::loadPreset, { "Init", "extra" }), juce::var (true));
    EXPECT_EQ (current(), "Init");
    EXPECT_EQ (mix(), 1.0f);

    // A failed load must leave the earlier preset current, so the page's name display stays right
    // without a correction.
    EXPECT_EQ (call (native::loadPreset, { "No Such Preset" }), juce::var (false));
    EXPECT_EQ (current(), "Init");
}

TEST_F (NativeFunctions, SavePresetRefusesFactoryNamesAndWritesUserPresets)
{
    // The refusal comes before any change of state: the current name is still the starting one,
    // while the accepted save below makes the saved preset current.
    EXPECT_EQ (call (native::savePreset, { "Init" }), juce::var (false));
    EXPECT_EQ (current(), "Default");

    EXPECT_EQ (call (native::savePreset, { "Mine" }), juce::var (true));
    EXPECT_EQ (current(), "Mine");
    EXPECT_TRUE (userFolder().getChildFile ("Mine.json").existsAsFile());
    EXPECT_EQ (call (native::isFactoryPreset, { "Mine" }), juce::var (false));
    EXPECT_EQ (call (native::isFactoryPreset, { "Init" }), juce::var (true));
}

TEST_F (NativeFunctions, NamesFromThePageNeverLeaveTheUserFolder)
{
    // Joined to the user folder unchecked, the three names would land in the presets folder, in
    // its parent and in a subfolder of User. Those are the three places looked at after the loop.
    const auto presets = processor.presetManager.getPresetsDirectory();
    for (const auto* name : { "../Escape", "../../Escape", "sub/Escape" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (call (native::savePreset, { name }), juce::var (false));
        EXPECT_EQ (call (native::loadPreset, { name }), juce::var (false));
    }

    EXPECT_FALSE (presets.getChildFile ("Escape.json").exists());
    EXPECT_FALSE (presets.getParentDirectory().getChildFile ("Escape.json").exists());
    EXPECT_FALSE (userFolder().getChildFile ("sub").exists());
}

TEST_F (NativeFunctions, NextAndPreviousNameTheNeighboursAndLoadNothing)
{
    ASSERT_EQ (call (native::loadPreset, { "Dubstep Pulse" }), juce::var (true));
    const auto mixBefore = mix();

    // The answer is a name and nothing more. Both calls start from the current preset, which stays
    // "Dubstep Pulse", so the second gives the entry before it and not the one before "Euclidean
    // Groove".
    EXPECT_EQ (call (native::selectNextPreset), juce::var ("Euclidean Groove"));
    EXPECT_EQ (call (native::selectPreviousPreset), juce::var ("Classic Sidechain"));
    EXPECT_EQ (current(), "Dubstep Pulse");
    EXPECT_EQ (mix(), mixBefore);

    // The last name in the list wraps round to the first.
    ASSERT_EQ (call (native::loadPreset, { "Triplet Bounce" }), juce::var (true));
    EXPECT_EQ (call (native::selectNextPreset), juce::var ("Ambient Shimmer"));
}

TEST_F (NativeFunctions, DeletePresetRemovesUserPresetsOnly)
{
    ASSERT_EQ (call (native::savePreset, { "Temp" }), juce::var (true));

    EXPECT_EQ (call (native::deletePreset, { "Temp" }), juce::var (true));
    // Saving had made "Temp" current, so deleting it also has to reset the current name; otherwise
    // the processor would go on naming a preset that is gone.
    EXPECT_EQ (current(), "Default");
    EXPECT_FALSE (userFolder().getChildFile ("Temp.json").exists());

    EXPECT_EQ (call (native::deletePreset, { "Init" }), juce::var (false));
    EXPECT_EQ (call (native::isFactoryPreset, { "Init" }), juce::var (true));
    // Deleting the same name a second time answers false, since nothing is left to remove.
    EXPECT_EQ (call (native::deletePreset, { "Temp" }), juce::var (false));
}

TEST_F (NativeFunctions, VersionIsThePluginsWhateverTheArguments)
{
    // Called directly and not through call(), because this function takes the arguments alone and
    // no processor.
    for (const auto& args : { Arguments {}, Arguments { 1, "two" }, Arguments { juce::var() } })
        EXPECT_EQ (native::getPluginVersion (args), juce::var (KAVOLINE_VERSION));
}

//==============================================================================
namespace
{
    void expectDialogResult (const juce::var& result, bool success, const juce::String& name)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the lines after
        // the call still run.
        ASSERT_NE (result.getDynamicObject(), nullptr);
        const auto& properties = result.getDynamicObject()->getProperties();
        // The count and the order of the properties are both fixed: success first, then name. The
        // name is present on failure too, as an empty string when there is none to give.
        ASSERT_EQ (properties.size(), 2);
        EXPECT_EQ (properties.getName (0).toString(), "success");
        EXPECT_EQ (properties.getName (1).toString(), "name");
        EXPECT_TRUE (result["success"].isBool());
        EXPECT_EQ ((bool) result["success"], success);
        EXPECT_TRUE (result["name"].isString());
        EXPECT_EQ (result["name"].toString(), name);
    }
}

TEST_F (NativeFunctions, DialogsOpenOnJsonFilesWithTheirModes)
{
    using juce::FileBrowserComponent;
    // Comparing the whole value also rules out extra flags, such as selecting several files at
    // once.
    EXPECT_EQ (native::presetChooserFlags (native::PresetDialog::save), FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles);
    EXPECT_EQ (native::presetChooserFlags (native::PresetDialog::load), FileBrowserComponent::openMode | FileBrowserComponent::canSelectFiles);
}

TEST_F (NativeFunctions, CancelledDialogsAnswerFailureAndChangeNothing)
{
    // An empty list of files is what a cancelled dialog hands over.
    for (auto dialog : { native::PresetDialog::save, native::PresetDialog::load })
        expectDialogResult (native::finishPresetDialog (dialog, processor.presetManager, {}), false, {});

    EXPECT_EQ (current(), "Default");
    EXPECT_EQ (asStrings (call (native::getPresetList)), factoryNamesSortedIgnoringCase);
}

TEST_F (NativeFunctions, SaveDialogUsesOnlyTheChosenNameAndWritesIntoTheLibrary)
{
    // A folder outside the library, standing for wherever the user browsed to. From
    // Elsewhere/Bass.json just "Bass" is used, and the file is written as User/Bass.json.
    const auto elsewhere = kavoline::test::temporaryHome().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());

    auto& library = processor.presetManager;
    expectDialogResult (native::finishPresetDialog (native::PresetDialog::save, library, { elsewhere.getChildFile ("Bass.json") }), true, "Bass");
    EXPECT_TRUE (userFolder().getChildFile ("Bass.json").existsAsFile());
    EXPECT_FALSE (elsewhere.getChildFile ("Bass.json").exists());
    EXPECT_EQ (current(), "Bass");

    // Refused (a factory name): the answer names it, so the page can say which name was refused.
    expectDialogResult (native::finishPresetDialog (native::PresetDialog::save, library, { elsewhere.getChildFile ("Init.json") }), false, "Init");
    EXPECT_EQ (current(), "Bass");
}

TEST_F (NativeFunctions, LoadDialogAppliesAFileFromAnywhere)
{
    const auto elsewhere = kavoline::test::temporaryHome().getChildFile ("Downloads");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto good = elsewhere.getChildFile ("Shared Groove.json");
    const auto notAnObject = elsewhere.getChildFile ("Broken.json");
    ASSERT_TRUE (good.replaceWithText (R"({"parameters":{"mix":0.25}})"));
    // Valid JSON, but an array where a preset has to be an object, so parsing succeeds and the
    // load must still fail.
    ASSERT_TRUE (notAnObject.replaceWithText ("[]"));

    auto& library = processor.presetManager;
    expectDialogResult (native::finishPresetDialog (native::PresetDialog::load, library, { good }), true, "Shared Groove");
    EXPECT_EQ (current(), "Shared Groove");
    EXPECT_NEAR (mix(), 0.25f, 1.0e-6f);
    // The file is applied from where it lies and not copied into the library, so its name is
    // current without being in the list.
    EXPECT_FALSE (asStrings (call (native::getPresetList)).contains ("Shared Groove"));

    // A failed load answers with an empty name, unlike a refused save, and the groove loaded
    // before stays in force with its mix of 0.25.
    expectDialogResult (native::finishPresetDialog (native::PresetDialog::load, library, { notAnObject }), false, {});
    EXPECT_EQ (current(), "Shared Groove");
    EXPECT_NEAR (mix(), 0.25f, 1.0e-6f);
}
