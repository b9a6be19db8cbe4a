#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

int main (int argc, char** argv)
{
    // A fresh home for this process: the processor writes its factory presets below it.
    char pattern[] = "/tmp/kavoline-test-home-XXXXXX";
    const auto* home = mkdtemp (pattern);
    if (home == nullptr || setenv ("HOME", home, 1) != 0)
        return 2;

    // JUCE writes its web-view helper into TMPDIR: keep that inside the temporary home as well.
    const auto tmp = std::string (home) + "/tmp";
    if (mkdir (tmp.c_str(), 0700) != 0 || setenv ("TMPDIR", tmp.c_str(), 1) != 0)
        return 2;

    // Where the build put things, for tests that need files, the bundle or our host.
    setenv ("KAVOLINE_BUILD_DIR", KAVOLINE_BUILD_DIR, 0);
    setenv ("KAVOLINE_SOURCE_DIR", KAVOLINE_SOURCE_DIR, 0);
    setenv ("KAVOLINE_VST3", KAVOLINE_VST3, 0);
    setenv ("KAVOLINE_HOST", KAVOLINE_HOST, 0);

    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();
    juce::File (home).deleteRecursively();
    return result;
}
