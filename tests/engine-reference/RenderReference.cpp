// Writes the reference renders of the audio callback into a folder (by default the one in the
// source tree that the equivalence test reads):
//
//   kavoline-reference-render [FOLDER]
//
// Render again only when the sound is meant to change, and say so in the commit.

#include "ReferenceRender.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    // The processor installs its factory presets below HOME: keep them out of the real home.
    char pattern[] = "/tmp/kavoline-reference-home-XXXXXX";
    const auto* home = mkdtemp (pattern);
    if (home == nullptr || setenv ("HOME", home, 1) != 0)
        return 2;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const juce::File folder (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                          : juce::File (KAVOLINE_REFERENCE_DIR));
        folder.createDirectory();

        KavolineAudioProcessor processor;
        juce::int64 totalBytes = 0;

        for (int preset = 0; preset < KavolineAudioProcessor::numFactoryPresets && result == 0; ++preset)
        {
            kavoline::reference::PresetRenders renders;
            renders.preset = preset;
            auto peak = 0.0f;

            for (const auto& c : kavoline::reference::casesOf (preset))
            {
                const auto output = kavoline::reference::render (processor, c);
                peak = juce::jmax (peak, output.getMagnitude (0, output.getNumSamples()));
                renders.cases.emplace_back (c, kavoline::reference::digest (output, c.sampleRate));
            }

            const auto file = kavoline::reference::fileFor (folder, preset);
            if (! kavoline::reference::write (file, renders))
            {
                std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
                result = 1;
            }

            totalBytes += file.getSize();
            std::printf ("%-20s %zu cases, peak %.3f, %lld bytes\n", processor.getProgramName (preset).toRawUTF8(),
                         renders.cases.size(), (double) peak, (long long) file.getSize());
        }

        std::printf ("%lld bytes in %s\n", (long long) totalBytes, folder.getFullPathName().toRawUTF8());
    }

    juce::File (home).deleteRecursively();
    return result;
}
