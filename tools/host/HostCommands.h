#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The host's sub-commands. Each takes the arguments after its name and returns the exit code.
    They run on the message thread, inside the running application. */
namespace host
{
    int runDescribe (const juce::StringArray& args);
    int runRender (const juce::StringArray& args);
    int runScreenshot (const juce::StringArray& args);
    int runTorture (const juce::StringArray& args);

    /** The Kavoline bundle: the one installed in ~/.vst3, else the one of this build tree. */
    juce::String defaultPluginPath();

    /** Loads the first plug-in of a VST3 bundle, prepared for the given rate and block size. */
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& bundlePath, double sampleRate,
                                                           int blockSize, juce::String& error);

    /** Value of "--name value" in args, or the fallback. */
    juce::String option (const juce::StringArray& args, const juce::String& name, const juce::String& fallback = {});
}
