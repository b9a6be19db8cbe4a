// Verdicts on files made elsewhere (a screenshot taken from outside, a render in another root),
// for scripts that have no image or audio tools of their own.
#include "HostCommands.h"
#include "PagePicture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace host
{
    int runShowsPage (const juce::StringArray& args)
    {
        if (args.size() != 1)
        {
            std::cerr << "usage: kavoline-host shows-page PICTURE.png\n";
            return 2;
        }

        const auto image = juce::ImageFileFormat::loadFrom (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
        if (! image.isValid())
        {
            std::cerr << "shows-page: cannot read " << args[0] << "\n";
            return 2;
        }

        const auto shown = pagepicture::showsStepGrid (image);
        std::cout << "shows-page: " << (shown ? "the step grid is there" : "no step grid") << " ("
                  << image.getWidth() << " x " << image.getHeight() << ")\n";
        return shown ? 0 : 1;
    }

    int runGating (const juce::StringArray& args)
    {
        if (args.size() != 1)
        {
            std::cerr << "usage: kavoline-host gating IN.wav\n";
            return 2;
        }

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (args[0])));
        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
        {
            std::cerr << "gating: cannot read " << args[0] << "\n";
            return 2;
        }

        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

        // Levels of 10 ms windows, all channels together.
        const auto window = juce::jmax (1, (int) (reader->sampleRate / 100.0));
        std::vector<double> levels;
        for (int start = 0; start + window <= audio.getNumSamples(); start += window)
        {
            double sum = 0.0;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                for (int i = start; i < start + window; ++i)
                    sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
            const auto rms = std::sqrt (sum / (window * audio.getNumChannels()));
            levels.push_back (20.0 * std::log10 (std::max (rms, 1.0e-9)));
        }
        if (levels.size() < 20)
        {
            std::cerr << "gating: " << args[0] << " is shorter than 200 ms\n";
            return 2;
        }

        std::sort (levels.begin(), levels.end());
        const auto percentile = [&levels] (double p) { return levels[(size_t) (p * (double) (levels.size() - 1))]; };
        const auto loud = percentile (0.9), quiet = percentile (0.1);

        // A gate that sounds: the open steps well above silence, the closed ones far below them.
        const auto sounds = loud > -40.0, modulated = loud - quiet >= 12.0;
        std::cout << "gating: 10 ms levels " << juce::String (loud, 1) << " dBFS (90th percentile) to "
                  << juce::String (quiet, 1) << " dBFS (10th), range " << juce::String (loud - quiet, 1) << " dB: "
                  << (! sounds ? "silent" : modulated ? "gated" : "not gated") << "\n";
        return sounds && modulated ? 0 : 1;
    }
}
