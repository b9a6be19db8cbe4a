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
    // The exit status is the answer a script reads: 0 when the grid is found, 1 when the picture
    // loads but shows none, 2 when no verdict was possible (wrong arguments or an unreadable
    // picture).
    int runShowsPage (const juce::StringArray& args)
    {
        if (args.size() != 1)
        {
            std::cerr << "usage: kavoline-host shows-page PICTURE.png\n";
            return 2;
        }

        // A relative path is taken from the working directory; getChildFile takes an absolute one
        // as it stands.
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

    namespace
    {
        // Returns null when no basic format can open the file or it holds no samples or channels.
        // sampleRate is written only on success, so test the pointer before using the rate.
        std::unique_ptr<juce::AudioBuffer<float>> readAudio (const juce::String& path, double& sampleRate)
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (path)));
            if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
                return {};

            auto audio = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (audio.get(), 0, audio->getNumSamples(), 0, true, true);
            sampleRate = reader->sampleRate;
            return audio;
        }

        /** RMS of every 10 ms window, all channels together. */
        std::vector<double> windowLevels (const juce::AudioBuffer<float>& audio, double sampleRate)
        {
            // At 48000 Hz a window is 480 samples. The minimum of 1 keeps the loop below advancing
            // at rates under 100 Hz.
            const auto window = juce::jmax (1, (int) (sampleRate / 100.0));
            std::vector<double> levels;
            // Only whole windows count: 1000 samples at 480 a window give two levels, and the last
            // 40 samples are left out.
            for (int start = 0; start + window <= audio.getNumSamples(); start += window)
            {
                double sum = 0.0;
                for (int c = 0; c < audio.getNumChannels(); ++c)
                    for (int i = start; i < start + window; ++i)
                        sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
                // Dividing by samples times channels keeps the level independent of the channel
                // count.
                levels.push_back (std::sqrt (sum / (window * audio.getNumChannels())));
            }
            return levels;
        }

        // The floor turns a gain of zero into -180 dB instead of minus infinity.
        double decibels (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-9)); }

        // Sorts its own copy, so the caller's values stay in time order. The list must not be
        // empty, as size() - 1 would wrap. The index rounds down: with 20 values, p = 0.9 gives
        // 17.1 and picks index 17.
        double percentile (std::vector<double> values, double p)
        {
            std::sort (values.begin(), values.end());
            return values[(size_t) (p * (double) (values.size() - 1))];
        }
    }

    int runGating (const juce::StringArray& args)
    {
        if (args.size() != 2)
        {
            std::cerr << "usage: kavoline-host gating WET.wav DRY.wav\n";
            return 2;
        }

        double wetRate = 0.0, dryRate = 0.0;
        const auto wet = readAudio (args[0], wetRate);
        const auto dry = readAudio (args[1], dryRate);
        // The null tests come first because the later ones dereference both buffers. Length and
        // rate must agree since windows are paired by index, and 200 ms gives the 20 windows asked
        // for below.
        if (wet == nullptr || dry == nullptr || std::abs (wetRate - dryRate) > 0.5 || wet->getNumSamples() != dry->getNumSamples()
            || wet->getNumChannels() != dry->getNumChannels() || wet->getNumSamples() < (int) (wetRate / 5.0))
        {
            std::cerr << "gating: need two readable renders of the same length, rate and channels, 200 ms or more\n";
            return 2;
        }

        // The gate's gain in each 10 ms window: the render over the same input rendered dry, which
        // takes out the input's own ups and downs. Windows where the input is near silence say nothing.
        const auto wetLevels = windowLevels (*wet, wetRate), dryLevels = windowLevels (*dry, dryRate);
        std::vector<double> gains;
        // The threshold is about -60 dBFS and also keeps the division away from zero. Wet 0.05
        // over dry 0.1 gives about -6 dB.
        for (size_t i = 0; i < wetLevels.size(); ++i)
            if (dryLevels[i] > 1.0e-3)
                gains.push_back (decibels (wetLevels[i] / dryLevels[i]));

        const auto loud = decibels (percentile (wetLevels, 0.9));
        // Under 20 usable windows the range counts as 0, so the verdict cannot be "gated". The
        // 10th to 90th percentile spread ignores a few stray windows, and a constant gain change
        // gives 0 however large it is.
        const auto range = gains.size() < 20 ? 0.0 : percentile (gains, 0.9) - percentile (gains, 0.1);

        // A gate that sounds: the render well above silence, its gain moving by at least 3 dB.
        const auto sounds = loud > -40.0, modulated = range >= 3.0;
        std::cout << "gating: level " << juce::String (loud, 1) << " dBFS (90th percentile of 10 ms windows), gain range "
                  << juce::String (range, 1) << " dB against the dry render: "
                  << (! sounds ? "silent" : modulated ? "gated" : "not gated") << "\n";
        return sounds && modulated ? 0 : 1;
    }
}
