// The preset library on disk: factory installation, file format, every operation with its log
// lines, and names that must never become paths outside the presets folder.
#include "PresetTestSupport.h"
#include "processor/ParameterIds.h"

using namespace kavoline::test;

namespace
{
    // The order matters: the tests below use an index into this list both for the file name and as
    // the argument of the processor's loadPreset (int), so a new or moved preset must take the
    // same place here as in the processor.
    const juce::StringArray factoryNames { "Init", "Classic Sidechain", "Trance Gate 16th", "Dubstep Pulse",
                                           "Ambient Shimmer", "Polymetric Machine", "Bass Foundation", "Hi-Hat Chop",
                                           "Phase Cascade", "Euclidean Groove", "Half-Time Feel", "Triplet Bounce" };

    // Gives the keys in their stored order, so comparisons check the order of the keys in a file
    // as well as their presence. Anything that is not an object gives an empty list, so a file
    // that failed to parse shows up as a failed comparison, not a crash.
    juce::StringArray propertyNames (const juce::var& object)
    {
        juce::StringArray names;
        if (auto* o = object.getDynamicObject())
            for (const auto& p : o->getProperties())
                names.add (p.name.toString());
        return names;
    }

    // The folder is created first because a start alone does not make the User folder. ASSERT_TRUE
    // in a helper returns from the helper alone: a failed write is recorded as a failure, but the
    // calling test carries on.
    void writeUserFile (const juce::String& fileName, const juce::String& text)
    {
        userFolder().createDirectory();
        ASSERT_TRUE (userFolder().getChildFile (fileName).replaceWithText (text));
    }
}

//==============================================================================
TEST (FactoryInstallation, FirstStartWritesTwelveFilesTheStampAndOneLine)
{
    clearHomeForFirstStart();
    // The capture has to exist before the processor, since the line it waits for is printed while
    // the processor is constructed.
    StderrCapture capture;
    KavolineAudioProcessor processor;

    EXPECT_EQ (capture.lines(), juce::StringArray ("[Kavoline] Factory presets initialized: 12"));

    juce::StringArray written;
    // The pattern takes in files of any extension, so the stamp is found too, and a stray file
    // left by the installation would make the comparison fail.
    for (const auto& f : factoryFolder().findChildFiles (juce::File::findFiles, false, "*"))
        written.add (f.getFileName());
    // Both lists are sorted the same way, because the order in which a folder lists its files is
    // not fixed.
    written.sort (false);

    juce::StringArray expected;
    for (const auto& name : factoryNames)
        expected.add (name + ".json");
    expected.add (".version");
    expected.sort (false);
    EXPECT_EQ (written, expected);

    // Read as raw bytes so that the size counts: six characters of version plus CR and LF make 8,
    // which leaves no room for a byte order mark or a terminating NUL.
    juce::MemoryBlock stamp;
    ASSERT_TRUE (factoryFolder().getChildFile (".version").loadFileAsData (stamp));
    EXPECT_EQ (stamp.toString(), "1.16.0\r\n");
    EXPECT_EQ (stamp.getSize(), 8u);

    // It leaves the parameters at Init, which are the defaults, and the preset name alone.
    for (auto* param : processor.getParameters())
        EXPECT_EQ (param->getValue(), param->getDefaultValue());
    EXPECT_EQ (processor.presetManager.currentPresetName, "Default");
    EXPECT_FALSE (userFolder().exists());
}

TEST (FactoryInstallation, FactoryFilesHoldOneLineInKeyOrderWithEveryParameter)
{
    auto processor = processorOnFreshHome();
    const auto ids = parameterIds (*processor);

    for (int index = 0; index < 12; ++index)
    {
        SCOPED_TRACE (factoryNames[index].toStdString());
        const auto file = factoryFolder().getChildFile (factoryNames[index] + ".json");
        const auto text = file.loadFileAsString();
        EXPECT_FALSE (text.containsAnyOf ("\r\n"));

        const auto json = juce::JSON::parse (text);
        EXPECT_EQ (propertyNames (json), juce::StringArray ("parameters", "version", "plugin", "factory"));
        EXPECT_EQ (json["version"], juce::var ("1.0.0"));
        EXPECT_EQ (json["plugin"], juce::var ("Kavoline"));
        EXPECT_EQ (json["factory"], juce::var (true));
        EXPECT_EQ (propertyNames (json["parameters"]), ids);

        // The file holds what the preset leaves in the parameters, normalised.
        KavolineAudioProcessor reference;
        // Loads all presets up to this one, not just this one. A preset need not set every
        // parameter, so what it leaves behind includes values from its predecessors: for index 2
        // the reference goes through 0, 1 and 2. Loading the last one alone would give other
        // values wherever a preset is silent.
        for (int i = 0; i <= index; ++i)
            reference.loadPreset (i);
        // The tolerance is far below the spacing of floats near 1, so the text in the file must
        // carry enough digits to give back the same float.
        for (const auto& id : ids)
            EXPECT_NEAR ((double) json["parameters"][juce::Identifier (id)], parameter (reference, id).getValue(), 1e-9) << id;
    }
}

TEST (FactoryInstallation, DubstepPulseFileHoldsTheTranceGateLevelsOfSubAndLow)
{
    auto processor = processorOnFreshHome();
    const auto params = readJson (factoryFolder().getChildFile ("Dubstep Pulse.json"))["parameters"];
    // The levels repeat every four steps over the first half of the 32 steps: step 5 takes
    // pattern[1], which is 0.5, while steps 16 to 31 are expected at 0. They belong to the preset
    // before this one in the list and show that the installer carries values over from one preset
    // to the next.
    const float pattern[] = { 1, 0.5f, 0.8f, 0.5f };

    for (int band : { 0, 1 })
        for (int step = 0; step < 32; ++step)
        {
            const auto id = kavoline::ids::step (band, step);
            EXPECT_NEAR ((double) params[juce::Identifier (id)], step < 16 ? pattern[step % 4] : 0.0f, 1e-6) << id;
        }

    // File values are normalised, so 0 and 1 are the two ends of the parameter's range, not
    // frequencies.
    EXPECT_EQ ((double) params["freq_low"], 0.0);
    EXPECT_EQ ((double) params["freq_high"], 1.0);
}

TEST (FactoryInstallation, LaterInstancesFindTheStampAndWriteNothing)
{
    // The returned processor is dropped at once. What stays is the home folder with the installed
    // presets and their stamp, which the second instance then finds.
    processorOnFreshHome();
    factoryFolder().getChildFile ("Init.json").replaceWithText ("edited by hand");
    factoryFolder().getChildFile ("Hi-Hat Chop.json").deleteFile();
    // Taken after the edits and before the second start. The entries are paths, so this comparison
    // notices added or removed files but not changed text, which is why the content of Init.json
    // is checked separately.
    const auto before = everythingBelowHome();

    StderrCapture capture;
    KavolineAudioProcessor second;

    EXPECT_TRUE (capture.lines().isEmpty());
    EXPECT_EQ (everythingBelowHome(), before);
    EXPECT_EQ (factoryFolder().getChildFile ("Init.json").loadFileAsString(), "edited by hand");
    // The answer follows the files on disk: once its file is gone, a name from the built-in set no
    // longer counts as a factory preset.
    EXPECT_FALSE (second.presetManager.isFactoryPreset ("Hi-Hat Chop"));
}

TEST (FactoryInstallation, StampIsReadWithTrailingWhiteSpaceRemoved)
{
    struct Case { const char* stamp; bool accepted; };
    // The stamp has to be equal, not merely recent: 1.16.2 leads to a rewrite just as 1.15.0 does.
    // White space is forgiven at the end but not at the start, and an empty stamp counts as a
    // wrong one.
    const Case cases[] = {
        { "1.16.0\r\n", true }, { "1.16.0", true }, { "1.16.0   \n\n", true }, { "1.16.0\t\r\n \r\n", true },
        { "1.15.0\r\n", false }, { "1.16.2\r\n", false }, { "", false }, { " 1.16.0", false }, { "1.16.0x", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (c.stamp).toStdString());
        processorOnFreshHome();
        // The last argument, nullptr, keeps the line endings as given. By default JUCE would turn
        // a lone LF into CR LF, and the case with two bare LFs would not be tested.
        factoryFolder().getChildFile (".version").replaceWithText (c.stamp, false, false, nullptr);
        factoryFolder().getChildFile ("Init.json").replaceWithText ("edited by hand");
        factoryFolder().getChildFile ("Placed By Hand.json").replaceWithText ("{}");
        factoryFolder().getChildFile ("sub").createDirectory();

        // Starts after the set-up, so only what the next start prints is counted and not the
        // output of the installation that prepared the folder.
        StderrCapture capture;
        KavolineAudioProcessor next;

        if (c.accepted)
        {
            EXPECT_TRUE (capture.lines().isEmpty());
            EXPECT_EQ (factoryFolder().getChildFile ("Init.json").loadFileAsString(), "edited by hand");
        }
        else
        {
            // The whole folder is replaced, hand-placed files included.
            EXPECT_EQ (capture.lines(), juce::StringArray ("[Kavoline] Factory presets initialized: 12"));
            EXPECT_TRUE (readJson (factoryFolder().getChildFile ("Init.json")).isObject());
            EXPECT_FALSE (factoryFolder().getChildFile ("Placed By Hand.json").exists());
            EXPECT_FALSE (factoryFolder().getChildFile ("sub").exists());
            EXPECT_EQ (factoryFolder().getChildFile (".version").loadFileAsString(), "1.16.0\r\n");
        }
    }
}

TEST (FactoryInstallation, MissingStampRewritesAndLeavesUserPresetsAlone)
{
    processorOnFreshHome();
    writeUserFile ("Mine.json", "{\"parameters\":{}}");
    // Removing the stamp alone is enough to trigger a new installation, although the preset files
    // are all still there. The rewrite is confined to the factory folder, so the file in the User
    // folder must keep its text.
    factoryFolder().getChildFile (".version").deleteFile();

    StderrCapture capture;
    KavolineAudioProcessor next;

    EXPECT_EQ (capture.lines().size(), 1);
    EXPECT_TRUE (factoryFolder().getChildFile (".version").existsAsFile());
    EXPECT_EQ (userFolder().getChildFile ("Mine.json").loadFileAsString(), "{\"parameters\":{}}");
}

//==============================================================================
class PresetLibrary : public testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with a newly installed
    // factory folder, no user presets and the name "Default". The processor is created here and
    // held by pointer because the home has to be fresh before its constructor runs.
    void SetUp() override { processor = processorOnFreshHome(); }

    // Refers into the processor, so it must not be used before SetUp or after the processor has
    // been replaced.
    BrelamonPresetManager& library() { return processor->presetManager; }

    std::unique_ptr<KavolineAudioProcessor> processor;
};

TEST_F (PresetLibrary, PresetsFolderLiesBelowTheHomeFolder)
{
    EXPECT_EQ (library().getPresetsDirectory(), temporaryHome().getChildFile ("Library").getChildFile ("Kavoline").getChildFile ("Presets"));
}

TEST_F (PresetLibrary, SaveWritesAUserFileAndReportsIt)
{
    setPlain (*processor, "mix", 0.25f);
    StderrCapture capture;

    ASSERT_TRUE (library().savePreset ("My Groove"));

    EXPECT_EQ (capture.lines(), juce::StringArray ("[PresetManager] Preset saved: My Groove"));
    EXPECT_EQ (library().currentPresetName, "My Groove");

    const auto file = userFolder().getChildFile ("My Groove.json");
    const auto text = file.loadFileAsString();
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    const auto json = juce::JSON::parse (text);
    // A user file has the same keys in the same order as a factory file, but without "factory".
    EXPECT_EQ (propertyNames (json), juce::StringArray ("parameters", "version", "plugin"));
    EXPECT_EQ (propertyNames (json["parameters"]), parameterIds (*processor));
    EXPECT_NEAR ((double) json["parameters"]["mix"], 0.25, 1e-6);
    // Compared with the normalised value. For "mix" the plain and the normalised value are the
    // same number, so that check alone could not tell which of the two is written.
    EXPECT_NEAR ((double) json["parameters"]["crossover_1"], parameter (*processor, "crossover_1").getValue(), 1e-9);
}

TEST_F (PresetLibrary, SavingTwiceReplacesTheFile)
{
    setPlain (*processor, "mix", 0.25f);
    ASSERT_TRUE (library().savePreset ("Twice"));
    // A different name is set in between, so the check below proves that replacing an existing
    // file makes it the current preset again, just as a first save does.
    library().currentPresetName = "Other";
    setPlain (*processor, "mix", 0.75f);

    ASSERT_TRUE (library().savePreset ("Twice"));

    EXPECT_NEAR ((double) readJson (userFolder().getChildFile ("Twice.json"))["parameters"]["mix"], 0.75, 1e-6);
    EXPECT_EQ (library().currentPresetName, "Twice");
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F (PresetLibrary, SaveRefusesEmptyAndFactoryNames)
{
    StderrCapture capture;

    // An empty name is refused without a line, a factory name with one. The captured lines add up
    // over the test, so the comparison further down also shows that the empty name printed
    // nothing.
    EXPECT_FALSE (library().savePreset (""));
    EXPECT_TRUE (capture.lines().isEmpty());

    EXPECT_FALSE (library().savePreset ("Init"));
    EXPECT_EQ (capture.lines(), juce::StringArray ("[PresetManager] Cannot overwrite factory preset: Init"));
    EXPECT_FALSE (userFolder().getChildFile ("Init.json").exists());
    EXPECT_EQ (library().currentPresetName, "Default");
}

TEST_F (PresetLibrary, LoadTakesTheFactoryFileOverAUserFileOfTheSameName)
{
    // Three different values tell the outcomes apart: 0.2 would come from the user file, 0.5 would
    // mean that nothing was applied, and 1.0 is what the factory file holds.
    writeUserFile ("Init.json", "{\"parameters\":{\"mix\":0.2}}");
    setPlain (*processor, "mix", 0.5f);
    StderrCapture capture;

    EXPECT_TRUE (library().loadPreset ("Init"));

    EXPECT_EQ (plain (*processor, "mix"), 1.0f);
    EXPECT_EQ (capture.lines(), juce::StringArray ("[PresetManager] Preset loaded: Init"));
    EXPECT_EQ (library().currentPresetName, "Init");
}

TEST_F (PresetLibrary, LoadAppliesAUserPresetWithNotificationsAndNoGestures)
{
    scrambleParameters (*processor);
    ASSERT_TRUE (library().savePreset ("Round Trip"));
    const auto saved = normalisedValues (*processor);
    // A second, different scramble makes sure that loading has something to change. The recorder
    // is attached after it, so it hears only the notifications of the load.
    scrambleParameters (*processor, 5);
    NotificationRecorder recorder (*processor);

    ASSERT_TRUE (library().loadPreset ("Round Trip"));

    // Compared exactly, without a tolerance: the way through the text of the file must not alter a
    // single float.
    EXPECT_EQ (normalisedValues (*processor), saved);
    // One notification for each parameter, in parameter order. No gestures may come with them,
    // since a host takes a gesture for a user moving a control.
    EXPECT_EQ (recorder.ids, parameterIds (*processor));
    EXPECT_EQ (recorder.gestures, 0);
}

TEST_F (PresetLibrary, LoadOfFilesThatAreNotPresets)
{
    struct Case { const char* name; const char* text; bool result; const char* message; };
    // An object at the top level is what makes a file a preset: "{}" loads and changes nothing,
    // and "parameters" of the wrong type is passed over, while an array or a number at the top is
    // refused. A null message stands for a refusal that prints nothing; loading by name reports a
    // missing file but not an unreadable one.
    const Case cases[] = {
        { "Missing", nullptr, false, "[PresetManager] Preset not found: Missing" },
        { "Empty Object", "{}", true, "[PresetManager] Preset loaded: Empty Object" },
        { "Array", "[]", false, nullptr },
        { "Broken", "{\"parameters\": {\"mix\": 0.1", false, nullptr },
        { "Number", "42", false, nullptr },
        { "Parameters Not Object", "{\"parameters\": [0.1, 0.2]}", true, "[PresetManager] Preset loaded: Parameters Not Object" },
        { "Empty File", "", false, nullptr },
        // Found by fuzzing: the parser overflows on integers of more than 18 digits.
        { "Long Integer", "{\"parameters\":{\"mix\":22222222222222222222}}", false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.text != nullptr)
            writeUserFile (juce::String (c.name) + ".json", c.text);
        // Set again for each case, because a successful load changes the name and the next case
        // would otherwise start from it.
        library().currentPresetName = "Before";
        const auto before = normalisedValues (*processor);
        StderrCapture capture;

        EXPECT_EQ (library().loadPreset (c.name), c.result);

        // This holds for the successful cases too, since none of these files contains a parameter
        // value that can be applied.
        EXPECT_EQ (normalisedValues (*processor), before);
        EXPECT_EQ (capture.lines(), c.message != nullptr ? juce::StringArray (c.message) : juce::StringArray());
        EXPECT_EQ (library().currentPresetName, c.result ? juce::String (c.name) : juce::String ("Before"));
    }
}

TEST_F (PresetLibrary, AFileListingOnlyMixChangesOnlyMix)
{
    scrambleParameters (*processor);
    auto expected = normalisedValues (*processor);
    expected["mix"] = 0.3f;
    writeUserFile ("Only Mix.json", "{\"parameters\":{\"mix\":0.3,\"no_such_parameter\":1},\"version\":\"9\",\"plugin\":\"Other\"}");
    NotificationRecorder recorder (*processor);

    EXPECT_TRUE (library().loadPreset ("Only Mix"));

    // An unknown parameter is ignored without a notification, and a foreign "version" or "plugin"
    // does not stop the load. Parameters that the file does not list are not reset to their
    // defaults.
    EXPECT_EQ (recorder.ids, juce::StringArray ("mix"));
    for (const auto& [id, value] : normalisedValues (*processor))
        EXPECT_NEAR (value, expected[id], 1e-6f) << id;
}

TEST_F (PresetLibrary, ValuesAreConvertedAndLimitedToTheRange)
{
    // Numbers outside 0..1, numeric strings, booleans; and values that are not numbers at all.
    writeUserFile ("Odd Values.json", "{\"parameters\":{\"mix\":\"0.4\",\"swing\":7,\"band0_enable\":5,"
                                      "\"band1_enable\":-3,\"band0_euc_on\":true,\"step_b0_s0\":\"nan\","
                                      "\"step_b0_s1\":{},\"step_b0_s2\":1e400,\"step_b0_s3\":0.2500000000000000000000001}}");
    // Both start at 0.5 so that the two outcomes can be told apart: "nan" has to leave 0.5
    // standing, while the empty object has to bring the value down to 0.
    parameter (*processor, "step_b0_s0").setValueNotifyingHost (0.5f);
    parameter (*processor, "step_b0_s1").setValueNotifyingHost (0.5f);

    ASSERT_TRUE (library().loadPreset ("Odd Values"));

    EXPECT_NEAR (plain (*processor, "mix"), 0.4f, 1e-6f);
    // Values are limited after conversion: 7 and 5 become 1, -3 becomes 0, and 1e400, which is
    // beyond the range of a double, also ends up at 1.
    EXPECT_EQ (parameter (*processor, "swing").getValue(), 1.0f);
    EXPECT_EQ (parameter (*processor, "band0_enable").getValue(), 1.0f);
    EXPECT_EQ (parameter (*processor, "band1_enable").getValue(), 0.0f);
    EXPECT_EQ (parameter (*processor, "band0_euc_on").getValue(), 1.0f);
    EXPECT_EQ (parameter (*processor, "step_b0_s0").getValue(), 0.5f) << "not a number leaves the value alone";
    EXPECT_EQ (parameter (*processor, "step_b0_s1").getValue(), 0.0f) << "an object counts as 0";
    EXPECT_EQ (parameter (*processor, "step_b0_s2").getValue(), 1.0f);
    EXPECT_EQ (parameter (*processor, "step_b0_s3").getValue(), 0.25f) << "long fractions are fine";
}

TEST_F (PresetLibrary, DeeplyNestedFilesAreRefusedWithoutExhaustingTheStack)
{
    // Both deep texts must be turned away before a recursive parser descends into them, as 200000
    // levels could use up the stack. The second puts a valid "mix" in front of the nesting, to
    // show that nothing is applied before the whole text has been judged. The third has 1000
    // brackets inside a string, where they are plain characters and must not count as depth.
    const auto deep = juce::String::repeatedString ("[", 200000);
    const auto deepInside = "{\"parameters\":{\"mix\":0.1},\"x\":" + juce::String::repeatedString ("{\"a\":", 200000) + "}";
    const auto bracketsInStrings = "{\"parameters\":{\"mix\":0.2},\"x\":\"" + juce::String::repeatedString ("[{", 500) + "\"}";
    writeUserFile ("Deep.json", deep);
    writeUserFile ("Deep Inside.json", deepInside);
    writeUserFile ("Brackets In Strings.json", bracketsInStrings);

    EXPECT_FALSE (library().loadPreset ("Deep"));
    EXPECT_FALSE (library().loadPreset ("Deep Inside"));
    EXPECT_NE (plain (*processor, "mix"), 0.1f);
    EXPECT_TRUE (library().loadPreset ("Brackets In Strings"));
    EXPECT_NEAR (plain (*processor, "mix"), 0.2f, 1e-6f);
}

TEST_F (PresetLibrary, FilesThatAreNotUtf8AreRefused)
{
    // Found by fuzzing: bytes that are not UTF-8, e.g. a lead byte at the very end, used to be
    // read past the end of the text.
    const unsigned char bytes[] = { '{', '"', 'p', 'a', 'r', 'a', 'm', 'e', 't', 'e', 'r', 's', '"', ':', '{', '"',
                                    'm', 'i', 'x', '"', ':', '0', '.', '3', '}', ',', '"', 'x', '"', ':', '"', 0xd7 };
    userFolder().createDirectory();
    const auto file = userFolder().getChildFile ("Damaged.json");
    // Written as raw bytes, because text that goes through a juce::String would not keep the
    // broken one. The last byte, 0xd7, announces a two-byte character whose second byte never
    // comes.
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes)));
    const auto before = normalisedValues (*processor);
    StderrCapture capture;

    // Both ways of loading refuse the file, but only loadPresetFromFile reports it, hence a single
    // line for two calls.
    EXPECT_FALSE (library().loadPreset ("Damaged"));
    EXPECT_FALSE (library().loadPresetFromFile (file));

    EXPECT_EQ (normalisedValues (*processor), before);
    EXPECT_EQ (capture.lines(), juce::StringArray ("[PresetManager] Failed to parse preset file: " + file.getFullPathName()));
}

TEST_F (PresetLibrary, NumbersTheFrameworkCannotReadAreRefused)
{
    // Found by fuzzing: the framework collects an exponent in an int, and ten or more digits of
    // it overflow. A literal number refuses the whole file, like any text the parser cannot take;
    // a numeric string (its digits may hide behind escapes) is skipped like a value that is not a
    // number, and the rest of the file is applied.
    writeUserFile ("Long Exponent.json", "{\"parameters\":{\"swing\":0.5,\"mix\":1e4044444444444444}}");
    // Only once the escapes are decoded does this read 1e4044444444, with ten exponent digits. A
    // scan of the raw text sees no long run of digits, so the number has to be judged again when
    // the string is converted.
    writeUserFile ("Escaped Exponent.json", "{\"parameters\":{\"swing\":0.5,"
                                            "\"mix\":\"1e\\u0034\\u0030\\u0034\\u0034\\u0034\\u0034\\u0034\\u0034\\u0034\\u0034\"}}");
    setPlain (*processor, "mix", 0.3f);
    const auto before = normalisedValues (*processor);

    // The valid "swing" in the same file must not be applied either: a refused file changes
    // nothing at all, while the escaped variant loses only its "mix".
    EXPECT_FALSE (library().loadPreset ("Long Exponent"));
    EXPECT_EQ (normalisedValues (*processor), before);

    EXPECT_TRUE (library().loadPreset ("Escaped Exponent"));
    EXPECT_NEAR (plain (*processor, "mix"), 0.3f, 1e-6f);
    EXPECT_NEAR (plain (*processor, "swing"), 0.5f, 1e-6f);
}

TEST (PresetNumberGuard, EveryMinusOutsideStringsIsFollowedByADigit)
{
    // Found by fuzzing: the framework's JSON parser reads "-." and the digits after it as an
    // integer, and overflows on "-.4444444444444444444".
    const std::pair<const char*, bool> cases[] = {
        { "{\"mix\":-0.5}", true }, { "{\"mix\":1e-05}", true }, { "{\"name\":\"Hi-Hat\"}", true },
        { "{'name':'a-.5'}", true }, { "{\"a\":\"\\\"-\"}", true },
        { "{\"mix\":-.4444444444444444444}", false }, { "{\"mix\":- 5}", false }, { "{\"mix\":-}", false },
        { "{\"a\":\"\\\"\",\"mix\":-e1}", false },
    };

    // The check has to know where strings begin and end. A minus within single or double quotes is
    // free, and an escaped quote does not close a string: in the last case the string holds just
    // that quote, so the minus of -e1 lies outside it and fails.
    for (const auto& [text, safe] : cases)
        EXPECT_EQ (BrelamonPresetManager::hasDigitAfterEveryMinus (text), safe) << text;

    // A refused text gives a void var, the same result that JUCE's own parser gives for text it
    // cannot read, so callers need to handle only one kind of failure.
    EXPECT_TRUE (BrelamonPresetManager::parseGuardedJson ("{\"mix\":-.4444444444444444444}").isVoid());
}

TEST (PresetNumberGuard, OnlyNumbersTheFrameworkCannotReadAreRefused)
{
    const std::pair<const char*, bool> cases[] = {
        // What the framework writes, and what else a person may write.
        { "0.5", true }, { "1e-05", true }, { "2.5E+308", true }, { "1e-400", true }, { "-0", true },
        { "123456789012345678", true }, { "0.1234567890123456789012345", true },
        { "1e999999999", true }, { "1E-999999999", true }, { "1e0000000000000000000005", true },
        { "1.e123456789", true }, { "\"version\":\"1.0.0\"", true }, { "e1234567890", true },
        { "size 1234567890", true },
        // More than 18 digits of an integer, more than 9 of an exponent.
        { "1234567890123456789", false }, { "-1234567890123456789.5", false },
        { "1e4044444444444444", false }, { "1e1234567890", false }, { "1E-1234567890", false },
        { "1e+0001234567890", false }, { "0.e1234567890", false }, { ".5e1234567890", false },
        { "\"1e1234567890\"", false },
    };

    // What counts is the length of the digit runs, not the size of the number. Leading zeros of an
    // exponent are free, so 1e followed by many zeros and a 5 passes, but 1e+0001234567890 still
    // has ten digits after its zeros and fails. Fraction digits have no limit, and an "e" without
    // a number before it starts no exponent. Unlike the check for a minus, this one looks inside
    // strings too, as the last case shows, because numeric strings are converted to numbers later.
    for (const auto& [text, safe] : cases)
        EXPECT_EQ (BrelamonPresetManager::hasOnlySafeNumbers (text), safe) << text;
}

TEST_F (PresetLibrary, EveryPresetThePlugInWritesPassesTheGuardsUnchanged)
{
    // The factory files, and user presets at the ends of every range and with tiny fractions.
    juce::StringArray texts;
    for (const auto& file : factoryFolder().findChildFiles (juce::File::findFiles, false, "*.json"))
        texts.add (file.loadFileAsString());
    // Without this an empty folder would let the loop below pass with less to check.
    ASSERT_EQ (texts.size(), 12);

    // Besides both ends of the range, the tiny values matter because they are written with a
    // negative exponent, which has to get past both the minus check and the exponent check.
    for (const float value : { 0.0f, 1.0f, 1.0e-7f, 0.999999f, 1.0e-38f })
    {
        for (auto* param : processor->getParameters())
        {
            // A value the parameter can hold (a bool keeps whatever it is given).
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*param);
            ranged.setValueNotifyingHost (ranged.convertTo0to1 (ranged.convertFrom0to1 (value)));
        }
        // The same name is saved in each round, so the text has to be read back before the next
        // round replaces the file.
        ASSERT_TRUE (library().savePreset ("Edge"));
        texts.add (userFolder().getChildFile ("Edge.json").loadFileAsString());
    }

    for (const auto& text : texts)
    {
        EXPECT_TRUE (BrelamonPresetManager::hasOnlySafeNumbers (text)) << text;
        // Compared as text, because two vars that hold objects are equal only if they refer to the
        // same object. The guards may refuse a text but must not change what is parsed from it.
        EXPECT_EQ (juce::JSON::toString (BrelamonPresetManager::parseGuardedJson (text)),
                   juce::JSON::toString (juce::JSON::parse (text)));
    }
}

TEST (PresetTextGuards, Utf8CheckFindsABrokenByteAtAnyPositionAndStopsAtANul)
{
    // The check takes plain ASCII eight bytes at a time; whatever breaks a run must still show.
    for (size_t position = 0; position < 25; ++position)
    {
        SCOPED_TRACE (position);
        // 25 characters make three full groups of eight and one left over, so the broken byte
        // visits each place within a group as well as the remainder. The string is built anew each
        // time because the replacements below change its length.
        std::string text (25, 'a');

        text[position] = '\xd7';
        EXPECT_FALSE (BrelamonPresetManager::isValidUtf8 (text.data(), text.size())) << "a lead byte without its follower";
        text[position] = '\x80';
        EXPECT_FALSE (BrelamonPresetManager::isValidUtf8 (text.data(), text.size())) << "a follower without its lead";

        // One character is replaced by the two bytes of a valid one, so at positions 7, 15 and 23
        // the character straddles the border between two groups.
        text.replace (position, 1, "\xc3\xa9");
        EXPECT_TRUE (BrelamonPresetManager::isValidUtf8 (text.data(), text.size()));

        // The length is given explicitly, since the string would otherwise end at the NUL. 0xff is
        // not valid anywhere in UTF-8, so the text passes only if the check stops at the NUL
        // before it.
        text.replace (position, 2, std::string ("\0\xff", 2));
        EXPECT_TRUE (BrelamonPresetManager::isValidUtf8 (text.data(), text.size())) << "nothing after a NUL counts";
    }
}

TEST_F (PresetLibrary, LoadFromAnyFile)
{
    const auto outside = temporaryHome().getChildFile ("Downloads/Shared Groove.json");
    outside.getParentDirectory().createDirectory();
    outside.replaceWithText ("{\"parameters\":{\"mix\":0.35}}");
    const auto broken = temporaryHome().getChildFile ("Downloads/broken.json");
    broken.replaceWithText ("[]");
    const auto missing = temporaryHome().getChildFile ("Downloads/missing.json");

    StderrCapture capture;
    EXPECT_TRUE (library().loadPresetFromFile (outside));
    EXPECT_EQ (library().currentPresetName, "Shared Groove");
    EXPECT_NEAR (plain (*processor, "mix"), 0.35f, 1e-6f);
    // Loading from elsewhere applies the values and takes the name from the file, but does not
    // copy the preset into the library.
    EXPECT_FALSE (library().getPresetList().contains ("Shared Groove"));

    // A failed load leaves the name of the last successful one in place. A broken and a missing
    // file are told apart only by their lines, not by the result.
    EXPECT_FALSE (library().loadPresetFromFile (broken));
    EXPECT_FALSE (library().loadPresetFromFile (missing));
    EXPECT_EQ (library().currentPresetName, "Shared Groove");

    EXPECT_EQ (capture.lines(), juce::StringArray ("[PresetManager] Preset loaded from file: " + outside.getFullPathName(),
                                                   "[PresetManager] Failed to parse preset file: " + broken.getFullPathName(),
                                                   "[PresetManager] File not found: " + missing.getFullPathName()));
}

TEST_F (PresetLibrary, Delete)
{
    writeUserFile ("Mine.json", "{}");
    writeUserFile ("Other.json", "{}");
    writeUserFile ("Init.json", "{}");
    // A folder whose name looks like a preset file. It must be refused as if there were no such
    // preset, and not be deleted.
    userFolder().getChildFile ("Folder.json").createDirectory();
    StderrCapture capture;

    EXPECT_FALSE (library().deletePreset (""));
    EXPECT_FALSE (library().deletePreset ("Nothing Here"));
    EXPECT_FALSE (library().deletePreset ("Folder"));
    EXPECT_TRUE (capture.lines().isEmpty());

    // The name is protected even though a user file called Init.json exists; neither that file nor
    // the factory file may go.
    EXPECT_FALSE (library().deletePreset ("Init"));
    EXPECT_EQ (capture.lines(), juce::StringArray ("[PresetManager] Cannot delete factory preset: Init"));
    EXPECT_TRUE (userFolder().getChildFile ("Init.json").existsAsFile());
    EXPECT_TRUE (factoryFolder().getChildFile ("Init.json").existsAsFile());

    // Deleting some other preset leaves the current name alone; only deleting the current one sets
    // it back to "Default".
    library().currentPresetName = "Mine";
    EXPECT_TRUE (library().deletePreset ("Other"));
    EXPECT_EQ (library().currentPresetName, "Mine");
    // On a file system that ignores case, asking whether mine.json exists would find Mine.json, so
    // the exact name has to be compared as well.
    EXPECT_FALSE (library().deletePreset ("mine")) << "names are case-sensitive";
    EXPECT_TRUE (library().deletePreset ("Mine"));
    EXPECT_EQ (library().currentPresetName, "Default");
    EXPECT_FALSE (userFolder().getChildFile ("Mine.json").exists());
    EXPECT_EQ (capture.lines().size(), 1) << "success is not reported";
}

TEST_F (PresetLibrary, ListSortsIgnoringCaseAndListsAShadowedNameOnce)
{
    writeUserFile ("alpha.json", "{}");
    writeUserFile ("zebra.json", "{}");
    writeUserFile ("Init.json", "{}");
    writeUserFile (".hidden.json", "{}");
    writeUserFile ("notes.txt", "");

    juce::StringArray expected (factoryNames);
    // Three names are added for five files: Init is already in the list as a factory preset, and
    // notes.txt has the wrong extension. A leading dot does not keep a preset out of the list.
    expected.addArray ({ "alpha", "zebra", ".hidden" });
    expected.sort (true);

    const auto list = library().getPresetList();
    EXPECT_EQ (list, expected);
    // A case-sensitive sort would put all capitals first, and "alpha" would come after "Bass
    // Foundation".
    EXPECT_LT (list.indexOf ("alpha"), list.indexOf ("Bass Foundation"));
    EXPECT_EQ (list[list.size() - 1], "zebra");
}

TEST_F (PresetLibrary, NextAndPreviousWrapAroundAndStartFromTheFirstForAnUnknownName)
{
    const auto list = library().getPresetList();
    ASSERT_EQ (list.size(), 12);

    struct Case { juce::String current, next, previous; };
    // The list is treated as a ring: from index 0 the previous one is 11, and from 11 the next one
    // is 0. A name that is not in the list gives the first entry in both directions, and a name in
    // the wrong case counts as not in the list.
    const Case cases[] = {
        { "Default", list[0], list[0] },
        { list[0], list[1], list[11] },
        { list[5], list[6], list[4] },
        { list[11], list[0], list[10] },
        { list[3].toLowerCase(), list[0], list[0] },
    };

    for (const auto& c : cases)
    {
        library().currentPresetName = c.current;
        EXPECT_EQ (library().getNextPresetName(), c.next) << c.current;
        EXPECT_EQ (library().getPreviousPresetName(), c.previous) << c.current;
        // Asking for a neighbour only gives its name; it neither loads the preset nor changes the
        // current one.
        EXPECT_EQ (library().currentPresetName, c.current);
    }
}

TEST_F (PresetLibrary, NextAndPreviousOnAnEmptyLibraryGiveTheCurrentName)
{
    // With no user presets either, the list is now empty, so there is no first entry to fall back
    // on and the current name has to come back.
    factoryFolder().deleteRecursively();
    library().currentPresetName = "Lonely";
    EXPECT_EQ (library().getNextPresetName(), "Lonely");
    EXPECT_EQ (library().getPreviousPresetName(), "Lonely");
}

//==============================================================================
// Names come from the page and from dialogs; none may reach a file outside its folder.
TEST_F (PresetLibrary, NamesThatAreNotPlainFileNamesAreRefusedEverywhere)
{
    // Bait outside the User folder that an escaping name would reach.
    presetsFolder().getChildFile ("x.json").replaceWithText ("{\"parameters\":{\"mix\":0.11}}");
    // Four steps up from Library/Kavoline/Presets/User lead to the home folder, which is where
    // "../../../../victim" would arrive. In the same way "../x" would reach x.json in the Presets
    // folder, a valid preset whose "mix" would show that it had been loaded.
    temporaryHome().getChildFile ("victim.json").replaceWithText ("{}");

    juce::StringArray names {
        "../x", "a/b", "..", ".", "/abs", "../../../../victim", "./x", "x/..",
        "line\nbreak", "tab\there", "bell\x07", "del\x7f",
        juce::String ("before") + juce::String::charToString (0x1b) + "after",
    };

   #if JUCE_WINDOWS
    // Listed for Windows only, because on other systems these are ordinary file names, which
    // another test expects to be kept.
    names.addArray ({ "C:\\x", "a\\b", "C:x", "..\\..\\victim", "CON", "nul", "Com1.txt", "Nul.v2" });
   #endif

    for (const auto& name : names)
    {
        SCOPED_TRACE (juce::JSON::toString (name).toStdString());
        // Snapshots are taken for each name, so a change on disk or in the parameters is blamed on
        // the name that caused it.
        const auto before = everythingBelowHome();
        const auto values = normalisedValues (*processor);
        StderrCapture capture;

        EXPECT_FALSE (library().savePreset (name));
        EXPECT_FALSE (library().loadPreset (name));
        EXPECT_FALSE (library().deletePreset (name));
        EXPECT_FALSE (library().isFactoryPreset (name));

        EXPECT_EQ (everythingBelowHome(), before);
        EXPECT_EQ (normalisedValues (*processor), values);
        EXPECT_EQ (library().currentPresetName, "Default");

        const auto lines = capture.lines();
        // The size is asserted before the lines are looked at: four calls, three lines in all, so
        // a refusal is neither passed over in silence nor reported twice.
        ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("|");
        for (const auto& line : lines)
            EXPECT_TRUE (line.startsWith ("[PresetManager] ")) << line;
    }

    EXPECT_TRUE (temporaryHome().getChildFile ("victim.json").existsAsFile());
}

TEST (PresetNameRules, EachSystemRefusesOnlyWhatIsUnsafeThere)
{
    using Rules = BrelamonPresetManager::NameRules;
    // Builds the name from a character code. Written as an escape in a literal, a code would
    // swallow any hex digits that follow it, such as the "b" after a line feed.
    const auto ctrl = [] (const char* before, juce::juce_wchar c, const char* after)
    {
        return juce::String (before) + juce::String::charToString (c) + after;
    };

    // The rules are passed in, not taken from the system the tests run on, so both columns are
    // checked everywhere. On Windows a device name is reserved in any case and with any extension,
    // as in "Nul.v2" or "aux .json", but only as the whole stem: "COM10", "nul_" and "xCON" are
    // free. "." and ".." are refused on both systems, while "..." is a plain name.
    struct Case { juce::String name; bool safeOnPosix, safeOnWindows; };
    const Case cases[] = {
        { "Intro: A", true, false },      { "C:x", true, false },          { "a\\b", true, false },
        { "..\\..\\x", true, false },     { "Con", true, false },          { "nul", true, false },
        { "Nul.v2", true, false },        { "com1.txt", true, false },     { "LPT9", true, false },
        { "aux .json", true, false },     { "CONOUT$", true, false },
        { juce::CharPointer_UTF8 ("COM\xc2\xb9"), true, false },
        { "Console", true, true },        { "COM10", true, true },         { "nul_", true, true },
        { "xCON", true, true },           { "...", true, true },           { ".hidden", true, true },
        { "~", true, true },              { " padded ", true, true },      { juce::CharPointer_UTF8 ("Caf\xc3\xa9"), true, true },
        { "", false, false },             { ".", false, false },           { "..", false, false },
        { "a/b", false, false },          { "/", false, false },           { "../x", false, false },
        { ctrl ("a", '\n', "b"), false, false }, { ctrl ("", 0x1f, ""), false, false },
        { ctrl ("del", 0x7f, ""), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (c.name).toStdString());
        EXPECT_EQ (BrelamonPresetManager::isSafePresetName (c.name, Rules::posix), c.safeOnPosix);
        EXPECT_EQ (BrelamonPresetManager::isSafePresetName (c.name, Rules::windows), c.safeOnWindows);
    }
}

TEST_F (PresetLibrary, ANulEndsTheNameBeforeItReachesTheLibrary)
{
    // A juce::String cannot carry a NUL: text from the page or a dialog is cut at it, so what
    // arrives is the part before it, which is then judged like any other name.
    const std::string withNul ("../escape\0/tail", 15);
    // The 15 bytes are nine of "../escape", the NUL and five of "/tail". The std::string carries
    // them all, the juce::String ends at the NUL.
    const juce::String name (withNul);
    EXPECT_EQ (name, "../escape");

    const auto before = everythingBelowHome();
    // What is left still contains a slash, so it is refused like any other path and leaves nothing
    // on disk.
    EXPECT_FALSE (library().savePreset (name));
    EXPECT_EQ (everythingBelowHome(), before);

    // An escaped NUL in JSON cuts the text in the same way, so the slashes behind it never become
    // part of the name.
    const auto fromJson = juce::JSON::parse ("\"ok\\u0000/../../x\"").toString();
    EXPECT_FALSE (fromJson.containsChar ('/'));
}

TEST_F (PresetLibrary, NamesAreKeptExactlyAsGiven)
{
    juce::StringArray names { " padded ", "dots...", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x9c\x93")),
                              "semi;colon", "a.b.c", "...", "-dash", "#1 (copy)", "~", "~root", "~/x" };

   #if ! JUCE_WINDOWS
    // Plain file names here, though not on Windows.
    names.addArray ({ "Intro: A", "C:x", "a\\b", "..\\..\\victim", "Con", "nul", "Nul.v2", "COM1.txt", "aux " });
   #endif

    // Made before the first snapshot, so that a save adds nothing below the home folder but its
    // own file.
    userFolder().createDirectory();

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        // Of these names only "~/x" has a slash, and it has to be refused. "~" and "~root" have to
        // be kept, although juce::File takes a path with a leading tilde as absolute on systems
        // other than Windows, so a name must not be handed to it as if it were a relative path.
        if (name.containsChar ('/'))
        {
            EXPECT_FALSE (library().savePreset (name));
            continue;
        }

        auto expected = everythingBelowHome();
        // The full path is spelled out here instead of being asked from the library, so a name
        // that was trimmed, altered or resolved to another folder makes the comparison fail.
        expected.add ("Library/Kavoline/Presets/User/" + name + ".json");
        expected.sort (false);

        ASSERT_TRUE (library().savePreset (name));
        EXPECT_EQ (everythingBelowHome(), expected) << "the file lands in the User folder under exactly its name";
        EXPECT_TRUE (library().getPresetList().contains (name));
        // Reset so that the name checked after loading must come from the load and not from the
        // save before it.
        library().currentPresetName = "Default";
        EXPECT_TRUE (library().loadPreset (name));
        EXPECT_EQ (library().currentPresetName, name);
        // Deleting by the same name completes the round and empties the folder for the next name;
        // the check after the loop confirms that nothing was left behind.
        EXPECT_TRUE (library().deletePreset (name));
    }

    EXPECT_TRUE (userFolder().findChildFiles (juce::File::findFiles, false).isEmpty());
}
