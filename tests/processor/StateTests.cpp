// The state blob the host keeps with its project: its bytes, round trips, and blobs that are
// damaged, foreign or incomplete.
#include "PresetTestSupport.h"

#include <cstring>

#include <atomic>
#include <thread>

using namespace kavoline::test;

namespace
{
    juce::MemoryBlock stateOf (KavolineAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void restore (KavolineAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** A blob as the framework writes it, around any XML text. */
    juce::MemoryBlock blobOf (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> xmlOf (KavolineAudioProcessor& p)
    {
        const auto block = stateOf (p);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    /** Everything a restore may change: parameters, preset name, tooltip switch, program number. */
    struct Snapshot
    {
        explicit Snapshot (KavolineAudioProcessor& p)
            : values (normalisedValues (p)), presetName (p.presetManager.currentPresetName),
              tooltips (p.tooltipsEnabled), program (p.getCurrentProgram()), blob (stateOf (p)) {}

        bool operator== (const Snapshot& o) const
        {
            return values == o.values && presetName == o.presetName && tooltips == o.tooltips
                && program == o.program && blob == o.blob;
        }

        std::map<juce::String, float> values;
        juce::String presetName;
        bool tooltips;
        int program;
        juce::MemoryBlock blob;
    };

    juce::MemoryBlock bytes (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;
        for (auto v : values)
            block.append (&v, 1);
        return block;
    }
}

class PluginState : public testing::Test
{
protected:
    KavolineAudioProcessor processor;
};

TEST_F (PluginState, BlobIsTheFrameworksBinaryXml)
{
    const auto block = stateOf (processor);
    const auto* data = static_cast<const unsigned char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) data, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (data + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (data[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) data + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    EXPECT_EQ (xml->getStringAttribute ("currentPreset"), "Default");
    EXPECT_EQ (xml->getStringAttribute ("tooltipsEnabled"), "0");
    EXPECT_EQ (xml->getNumChildElements(), 175);
    for (const auto& id : parameterIds (processor))
        EXPECT_NE (xml->getChildByAttribute ("id", id), nullptr) << id;
    EXPECT_EQ (xml->getChildByAttribute ("id", "attack")->getDoubleAttribute ("value"), 5.0);
    EXPECT_EQ (xml->getChildByName ("CustomState"), nullptr);
}

TEST_F (PluginState, RoundTripIntoAFreshInstance)
{
    scrambleParameters (processor, 3);
    processor.presetManager.currentPresetName = "Late Night <Mix> & \"more\"";
    processor.tooltipsEnabled = true;
    processor.setCurrentProgram (4);

    KavolineAudioProcessor fresh;
    restore (fresh, stateOf (processor));

    EXPECT_EQ (normalisedValues (fresh), normalisedValues (processor));
    EXPECT_EQ (fresh.presetManager.currentPresetName, processor.presetManager.currentPresetName);
    EXPECT_TRUE (fresh.tooltipsEnabled);
    EXPECT_EQ (fresh.getCurrentProgram(), 0) << "the program number is not part of the state";
    EXPECT_EQ (stateOf (fresh), stateOf (processor));
}

TEST_F (PluginState, RootTagIsComparedIgnoringCase)
{
    auto xml = xmlOf (processor);
    xml->setTagName ("parameters");
    xml->getChildByAttribute ("id", "mix")->setAttribute ("value", 0.25);
    xml->setAttribute ("currentPreset", "Lower");

    restore (processor, blobOf (*xml));

    EXPECT_NEAR (plain (processor, "mix"), 0.25f, 1e-6f);
    EXPECT_EQ (processor.presetManager.currentPresetName, "Lower");
}

TEST_F (PluginState, AForeignRootIsIgnoredEntirely)
{
    auto xml = xmlOf (processor);
    xml->setTagName ("SomethingElse");
    xml->setAttribute ("tooltipsEnabled", "1");
    xml->setAttribute ("currentPreset", "Foreign");
    xml->getChildByAttribute ("id", "mix")->setAttribute ("value", 0.25);
    const Snapshot before (processor);

    restore (processor, blobOf (*xml));

    EXPECT_TRUE (Snapshot (processor) == before);
}

TEST_F (PluginState, AMissingParamTakesItsDefaultAndAMissingPresetNameGivesDefault)
{
    setPlain (processor, "mix", 0.3f);
    setPlain (processor, "attack", 42.0f);
    auto xml = xmlOf (processor);
    xml->removeChildElement (xml->getChildByAttribute ("id", "mix"), true);
    xml->removeAttribute ("currentPreset");
    setPlain (processor, "mix", 0.6f);
    processor.presetManager.currentPresetName = "Something";

    restore (processor, blobOf (*xml));

    EXPECT_EQ (plain (processor, "mix"), 1.0f);
    EXPECT_NEAR (plain (processor, "attack"), 42.0f, 1e-3f);
    EXPECT_EQ (processor.presetManager.currentPresetName, "Default");
}

TEST_F (PluginState, TooltipSwitchReadings)
{
    struct Case { const char* value; bool from; bool expected; };
    const Case cases[] = {
        { "1", false, true }, { "yes", false, true }, { "Yes", false, true }, { "true", false, true },
        { "T", false, true }, { "  y", false, true }, { "17", false, true },
        { "0", true, false }, { "false", true, false }, { "", true, false }, { "no", true, false },
        { "on", true, false }, { " ", true, false },
        { nullptr, true, true }, { nullptr, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value != nullptr ? juce::JSON::toString (c.value).toStdString() : "missing");
        auto xml = xmlOf (processor);
        if (c.value != nullptr)
            xml->setAttribute ("tooltipsEnabled", c.value);
        else
            xml->removeAttribute ("tooltipsEnabled");
        processor.tooltipsEnabled = c.from;

        restore (processor, blobOf (*xml));

        EXPECT_EQ (processor.tooltipsEnabled, c.expected);
    }
}

TEST_F (PluginState, RestoreNeverLoadsAPresetFileNorChangesTheProgram)
{
    scrambleParameters (processor, 7);
    processor.presetManager.currentPresetName = "Classic Sidechain";
    const auto blob = stateOf (processor);
    const auto saved = normalisedValues (processor);

    KavolineAudioProcessor other;
    other.setCurrentProgram (9);
    NotificationRecorder recorder (other);
    StderrCapture capture;

    restore (other, blob);

    EXPECT_EQ (normalisedValues (other), saved);
    EXPECT_EQ (other.presetManager.currentPresetName, "Classic Sidechain");
    EXPECT_EQ (other.getCurrentProgram(), 9);
    EXPECT_TRUE (capture.lines().isEmpty());
    EXPECT_EQ (recorder.gestures, 0);
}

TEST_F (PluginState, RootAttributesAndCustomStateSurviveARoundTripWithoutDuplicates)
{
    auto xml = xmlOf (processor);
    xml->setAttribute ("hostNote", "kept");
    xml->setAttribute ("currentPreset", "From Blob");
    xml->createNewChildElement ("CustomState")->setAttribute ("data", "{\n  \"a\": 1\n}");
    restore (processor, blobOf (*xml));
    processor.presetManager.currentPresetName = "Live";
    processor.tooltipsEnabled = true;

    const auto saved = xmlOf (processor);

    EXPECT_EQ (saved->getStringAttribute ("hostNote"), "kept");
    EXPECT_EQ (saved->getStringAttribute ("currentPreset"), "Live");
    EXPECT_EQ (saved->getStringAttribute ("tooltipsEnabled"), "1");
    EXPECT_EQ (saved->getNumAttributes(), 3);
    ASSERT_NE (saved->getChildByName ("CustomState"), nullptr);
    EXPECT_EQ (saved->getChildByName ("CustomState")->getStringAttribute ("data"), "{\n  \"a\": 1\n}");
}

TEST_F (PluginState, CustomStateHooksAreHonouredWhenInstalled)
{
    juce::var received;
    processor.presetManager.getCustomState = [] { return juce::var (juce::Array<juce::var> { 1, "two" }); };
    processor.presetManager.setCustomState = [&received] (const juce::var& v) { received = v; };

    const auto saved = xmlOf (processor);
    ASSERT_NE (saved->getChildByName ("CustomState"), nullptr);
    EXPECT_EQ (saved->getChildByName ("CustomState")->getStringAttribute ("data"),
               juce::JSON::toString (juce::Array<juce::var> { 1, "two" }, false));

    restore (processor, blobOf (*saved));
    ASSERT_TRUE (received.isArray());
    ASSERT_EQ (received.size(), 2);
    EXPECT_EQ (received[0], juce::var (1));
    EXPECT_EQ (received[1], juce::var ("two"));
}

TEST_F (PluginState, DamagedBlobsChangeNothing)
{
    scrambleParameters (processor, 11);
    processor.presetManager.currentPresetName = "Keep Me";
    processor.tooltipsEnabled = true;
    const auto good = stateOf (processor);

    auto truncated = good;
    truncated.setSize (good.getSize() / 2);
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    const auto withLength = [&good] (juce::uint32 length)
    {
        auto block = good;
        block.copyFrom (&length, 4, 4);
        return block;
    };
    const auto zeroLength = withLength (0);
    const auto negativeLength = withLength (0x80000000u);

    juce::MemoryBlock notXml;
    notXml.append ("VC2!", 4);
    const juce::uint32 length = 10;
    notXml.append (&length, 4);
    notXml.append ("not xml<<<\0", 11);

    juce::MemoryBlock deep;
    const auto deepText = "<?xml version=\"1.0\"?><Parameters>" + juce::String::repeatedString ("<a>", 200000);
    deep.append ("VC2!", 4);
    const auto deepLength = (juce::uint32) deepText.getNumBytesAsUTF8();
    deep.append (&deepLength, 4);
    deep.append (deepText.toRawUTF8(), deepLength + 1);

    auto notUtf8 = good;
    static_cast<unsigned char*> (notUtf8.getData())[notUtf8.getSize() - 2] = 0xd7;
    // Found by fuzzing: pairs of lead bytes pass the framework's own check, then its parser
    // reads past the end of the text.
    auto leadBytePairs = good;
    for (size_t i = 20; i < 40; ++i)
        static_cast<unsigned char*> (leadBytePairs.getData())[i] = 0xd5;

    // The good blob with pieces of its text replaced.
    const auto edited = [&good] (std::initializer_list<std::pair<juce::String, juce::String>> edits)
    {
        auto text = juce::String::createStringFromData (static_cast<const char*> (good.getData()) + 8, (int) good.getSize() - 9);
        for (const auto& [from, to] : edits)
        {
            EXPECT_TRUE (text.contains (from)) << from;
            text = text.replaceFirstOccurrenceOf (from, to);
        }
        juce::MemoryBlock block ("VC2!", 4);
        const auto textLength = (juce::uint32) text.getNumBytesAsUTF8();
        block.append (&textLength, 4);
        block.append (text.toRawUTF8(), textLength + 1);
        return block;
    };

    // Found by fuzzing: an element that names an attribute twice is not well-formed; the
    // framework's parser keeps both, its writer one, so the state did not save as restored.
    const auto repeatedAttribute = edited ({ { "<PARAM id=\"mix\"", "<PARAM id=\"mix\" id=\"swing\"" } });
    // Found by fuzzing: an instruction followed by text inside an element made the parser loop
    // for ever. Found while fixing it: a document type whose entity names itself overflowed its
    // stack, and so did nesting behind a stray quote, which the nesting check took for the
    // start of an attribute value.
    const auto instructionBeforeText = edited ({ { "<PARAM id=\"mix\"", "<?x?>text<PARAM id=\"mix\"" } });
    const auto recursiveEntity = edited ({ { "?>", "?><!DOCTYPE p [<!ENTITY a \"x&a;\">]>" }, { "currentPreset=", "a=\"&a;\" currentPreset=" } });
    const auto nestingBehindAQuote = edited ({ { "<PARAM id=\"mix\"", "<a b=x\"" + juce::String::repeatedString ("<a>", 100000) + "<PARAM id=\"mix\"" } });

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} }, { "eight bytes", bytes ({ 'V', 'C', '2', '!', 1, 0, 0, 0 }) },
        { "truncated", truncated }, { "wrong magic", wrongMagic }, { "zero length", zeroLength },
        { "negative length", negativeLength }, { "not xml", notXml }, { "deeply nested", deep }, { "not utf-8", notUtf8 }, { "lead byte pairs", leadBytePairs },
        { "repeated attribute", repeatedAttribute }, { "instruction before text", instructionBeforeText },
        { "recursive entity", recursiveEntity }, { "nesting behind a quote", nestingBehindAQuote },
    };

    // The blobs hold other values than the instance, so one that is wrongly taken shows.
    scrambleParameters (processor, 12);
    processor.presetManager.currentPresetName = "Live";
    processor.tooltipsEnabled = false;

    for (const auto& [name, blob] : cases)
    {
        SCOPED_TRACE (name);
        const Snapshot before (processor);
        restore (processor, blob);
        EXPECT_TRUE (Snapshot (processor) == before);
    }

    const Snapshot before (processor);
    processor.setStateInformation (nullptr, 100);
    EXPECT_TRUE (Snapshot (processor) == before);
}

TEST_F (PluginState, ValuesThatAreNotNumbersGiveTheDefaultAndOutOfRangeValuesAreLimited)
{
    setPlain (processor, "mix", 0.4f);
    setPlain (processor, "attack", 42.0f);
    setPlain (processor, "steps", 8.0f);
    auto xml = xmlOf (processor);
    xml->getChildByAttribute ("id", "mix")->setAttribute ("value", "nan");
    xml->getChildByAttribute ("id", "attack")->setAttribute ("value", "-nan");
    xml->getChildByAttribute ("id", "steps")->setAttribute ("value", 1000);
    xml->getChildByAttribute ("id", "swing")->setAttribute ("value", "inf");

    restore (processor, blobOf (*xml));

    EXPECT_EQ (plain (processor, "mix"), 1.0f);
    EXPECT_EQ (plain (processor, "attack"), 5.0f);
    EXPECT_EQ (plain (processor, "steps"), 32.0f);
    EXPECT_EQ (plain (processor, "swing"), 1.0f);
    for (auto* param : processor.getParameters())
        EXPECT_TRUE (param->getValue() >= 0.0f && param->getValue() <= 1.0f);
}

TEST (StateTextGuard, OnlyThePlainFormIsTakenForTheParser)
{
    // The parser reads these exactly as written; anything else it may read otherwise than a check
    // would (found by fuzzing: "<?>" does not end itself, so the parser's document began inside
    // the one the check had seen).
    const std::pair<const char*, bool> cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <a b=\"1\"/>", true },
        { "<a>\n  <b c='&amp;&lt;&#38;&#x26;'/>\n</a>", true }, { "<a b=\"1\"></a>trailing", true },
        { "<?><a/>", false }, { "<a><?x?>t</a>", false }, { "<!DOCTYPE a><a/>", false },
        { "<a b=x\"/>", false }, { "<a b=\"&x;\"/>", false }, { "<a b=\"&#1234567890;\"/>", false },
        { "<a>text</a>", false }, { "<a><!-- c --></a>", false }, { "<a><![CDATA[x]]></a>", false },
        { "<a>", false }, { "<a b=\"1/>", false },
    };

    for (const auto& [text, plain] : cases)
        EXPECT_EQ (BrelamonPresetManager::isPlainXml (text, std::strlen (text), 64), plain) << text;
}

TEST_F (PluginState, ValuesTheFrameworkCannotReadGiveTheDefault)
{
    // Found by fuzzing the preset text, and read the same way from a state: ten or more exponent
    // digits overflow the framework's number reader. Such a value counts as missing; the rest of
    // the state is restored. Entities are decoded before the check.
    setPlain (processor, "mix", 0.4f);
    setPlain (processor, "attack", 42.0f);
    setPlain (processor, "swing", 0.3f);
    auto xml = xmlOf (processor);
    xml->getChildByAttribute ("id", "mix")->setAttribute ("value", "1e4044444444444444");
    xml->getChildByAttribute ("id", "swing")->setAttribute ("value", "1e-1234567890");
    setPlain (processor, "attack", 7.0f);
    auto text = xml->toString (juce::XmlElement::TextFormat().singleLine());
    text = text.replace ("id=\"attack\" value=\"42.0\"", "id=\"attack\" value=\"4&#50;.0\"");
    text = text.replace ("id=\"release\" value=\"5.0\"", "id=\"release\" value=\"5e&#49;234567890\"");
    ASSERT_TRUE (text.contains ("4&#50;.0") && text.contains ("5e&#49;234567890")) << text;
    setPlain (processor, "release", 9.0f);

    restore (processor, blobOf (*juce::parseXML (text)));

    EXPECT_EQ (plain (processor, "mix"), 1.0f);
    EXPECT_EQ (plain (processor, "swing"), 0.0f);
    EXPECT_EQ (plain (processor, "release"), 5.0f);
    EXPECT_NEAR (plain (processor, "attack"), 42.0f, 1e-3f) << "a readable value behind an entity is restored";
}

TEST_F (PluginState, EveryStateThePlugInWritesRestoresExactly)
{
    // Values at the ends of every range and tiny fractions keep their exact reading.
    for (const float value : { 0.0f, 1.0f, 1.0e-7f, 0.999999f, 1.0e-38f })
    {
        SCOPED_TRACE (value);
        for (auto* param : processor.getParameters())
        {
            // A value the parameter can hold (a bool keeps whatever it is given).
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*param);
            ranged.setValueNotifyingHost (ranged.convertTo0to1 (ranged.convertFrom0to1 (value)));
        }

        KavolineAudioProcessor fresh;
        restore (fresh, stateOf (processor));

        EXPECT_EQ (normalisedValues (fresh), normalisedValues (processor));
        EXPECT_EQ (stateOf (fresh), stateOf (processor));
    }
}

TEST_F (PluginState, SavingAndRestoringWhileTheAudioThreadRuns)
{
    // Meant for the thread-sanitizer build as well: the audio thread only reads atomics.
    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            buffer.setSample (0, 0, 0.5f);
            processor.processBlock (buffer, midi);
        }
    });

    KavolineAudioProcessor source;
    for (int i = 0; i < 50; ++i)
    {
        scrambleParameters (source, i);
        restore (processor, stateOf (source));
        (void) stateOf (processor);
    }

    stop = true;
    audio.join();
    EXPECT_EQ (normalisedValues (processor), normalisedValues (source));
}

//==============================================================================
// The editor's scale: kept beside the tooltip switch, written only when it is not 100 %.

TEST_F (PluginState, AtOneHundredPercentTheBlobHasNoScaleAndIsTheBlobOfOld)
{
    // The blob as it was written before the editor could be scaled: the tree, the preset name,
    // the tooltip switch.
    const auto blobOfOld = [] (KavolineAudioProcessor& p)
    {
        auto xml = p.presetManager.createStateXml();
        xml->setAttribute ("tooltipsEnabled", p.tooltipsEnabled ? "1" : "0");
        return blobOf (*xml);
    };

    EXPECT_EQ (stateOf (processor), blobOfOld (processor));

    // Back at 100 % after a scaled state was restored: the restored scale is not written back,
    // the blob is that of an instance that was never scaled.
    processor.editorScale = 1.5;
    KavolineAudioProcessor scaled;
    restore (scaled, stateOf (processor));
    scaled.editorScale = 1.0;
    processor.editorScale = 1.0;
    EXPECT_FALSE (xmlOf (scaled)->hasAttribute ("editorScale"));
    EXPECT_EQ (stateOf (scaled), stateOf (processor));
}

TEST_F (PluginState, EditorScaleRoundTripsAndAStateWithoutItOpensAtOneHundredPercent)
{
    processor.editorScale = 1.5;
    const auto xml = xmlOf (processor);
    EXPECT_EQ (xml->getStringAttribute ("editorScale"), "1.5");
    EXPECT_EQ (xml->getAttributeName (xml->getNumAttributes() - 1), "editorScale") << "after the tooltip switch";

    KavolineAudioProcessor fresh;
    restore (fresh, stateOf (processor));
    EXPECT_DOUBLE_EQ (fresh.editorScale.load(), 1.5);
    EXPECT_EQ (stateOf (fresh), stateOf (processor));

    // A state saved at 100 % (or by a version without scaling) has no scale: 100 %.
    KavolineAudioProcessor atDefault;
    restore (fresh, stateOf (atDefault));
    EXPECT_DOUBLE_EQ (fresh.editorScale.load(), 1.0);
}

TEST_F (PluginState, EditorScaleReadings)
{
    struct Case { const char* text; double expected; };
    const Case cases[] = {
        { "2", 2.0 }, { "1.176", 1.176 }, { " 1.25 ", 1.25 }, { "3", 2.0 }, { "0.5", 1.0 }, { "0", 1.0 },
        { "-1.5", 1.0 }, { "abc", 1.0 }, { "", 1.0 }, { "1e300", 1.0 }, { "nan", 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto xml = xmlOf (processor);
        xml->setAttribute ("editorScale", c.text);
        processor.editorScale = 1.7;
        restore (processor, blobOf (*xml));
        EXPECT_DOUBLE_EQ (processor.editorScale.load(), c.expected);
    }
}

//==============================================================================
// The level display's switch: beside the tooltip switch, written only when off.

TEST_F (PluginState, WaveformSwitchIsWrittenOnlyWhenOffAndRoundTrips)
{
    EXPECT_TRUE (processor.waveformsShown.load()) << "on by default";
    EXPECT_FALSE (xmlOf (processor)->hasAttribute ("waveformsShown"));

    processor.waveformsShown = false;
    EXPECT_EQ (xmlOf (processor)->getStringAttribute ("waveformsShown"), "0");

    KavolineAudioProcessor fresh;
    restore (fresh, stateOf (processor));
    EXPECT_FALSE (fresh.waveformsShown.load());
    EXPECT_EQ (stateOf (fresh), stateOf (processor));

    // Switched on again after an "off" state was restored: the restored attribute is not written
    // back, the blob is that of an instance that was never switched.
    fresh.waveformsShown = true;
    KavolineAudioProcessor untouched;
    EXPECT_EQ (stateOf (fresh), stateOf (untouched));

    // A state without the switch (the default, or from before it existed) turns it on.
    restore (processor, stateOf (untouched));
    EXPECT_TRUE (processor.waveformsShown.load());
}

TEST_F (PluginState, WaveformSwitchReadings)
{
    struct Case { const char* text; bool expected; };
    const Case cases[] = { { "0", false }, { "1", true }, { "true", true }, { "false", false }, { " yes", true }, { "", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto xml = xmlOf (processor);
        xml->setAttribute ("waveformsShown", c.text);
        processor.waveformsShown = ! c.expected;
        restore (processor, blobOf (*xml));
        EXPECT_EQ (processor.waveformsShown.load(), c.expected);
    }
}
