// The built VST3 bundle loaded through JUCE's VST3 hosting, in our own host executable.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    juce::var describeBuiltPlugin()
    {
        const auto host = juce::SystemStats::getEnvironmentVariable ("KAVOLINE_HOST", {});
        const auto bundle = juce::SystemStats::getEnvironmentVariable ("KAVOLINE_VST3", {});

        juce::ChildProcess process;
        if (! process.start (juce::StringArray { host, "describe", bundle }, juce::ChildProcess::wantStdOut))
            return {};

        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return juce::JSON::parse (output.fromFirstOccurrenceOf ("{", true, false));
    }
}

TEST (HostLevel, OneStereoEffectWithIdentityParametersAndPrograms)
{
    const auto d = describeBuiltPlugin();
    ASSERT_TRUE (d.isObject()) << "kavoline-host describe gave no JSON";

    const auto* types = d["types"].getArray();
    ASSERT_NE (types, nullptr);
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
    const auto& ours = reference.getParameters();
    const auto* hosted = d["parameters"].getArray();
    ASSERT_NE (hosted, nullptr);
    ASSERT_EQ (hosted->size(), ours.size() + 2);

    for (int i = 0; i < ours.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ ((*hosted)[i]["name"].toString(), ours[i]->getName (1024));
        EXPECT_NEAR ((double) (*hosted)[i]["default"], ours[i]->getDefaultValue(), 1.0e-6);
    }

    juce::StringArray extras;
    for (int i = ours.size(); i < hosted->size(); ++i)
        extras.add ((*hosted)[i]["name"].toString());
    EXPECT_TRUE (extras.contains ("Bypass")) << extras.joinIntoString (", ");

    const auto* programs = d["programs"].getArray();
    ASSERT_NE (programs, nullptr);
    ASSERT_EQ (programs->size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ ((*programs)[i].toString(), reference.getProgramName (i));
}
