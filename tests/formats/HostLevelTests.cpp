// The built VST3 bundle loaded through JUCE's VST3 hosting, in our own host executable.
#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
    // Runs the host's describe command on the bundle and returns what it prints as parsed JSON. A
    // process that can't start, or output with no brace in it, gives a var that is not an object,
    // which the caller's first assertion catches.
    juce::var describeBuiltPlugin()
    {
        const auto host = juce::SystemStats::getEnvironmentVariable ("KAVOLINE_HOST", {});
        const auto bundle = juce::SystemStats::getEnvironmentVariable ("KAVOLINE_VST3", {});

        juce::ChildProcess process;
        if (! process.start (juce::StringArray { host, "describe", bundle }, juce::ChildProcess::wantStdOut))
            return {};

        // Reading goes on until the child closes its output, so a long description can't fill the
        // pipe and block it; only then is its exit waited for.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        // Any text before the JSON is dropped and the brace itself kept: loaded {"a":1} is parsed
        // as {"a":1}.
        return juce::JSON::parse (output.fromFirstOccurrenceOf ("{", true, false));
    }
}

TEST (HostLevel, OneStereoEffectWithIdentityParametersAndPrograms)
{
    const auto d = describeBuiltPlugin();
    ASSERT_TRUE (d.isObject()) << "kavoline-host describe gave no JSON";

    const auto* types = d["types"].getArray();
    ASSERT_NE (types, nullptr);
    // Fatal, because taking element 0 below needs an array that is not empty.
    ASSERT_EQ (types->size(), 1);
    const auto& type = types->getReference (0);
    EXPECT_EQ (type["name"].toString(), "Kavoline");
    EXPECT_EQ (type["manufacturer"].toString(), "Brelamon Audio");
    EXPECT_TRUE (type["category"].toString().contains ("Fx"));
    EXPECT_EQ (type["version"].toString(), KAVOLINE_VERSION);
    EXPECT_FALSE ((bool) type["isInstrument"]);
    EXPECT_EQ ((int) type["inputs"], 2);
    EXPECT_EQ ((int) type["outputs"], 2);

    EXPECT_FALSE ((bool) d["acceptsMidi"]);
    EXPECT_FALSE ((bool) d["producesMidi"]);
    EXPECT_EQ ((int) d["inputChannels"], 2);
    EXPECT_EQ ((int) d["outputChannels"], 2);
    EXPECT_EQ ((int) d["latency"], 0);
    EXPECT_TRUE ((bool) d["hasEditor"]);

    // Our 175 parameters in order, then the wrapper's own Bypass and program-change parameters.
    KavolineAudioProcessor reference;
    // The yardstick is a processor created in this process, so the test fails when the bundle and
    // the code built into the test disagree.
    const auto& ours = reference.getParameters();
    const auto* hosted = d["parameters"].getArray();
    ASSERT_NE (hosted, nullptr);
    // 175 of our own make 177 hosted ones. Fatal, because the loop below indexes the hosted list
    // by our count.
    ASSERT_EQ (hosted->size(), ours.size() + 2);

    for (int i = 0; i < ours.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ ((*hosted)[i]["name"].toString(), ours[i]->getName (1024));
        // The hosted default has been through JSON text, hence a tolerance instead of equality.
        EXPECT_NEAR ((double) (*hosted)[i]["default"], ours[i]->getDefaultValue(), 1.0e-6);
    }

    juce::StringArray extras;
    // These are indices 175 and 176. Their order is left open, and only the name Bypass is
    // required.
    for (int i = ours.size(); i < hosted->size(); ++i)
        extras.add ((*hosted)[i]["name"].toString());
    EXPECT_TRUE (extras.contains ("Bypass")) << extras.joinIntoString (", ");

    const auto* programs = d["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    ASSERT_EQ (programs->size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ ((*programs)[i].toString(), reference.getProgramName (i));
}

namespace
{
    // The exit code stays at -1 when the host could not be started. That matches none of the
    // verdicts 0, 1 and 2, so a host that never ran can't pass for one.
    struct Outcome { int exitCode = -1; juce::String output; };

    Outcome runHost (juce::StringArray args)
    {
        args.insert (0, juce::SystemStats::getEnvironmentVariable ("KAVOLINE_HOST", {}));
        juce::ChildProcess process;
        // Error output is captured too, because the callers print it when an exit code is not the
        // expected one.
        if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return {};
        Outcome o;
        o.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        o.exitCode = (int) process.getExitCode();
        return o;
    }
}

// The verdicts that scripts without audio tools of their own (the clean-machine run) rely on:
// a gating preset's render against the same preset rendered dry passes; the dry render against
// itself, and renders of silence, do not.
TEST (HostLevel, GatingVerdictTellsAGatedRenderFromADryOrSilentOne)
{
    // createTempFile only picks an unused path; the folder itself is made on the next line.
    const auto folder = juce::File::createTempFile ("gating");
    ASSERT_TRUE (folder.createDirectory());
    const auto bundle = juce::SystemStats::getEnvironmentVariable ("KAVOLINE_VST3", {});

    const auto silence = folder.getChildFile ("silence.wav");
    {
        juce::AudioBuffer<float> zeros (2, 48000);
        zeros.clear();
        // The writer owns the stream. Its destruction at the end of this block completes the WAV
        // header and closes the file, which must happen before the host reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (silence), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (zeros, 0, zeros.getNumSamples());
    }

    // Returns the path even if the render failed: a fatal assertion can't be used in a lambda that
    // returns a value.
    const auto render = [&] (const juce::String& name, juce::StringArray options)
    {
        const auto out = folder.getChildFile (name + ".wav");
        // Preset, tempo and length are the same for each render, so the members of a wet and dry
        // pair differ only in mix=0.
        juce::StringArray args { "render", "--plugin", bundle, "--bpm", "124", "--seconds", "2", "--preset", "Trance Gate 16th" };
        args.addArray (options);
        args.add (out.getFullPathName());
        const auto r = runHost (args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return out.getFullPathName();
    };
    const auto gated = render ("gated", {}), dry = render ("dry", { "--param", "mix=0" });
    const auto silentGated = render ("silent-gated", { "--input", silence.getFullPathName() });
    const auto silentDry = render ("silent-dry", { "--input", silence.getFullPathName(), "--param", "mix=0" });

    struct Case { const char* name; juce::String wet, reference; int verdict; };
    // The last case sets a two-second render against silence.wav, whose 48000 samples at 48 kHz
    // last one second, and expects 2 to keep unequal lengths apart from a plain "not gated", which
    // is 1.
    const Case cases[] {
        { "gated", gated, dry, 0 },
        { "dry against itself", dry, dry, 1 },
        { "silence", silentGated, silentDry, 1 },
        { "lengths differ", gated, silence.getFullPathName(), 2 },
    };
    for (const auto& c : cases)
    {
        const auto verdict = runHost ({ "gating", c.wet, c.reference });
        EXPECT_EQ (verdict.exitCode, c.verdict) << c.name << ": " << verdict.output;
    }
    folder.deleteRecursively();
}

// The page verdict on pictures from files, as a screenshot taken outside the host gives them.
TEST (HostLevel, PageVerdictOnPictureFiles)
{
    const auto pictures = juce::File (juce::SystemStats::getEnvironmentVariable ("KAVOLINE_SOURCE_DIR", {}))
                              .getChildFile ("tests/editor/pictures");
    struct Case { const char* file; int verdict; };
    // A page that isn't drawn (1) must stay distinct from a picture that can't be judged (2).
    for (const auto& c : { Case { "grid-drawn-playing.png", 0 }, Case { "grid-not-drawn.png", 1 }, Case { "missing.png", 2 } })
    {
        const auto verdict = runHost ({ "shows-page", pictures.getChildFile (c.file).getFullPathName() });
        EXPECT_EQ (verdict.exitCode, c.verdict) << c.file << ": " << verdict.output;
    }
}
