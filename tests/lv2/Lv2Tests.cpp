// The built LV2 bundle as hosts see it: in our own host (JUCE's LV2 hosting) beside the VST3 of
// the same build, and in Debian's lilv tools, LV2 hosting that we did not write. (Audio through
// Debian's jalv: lv2/jalv-mix-zero.sh.)
#include "processor/Lv2Transport.h"
#include "TestPlayHead.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
    const juce::String lv2Uri = "urn:brelamon:kavoline";

    struct Run
    {
        int exitCode = -1;
        juce::String output;
    };

    Run run (const juce::StringArray& command, int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
    {
        juce::ChildProcess process;
        if (! process.start (command, streams))
            return { -1, "cannot start " + command.joinIntoString (" ") };

        Run result;
        result.output = process.readAllProcessOutput();
        if (! process.waitForProcessToFinish (120000))
        {
            process.kill();
            result.output << "\n(timed out)";
            return result;
        }
        result.exitCode = (int) process.getExitCode();
        return result;
    }

    juce::String host() { return juce::SystemStats::getEnvironmentVariable ("KAVOLINE_HOST", {}); }
    juce::String vst3() { return juce::SystemStats::getEnvironmentVariable ("KAVOLINE_VST3", {}); }
    juce::String lv2() { return KAVOLINE_LV2; }

    juce::var describe (const juce::String& plugin)
    {
        const auto r = run ({ host(), "describe", plugin }, juce::ChildProcess::wantStdOut);
        return juce::JSON::parse (r.output.fromFirstOccurrenceOf ("{", true, false));
    }

    juce::File scratch (const juce::String& name)
    {
        auto folder = kavoline::test::temporaryHome().getChildFile ("lv2-tests");
        folder.createDirectory();
        return folder.getChildFile (name);
    }

    /** A script of these tests that drives a host we did not write. */
    juce::File hostScript (const char* name)
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("KAVOLINE_SOURCE_DIR", {})).getChildFile ("tests/lv2").getChildFile (name);
    }

    /** Puts a processor in a state unlike a fresh one's: a factory preset, a crossover off its grid. */
    void moveAwayFromDefaults (KavolineAudioProcessor& processor)
    {
        processor.loadPreset (9);
        processor.apvts.getParameter ("crossover_2")->setValueNotifyingHost (0.4321f);
    }

    /** A few seconds of a chord with noise, so that every band carries something to gate. */
    juce::File writeInput()
    {
        const auto file = scratch ("input.wav");
        constexpr double rate = 48000.0;
        juce::AudioBuffer<float> audio (2, (int) rate * 3);
        juce::Random random (5);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto t = i / rate;
            auto x = 0.0;
            for (const auto hz : { 55.0, 220.0, 880.0, 3520.0, 9000.0 })
                x += 0.12 * std::sin (juce::MathConstants<double>::twoPi * hz * t);
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, (float) (x + 0.05 * (random.nextFloat() * 2.0f - 1.0f)));
        }

        file.deleteFile();
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        // JUCE's reader must not be handed a null stream (a render that failed wrote no file).
        auto stream = file.createInputStream();
        if (stream == nullptr)
            return {};

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    /** The first sample where two renders differ, or -1 when they are identical. */
    int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return 0;

        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                if (! juce::exactlyEqual (a.getSample (ch, i), b.getSample (ch, i)))
                    return i;
        return -1;
    }

    juce::String idOf (juce::AudioProcessorParameter& p)
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID&> (p).getParameterID();
    }

    double rms (const juce::AudioBuffer<float>& audio) { return audio.getRMSLevel (0, 0, audio.getNumSamples()); }

    /** A text the host shows for a value: compared as a number when it is one ("5.0" and "5"). */
    bool sameShownValue (const juce::String& a, const juce::String& b)
    {
        const auto numeric = [] (const juce::String& s)
        { return s.isNotEmpty() && s.trim().containsOnly ("-0123456789.") && s.containsAnyOf ("0123456789"); };

        if (numeric (a) && numeric (b))
            return std::abs (a.getDoubleValue() - b.getDoubleValue()) <= 1.0e-4 * juce::jmax (1.0, std::abs (a.getDoubleValue()));
        return a == b;
    }
}

TEST (Lv2InOurHost, SameIdentityParametersAndProgramsAsTheVst3)
{
    // By its bundle, then installed the way tools/build.sh installs it and found by its URI. (The
    // copy goes afterwards: an LV2 host loads each URI once, from the first bundle it finds.)
    const auto installed = kavoline::test::temporaryHome().getChildFile (".lv2/Kavoline.lv2");
    struct Uninstall { juce::File folder; ~Uninstall() { folder.deleteRecursively(); } } uninstall { installed };

    const auto fromVst3 = describe (vst3());
    ASSERT_TRUE (fromVst3.isObject()) << "no description of the VST3";
    KavolineAudioProcessor reference;
    const auto& ours = reference.getParameters();

    for (const auto& plugin : { lv2(), lv2Uri })
    {
        SCOPED_TRACE (plugin);
        if (plugin == lv2Uri)
        {
            ASSERT_TRUE (juce::File (lv2()).copyDirectoryTo (installed));
        }

        const auto d = describe (plugin);
        ASSERT_TRUE (d.isObject()) << "kavoline-host describe gave no JSON for " << plugin;

        const auto* types = d["types"].getArray();
        ASSERT_NE (types, nullptr);
        ASSERT_EQ (types->size(), 1);
        const auto& type = types->getReference (0);
        EXPECT_EQ (type["format"].toString(), "LV2");
        EXPECT_EQ (type["name"].toString(), "Kavoline");
        EXPECT_EQ (type["manufacturer"].toString(), "Brelamon Audio");
        EXPECT_FALSE ((bool) type["isInstrument"]);

        for (const auto* key : { "name", "acceptsMidi", "producesMidi", "inputChannels", "outputChannels", "latency", "hasEditor" })
            EXPECT_EQ (d[key].toString(), fromVst3[key].toString()) << key;

        // The plug-in's 175 parameters with the VST3's names, ranges and defaults as the host shows
        // them. An LV2 host names each by its property URI and lists them in an order of its own
        // (JUCE's: by URI), with the bypass it makes of the plug-in's "enabled" port.
        std::map<juce::String, juce::var> byId;
        juce::StringArray others;
        for (const auto& p : *d["parameters"].getArray())
        {
            const auto id = p["id"].toString();
            if (id.contains (lv2Uri + ":"))
                byId[id.fromLastOccurrenceOf (lv2Uri + ":", false, false)] = p;
            else
                others.add (p["name"].toString());
        }
        EXPECT_EQ (byId.size(), (size_t) ours.size());
        EXPECT_EQ (others, juce::StringArray ("Bypass"));

        const auto* hostedVst3 = fromVst3["parameters"].getArray();
        ASSERT_NE (hostedVst3, nullptr);
        ASSERT_GE (hostedVst3->size(), ours.size());
        for (int i = 0; i < ours.size(); ++i)
        {
            const auto& q = hostedVst3->getReference (i);
            SCOPED_TRACE (q["name"].toString());
            const auto found = byId.find (idOf (*ours[i]));
            ASSERT_NE (found, byId.end());
            const auto& p = found->second;
            EXPECT_EQ (p["name"].toString(), q["name"].toString());
            EXPECT_EQ ((bool) p["discrete"], (bool) q["discrete"]);
            for (const auto* key : { "minText", "defaultText", "maxText" })
                EXPECT_TRUE (sameShownValue (p[key].toString(), q[key].toString()))
                    << key << ": LV2 " << p[key].toString() << ", VST3 " << q[key].toString();
        }

        // The factory programs, by name (an LV2 host orders presets its own way).
        juce::StringArray programs, vst3Programs;
        for (const auto& name : *d["programs"].getArray())
            programs.add (name.toString());
        for (const auto& name : *fromVst3["programs"].getArray())
            vst3Programs.add (name.toString());
        EXPECT_EQ (programs.size(), 12);
        programs.sort (false);
        vst3Programs.sort (false);
        EXPECT_EQ (programs, vst3Programs);
    }
}

// The bundle's description declares the parameters in the VST3's order, and the version.
TEST (Lv2Bundle, DescriptionListsTheParametersInOrderAndTheVersion)
{
    const auto dsp = juce::File (lv2()).getChildFile ("dsp.ttl").loadFileAsString();
    EXPECT_TRUE (dsp.contains ("doap:revision \"" KAVOLINE_VERSION "\"")) << dsp.substring (0, 2000);

    const auto writable = dsp.fromFirstOccurrenceOf ("patch:writable", false, false).upToFirstOccurrenceOf (";", false, false);
    juce::StringArray declared;
    for (auto token : juce::StringArray::fromTokens (writable, " ,\t\n", ""))
        if (token.startsWith ("plug:"))
            declared.add (token.fromFirstOccurrenceOf ("plug:", false, false));

    KavolineAudioProcessor reference;
    juce::StringArray ids;
    for (auto* p : reference.getParameters())
        ids.add (idOf (*p));
    EXPECT_EQ (declared, ids);
}

class Lv2Render : public testing::TestWithParam<const char*> {};

TEST_P (Lv2Render, FactoryPresetIsSampleIdenticalToTheVst3)
{
    const auto input = writeInput();
    const auto render = [&] (const juce::String& plugin, const juce::String& name)
    {
        const auto out = scratch (name);
        const auto r = run ({ host(), "render", "--plugin", plugin, "--preset", GetParam(), "--bpm", "124",
                              "--input", input.getFullPathName(), "--bits", "32", out.getFullPathName() });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains ("parameters set") && ! r.output.contains ("not found")) << r.output;
        return readWav (out);
    };

    const auto fromVst3 = render (vst3(), "vst3.wav");
    const auto fromLv2 = render (lv2(), "lv2.wav");
    const auto dry = readWav (input);

    ASSERT_EQ (fromLv2.getNumSamples(), dry.getNumSamples());
    EXPECT_EQ (firstDifference (fromLv2, fromVst3), -1);
    // The preset gates the input: the render is neither silent nor the input.
    EXPECT_GT (rms (fromLv2), 0.01);
    EXPECT_NE (firstDifference (fromLv2, dry), -1);
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, Lv2Render, testing::Values ("Trance Gate 16th", "Euclidean Groove", "Triplet Bounce"));

TEST (Lv2InOurHost, MixZeroPassesTheInputUnchanged)
{
    const auto input = writeInput();
    const auto out = scratch ("mix0.wav");
    const auto r = run ({ host(), "render", "--plugin", lv2(), "--preset", "Trance Gate 16th", "--param", "mix=0",
                          "--input", input.getFullPathName(), "--bits", "32", out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // The mixer glides to a new mix over 50 ms (in both formats): from then on the input passes.
    const auto skip = [] (const juce::AudioBuffer<float>& audio)
    {
        constexpr int glide = 4800;
        juce::AudioBuffer<float> rest (audio.getNumChannels(), audio.getNumSamples() - glide);
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            rest.copyFrom (ch, 0, audio, ch, glide, rest.getNumSamples());
        return rest;
    };
    EXPECT_EQ (firstDifference (skip (readWav (out)), skip (readWav (input))), -1);
}

TEST (Lv2InOurHost, StateSavedInOneFormatRestoresInTheOther)
{
    // A state unlike a fresh instance's: a factory preset, a skewed parameter off its grid of
    // presets, a preset name and the tooltip switch.
    KavolineAudioProcessor source;
    moveAwayFromDefaults (source);
    source.presetManager.currentPresetName = "Moved Across";
    source.tooltipsEnabled = true;
    juce::MemoryBlock original;
    source.getStateInformation (original);

    KavolineAudioProcessor fresh;
    juce::MemoryBlock freshState;
    fresh.getStateInformation (freshState);
    ASSERT_NE (original, freshState);

    auto file = scratch ("state-0.bin");
    ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize()));

    // LV2 -> VST3 -> LV2: each host restores the blob the other saved, and saves it unchanged.
    int step = 0;
    for (const auto& plugin : { lv2(), vst3(), lv2() })
    {
        SCOPED_TRACE (plugin);
        const auto next = scratch ("state-" + juce::String (++step) + ".bin");
        const auto r = run ({ host(), "state", "--plugin", plugin, "--load", file.getFullPathName(), "--save", next.getFullPathName() });
        ASSERT_EQ (r.exitCode, 0) << r.output;

        juce::MemoryBlock saved;
        ASSERT_TRUE (next.loadFileAsData (saved));
        EXPECT_EQ (saved.toString(), original.toString());
        EXPECT_EQ (saved, original);
        file = next;
    }
}

// Debian's lilv tools: the bundle is found and read by a host we did not write.
TEST (Lv2InLilv, ListsAndDescribesTheBundle)
{
    const auto parent = juce::File (lv2()).getParentDirectory().getFullPathName();
    const auto withPath = [&] (juce::StringArray command)
    {
        command.insert (0, "LV2_PATH=" + parent);
        command.insert (0, "env");
        return run (command);
    };

    const auto listed = withPath ({ "lv2ls" });
    ASSERT_EQ (listed.exitCode, 0) << "lv2ls (package lilv-utils): " << listed.output;
    EXPECT_TRUE (juce::StringArray::fromLines (listed.output).contains (lv2Uri)) << listed.output;

    const auto info = withPath ({ "lv2info", lv2Uri });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    const auto& text = info.output;

    EXPECT_TRUE (text.contains ("Name:              Kavoline")) << text;
    // The maker's links are the company's, not paths of the bundle's own files.
    EXPECT_TRUE (text.contains ("Author Homepage:   https://brelamon.audio\n")) << text;
    EXPECT_TRUE (text.contains ("Author Email:      mailto:support@brelamon.audio\n")) << text;
    EXPECT_TRUE (text.contains ("urn:brelamon:kavoline:UI") && text.contains ("http://lv2plug.in/ns/extensions/ui#X11UI")) << text;

    // Stereo in and out, then the wrapper's control ports.
    for (const auto* symbol : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out", "latency", "freeWheeling", "enabled" })
        EXPECT_TRUE (text.contains (juce::String ("Symbol:      ") + symbol + "\n")) << symbol;

    // The factory programs as LV2 presets, named as in the VST3's program list.
    KavolineAudioProcessor reference;
    for (int i = 0; i < reference.getNumPrograms(); ++i)
        EXPECT_TRUE (text.contains ("\"" + reference.getProgramName (i) + "\"") || text.contains (reference.getProgramName (i) + "\n"))
            << reference.getProgramName (i);
}

// JUCE's manifest helper loads the plug-in at build time to write the bundle's Turtle files; that
// must leave the builder's home alone (the processor installs factory presets on a real start).
TEST (Lv2Build, ManifestHelperWritesTheDescriptionWithoutTouchingHome)
{
    const auto folder = scratch ("describe/Kavoline.lv2");
    const auto home = scratch ("describe-home");
    ASSERT_TRUE (folder.createDirectory() && home.createDirectory());
    const auto library = folder.getChildFile ("libKavoline.so");
    ASSERT_TRUE (juce::File (lv2()).getChildFile ("libKavoline.so").copyFileTo (library));

    const auto r = run ({ "env", "HOME=" + home.getFullPathName(), KAVOLINE_LV2_HELPER, library.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    for (const auto* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), juce::File (lv2()).getChildFile (name).loadFileAsString()) << name;

    juce::StringArray written;
    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
        written.add (entry.getFile().getRelativePathFrom (home));
    EXPECT_TRUE (written.isEmpty()) << written.joinIntoString (", ");
}

namespace
{
    juce::AudioBuffer<float> renderRolling (KavolineAudioProcessor& processor, bool reportsEveryBlock)
    {
        // A host transport rolling at 124 BPM that reports its position in every block, or, as LV2
        // hosts do, only when it starts.
        constexpr int block = 512;
        constexpr double rate = 48000.0;
        kavoline::test::TestPlayHead transport { 124.0, 0.0, true };
        transport.clock = kavoline::test::TestPlayHead::Clock::samples;
        transport.sampleRate = rate;
        transport.reportsTime = true;
        transport.reportsEveryBlock = reportsEveryBlock;
        processor.loadPreset (2);
        processor.setPlayHead (&transport);
        processor.prepareToPlay (rate, block);

        juce::AudioBuffer<float> audio (2, (int) rate * 4);
        juce::Random random (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (ch, i, 0.3f * std::sin ((float) i * 0.05f) + 0.05f * (random.nextFloat() - 0.5f));

        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), 2, start, block);
            processor.processBlock (part, midi);
            transport.advance (block);
        }
        processor.setPlayHead (nullptr);
        return audio;
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto largest = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return largest;
    }
}

// An LV2 host reports the transport when it starts and leaves the counting to the plug-in: the
// LV2 processor follows it as the processor follows a host that reports every block.
TEST (Lv2Transport, RollingTransportReportedOnlyAtStartIsFollowedAtTheHostTempo)
{
    KavolineAudioProcessor reportedEveryBlock;
    const auto expected = renderRolling (reportedEveryBlock, true);

    KavolineLv2AudioProcessor lv2;
    EXPECT_LT (largestDifference (renderRolling (lv2, false), expected), 1.0e-4f);

    // Without carrying the position on, the sequencer falls back to its own 120 BPM clock.
    KavolineAudioProcessor withoutContinuation;
    EXPECT_GT (largestDifference (renderRolling (withoutContinuation, false), expected), 0.05f);
}

namespace
{
    const juce::String statePresetUri = "urn:brelamon:kavoline-tests:state-preset";
    const juce::String statePresetLabel = "Tests' state";

    /** Moves `processor` away from its defaults and writes an LV2 preset bundle that carries that
        state; empty on failure. */
    juce::File writeStatePreset (KavolineAudioProcessor& processor, const juce::String& bundleName)
    {
        moveAwayFromDefaults (processor);
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);

        const auto bundle = scratch (bundleName);
        bundle.deleteRecursively();
        const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
        const auto written = bundle.createDirectory().wasOk()
            && bundle.getChildFile ("manifest.ttl").replaceWithText (
                   prefixes + "<" + statePresetUri + "> a pset:Preset ;\n    lv2:appliesTo <" + lv2Uri + "> ;\n    rdfs:seeAlso <preset.ttl> .\n")
            && bundle.getChildFile ("preset.ttl").replaceWithText (
                   prefixes + "<" + statePresetUri + "> a pset:Preset ;\n    lv2:appliesTo <" + lv2Uri + "> ;\n    rdfs:label \"" + statePresetLabel + "\" ;\n"
                   "    state:state [ <" + lv2Uri + ":StateString> \"" + blob.toBase64Encoding() + "\" ] .\n");
        return written ? bundle : juce::File();
    }

    /** The values that a jalv dump shows the plug-in sending, by parameter identifier: the last
        patch:Set for each (jalv writes them as Turtle). */
    std::map<juce::String, double> readReports (const juce::File& dump)
    {
        std::map<juce::String, double> values;
        const juce::String propertyKey = "patch:property <" + lv2Uri + ":";
        for (const auto& message : juce::StringArray::fromTokens (dump.loadFileAsString(), "#", ""))
        {
            if (! message.contains ("a patch:Set") || ! message.contains (propertyKey))
                continue;
            const auto id = message.fromFirstOccurrenceOf (propertyKey, false, false).upToFirstOccurrenceOf (">", false, false);
            const auto value = message.fromFirstOccurrenceOf ("patch:value \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
            values[id] = value.getDoubleValue();
        }
        return values;
    }

    /** The values in lines of "identifier value", as the Ardour test writes them. */
    std::map<juce::String, double> readValueLines (const juce::File& file)
    {
        std::map<juce::String, double> values;
        for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
            if (line.containsChar (' '))
                values[line.upToFirstOccurrenceOf (" ", false, false)] = line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        return values;
    }

    void expectReports (const std::map<juce::String, double>& shown, KavolineAudioProcessor& expected)
    {
        EXPECT_EQ (shown.size(), (size_t) expected.getParameters().size());
        for (auto* p : expected.getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
            const auto value = (double) ranged.convertFrom0to1 (ranged.getValue());
            const auto it = shown.find (ranged.getParameterID());
            if (it == shown.end())
                ADD_FAILURE() << ranged.getParameterID() << " not reported";
            else
                EXPECT_NEAR (it->second, value, 1.0e-5 * juce::jmax (1.0, std::abs (value))) << ranged.getParameterID();
        }
    }
}

// jalv is told every parameter's value by the plug-in: the defaults when it starts the plug-in,
// a preset's values when it starts it with a preset that carries the plug-in's state.
TEST (Lv2InJalv, TheHostIsToldTheDefaultsThenThePresetsValues)
{
   #if KAVOLINE_SANITIZED
    GTEST_SKIP() << "jalv is not instrumented: it cannot load a sanitizer build of the plug-in";
   #endif
    KavolineAudioProcessor withPreset;
    const auto presetBundle = writeStatePreset (withPreset, "jalv-preset.lv2");
    ASSERT_TRUE (presetBundle.isDirectory());

    const auto out = scratch ("jalv-reports");
    const auto script = hostScript ("jalv-reports.sh");
    const auto r = run ({ script.getFullPathName(), lv2(), presetBundle.getFullPathName(), statePresetUri, out.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    KavolineAudioProcessor defaults;
    {
        SCOPED_TRACE ("as it starts");
        expectReports (readReports (out.getChildFile ("start.ttl")), defaults);
    }
    {
        SCOPED_TRACE ("started with the preset");
        expectReports (readReports (out.getChildFile ("preset.ttl")), withPreset);
    }
}

// Ardour (7.3, its Lua session tool) is told every parameter's value by the plug-in: the defaults
// once it is added, a preset's values after it loads a preset that carries the plug-in's state;
// a change Ardour makes is not reported back. (What Ardour's property controls read is printed,
// not judged: in 7.3 they follow only Ardour's own changes.)
TEST (Lv2InArdour, TheHostIsToldTheDefaultsThenThePresetsValues)
{
   #if KAVOLINE_SANITIZED
    GTEST_SKIP() << "Ardour is not instrumented: it cannot load a sanitizer build of the plug-in";
   #endif
    KavolineAudioProcessor withPreset;
    const auto presetBundle = writeStatePreset (withPreset, "ardour-preset.lv2");
    ASSERT_TRUE (presetBundle.isDirectory());

    const auto out = scratch ("ardour-reports");
    out.deleteRecursively();
    const auto script = hostScript ("ardour-properties.sh");
    const auto r = run ({ script.getFullPathName(), lv2(), KAVOLINE_ARDOUR_PROBE, presetBundle.getFullPathName(),
                          statePresetLabel, out.getFullPathName() });
    if (r.exitCode == 77)
        GTEST_SKIP() << r.output;
    ASSERT_EQ (r.exitCode, 0) << r.output;
    std::cout << r.output;

    KavolineAudioProcessor defaults;
    {
        SCOPED_TRACE ("once it is added");
        expectReports (readValueLines (out.getChildFile ("added.txt")), defaults);
    }
    {
        SCOPED_TRACE ("after the preset");
        expectReports (readValueLines (out.getChildFile ("preset.txt")), withPreset);
    }
}

// Our host (JUCE's LV2 hosting) sees the plug-in's values: the defaults once it runs, and a
// preset's values after it restores the plug-in's state while running.
TEST (Lv2InOurHost, HostSeesThePlugInsValuesAtStartAndAfterAStateRestore)
{
    KavolineAudioProcessor withPreset;
    moveAwayFromDefaults (withPreset);
    juce::MemoryBlock blob;
    withPreset.getStateInformation (blob);
    const auto presetFile = scratch ("host-values-preset.bin");
    ASSERT_TRUE (presetFile.replaceWithData (blob.getData(), blob.getSize()));

    KavolineAudioProcessor defaults;
    struct Case
    {
        const char* name;
        juce::StringArray load;
        KavolineAudioProcessor& expected;
    };
    for (const auto& c : { Case { "at start", {}, defaults },
                           Case { "after a state restore", { "--load", presetFile.getFullPathName() }, withPreset } })
    {
        SCOPED_TRACE (c.name);
        const auto values = scratch ("host-values.json");
        values.deleteFile();
        juce::StringArray command { host(), "state", "--plugin", lv2(), "--values", values.getFullPathName(),
                                    "--save", scratch ("host-values-state.bin").getFullPathName() };
        command.addArray (c.load);
        const auto r = run (command);
        ASSERT_EQ (r.exitCode, 0) << r.output;

        // An LV2 host's parameter spans its property's range linearly.
        const auto shown = juce::JSON::parse (values);
        for (auto* p : c.expected.getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
            const auto& range = ranged.getNormalisableRange();
            const auto plain = ranged.convertFrom0to1 (ranged.getValue());
            const auto expected = (plain - range.start) / (range.end - range.start);
            const auto& entry = shown[juce::Identifier (ranged.getParameterID())];
            ASSERT_TRUE (entry.isObject()) << ranged.getParameterID() << " not shown";
            EXPECT_NEAR ((double) entry["value"], expected, 1.0e-5) << ranged.getParameterID() << " shown as " << entry["text"].toString();
        }
    }
}
