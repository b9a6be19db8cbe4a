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
    int runState (const juce::StringArray& args);
    int runEditorCpu (const juce::StringArray& args);
    int runShowsPage (const juce::StringArray& args);
    int runGating (const juce::StringArray& args);
    int runWebViewKill (const juce::StringArray& args);
    int runEditorOpenTime (const juce::StringArray& args);

    /** The Kavoline bundle: the one installed in ~/.vst3, else the one of this build tree. */
    juce::String defaultPluginPath();

    /** Loads the first plug-in of a VST3 bundle, or an LV2 plug-in by its bundle or URI, prepared
        for the given rate and block size. */
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& bundlePath, double sampleRate,
                                                           int blockSize, juce::String& error);

    // Plug-in formats (PluginFormats.cpp).
    /** True for an LV2 bundle (a ".lv2" folder) or plug-in URI; anything else is taken as VST3. */
    bool isLv2 (const juce::String& pathOrUri);
    bool isLv2 (const juce::AudioPluginInstance& plugin);
    std::unique_ptr<juce::AudioPluginFormat> formatFor (const juce::String& pathOrUri);
    /** What the format's findAllTypesForFile takes: an absolute bundle path, or the URI. */
    juce::String pluginIdentifier (const juce::String& pathOrUri);

    /** The state blob that the plug-in itself wrote, taken out of the host's saved state. Empty
        when the host's state carries none. */
    juce::MemoryBlock savePluginState (juce::AudioPluginInstance& plugin);
    /** Gives the plug-in a blob of its own through the host's state restore. */
    bool restorePluginState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob);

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

    /** Asks the top-level windows of a process to close (WM_DELETE_WINDOW), as a window manager
        does when the user closes them (WindowClose.cpp). */
    void askWindowsToClose (int processId);

    /** Makes the display know the window-manager protocol atoms. A bare virtual display has no
        window manager to create them, and JUCE only looks them up as it starts: a program
        started before they exist never takes part in the close protocol. */
    void createWindowManagerAtoms();

    /** Value of "--name value" in args, or the fallback. */
    juce::String option (const juce::StringArray& args, const juce::String& name, const juce::String& fallback = {});
}
