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

    /** A playing transport for offline runs: the position advances by each processed block. */
    class SimulatedTransport : public juce::AudioPlayHead
    {
    public:
        double bpm = 120.0, sampleRate = 48000.0, ppq = 0.0;
        bool playing = true;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setPpqPosition (ppq);
            info.setTimeInSeconds (ppq * 60.0 / bpm);
            info.setTimeInSamples ((juce::int64) (ppq * 60.0 / bpm * sampleRate));
            info.setIsPlaying (playing);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
            return info;
        }

        void advance (int numSamples)
        {
            if (playing)
                ppq += numSamples * bpm / (60.0 * sampleRate);
        }
    };

    /** Value of "--name value" in args, or the fallback. */
    juce::String option (const juce::StringArray& args, const juce::String& name, const juce::String& fallback = {});
}
