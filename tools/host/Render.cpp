/*
 * Renders audio offline through a loaded plug-in into a WAV file. The input is read before the
 * plug-in is loaded, because its rate is the default for the whole run. The preset is applied next
 * and single parameters after it, so that they override it; both look up their targets in one
 * index of names. The source is then copied into a buffer of the full length, processed in place
 * block by block while the transport moves along, and the output channels are written to disk.
 */
#include "HostCommands.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <unistd.h>

namespace host
{
    namespace
    {
        const char* const renderUsage =
            "usage: kavoline-host render [options] OUT.wav\n"
            "  --plugin BUNDLE|URI    VST3 bundle, LV2 bundle or LV2 URI to load (default: Kavoline's VST3)\n"
            "  --bpm N                tempo of the simulated transport (default 120)\n"
            "  --sample-rate N        default 48000, or the input file's rate\n"
            "  --block N              block size in samples (default 512)\n"
            "  --seconds N | --bars N length (default: the input's length, else 4 bars)\n"
            "  --preset NAME|FILE     a preset file, or a name in the preset library (Factory, then User)\n"
            "  --param ID=VALUE       set a parameter to a plain value as the plug-in shows it (repeatable)\n"
            "  --input IN.wav         audio to process (default: a chord with noise across all bands)\n"
            "  --bits 16|24|32        sample format of the output (default 24; 32 is floating point)\n";

        /** Every option taking a value, for telling them from the output path. */
        const juce::StringArray valueOptions { "--plugin", "--bpm", "--sample-rate", "--block", "--seconds",
                                               "--bars", "--preset", "--param", "--input", "--bits" };

        /** A few bars of a sustained chord with a sub note and overtones, plus noise, so that every
            band from the lowest to the highest carries something to gate. */
        juce::AudioBuffer<float> testSignal (double sampleRate, int numSamples)
        {
            juce::AudioBuffer<float> signal (2, numSamples);
            const double notes[] { 55.0, 110.0, 130.81, 164.81, 196.0, 261.63 };
            // The fixed seed gives the same noise on every run, so renders of equal length and
            // rate start from identical input.
            juce::Random random (17);

            for (int i = 0; i < numSamples; ++i)
            {
                const auto t = i / sampleRate;
                auto chord = 0.0;
                // Partials stay below 0.45 of the sample rate, clear of Nyquist. The highest one
                // here is 8 x 261.63 = 2093.04 Hz; at 8000 Hz the limit is 3600 Hz, so a note
                // would have to lie at 450 Hz or above to lose its eighth partial.
                for (const auto hz : notes)
                    for (int harmonic = 1; harmonic <= 8; ++harmonic)
                        if (hz * harmonic < sampleRate * 0.45)
                            chord += std::sin (juce::MathConstants<double>::twoPi * hz * harmonic * t) / (harmonic * 12.0);

                // Both channels share the chord but draw their own noise, up to 0.08 either way,
                // so left and right differ.
                for (int ch = 0; ch < 2; ++ch)
                    signal.setSample (ch, i, (float) (chord + 0.08 * (random.nextFloat() * 2.0f - 1.0f)));
            }

            return signal;
        }

        bool readInput (const juce::File& file, juce::AudioBuffer<float>& audio, double& fileRate)
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            // AudioBuffer counts its samples in an int, so a longer file is refused before the
            // casts below. On this path the caller's rate stays untouched.
            if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
                return false;

            audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            // A rate above zero also tells the caller that there is an input file.
            fileRate = reader->sampleRate;
            return reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        }

        /** The preset file for --preset: a file path as given, else NAME.json in the preset
            library's Factory folder, then its User folder. A name never becomes a path. */
        juce::File findPreset (const juce::String& nameOrFile)
        {
            // getChildFile returns an absolute path unchanged, so absolute and relative paths both
            // work. A name ending in .json is returned even if no such file exists; the caller
            // checks for that.
            const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrFile);
            if (nameOrFile.endsWithIgnoreCase (".json") || asFile.existsAsFile())
                return asFile;

            // createLegalFileName drops path separators, so a name such as "a/b" comes back
            // changed and is refused. The test for a leading dot also refuses "..", which has no
            // separator.
            if (nameOrFile.isEmpty() || juce::File::createLegalFileName (nameOrFile) != nameOrFile || nameOrFile.startsWith ("."))
                return {};

            const auto library = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Kavoline/Presets");
            for (const auto* folder : { "Factory", "User" })
                if (const auto file = library.getChildFile (folder).getChildFile (nameOrFile + ".json"); file.existsAsFile())
                    return file;

            return {};
        }

        /** The hosted parameters by every name a preset or --param may use for them: the plug-in's
            own identifier, the numeric VST3 id that JUCE derives from it, and the display name. */
        class ParameterIndex
        {
        public:
            // The index stores pointers to parameters that the plug-in owns, so it must not be
            // used after the plug-in is gone.
            explicit ParameterIndex (juce::AudioPluginInstance& plugin)
            {
                for (auto* parameter : plugin.getParameters())
                {
                    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                    {
                        const auto id = hosted->getParameterID();
                        // Assignment lets a full identifier replace a short form already stored
                        // under the same key, while the emplace calls keep whatever came first.
                        // For "urn:x:rate" both the whole URI and "rate" lead to the parameter.
                        byId[id] = parameter;
                        // JUCE's LV2 host names a parameter by its property URI, "<plug-in URI>:<id>".
                        if (id.containsChar (':'))
                            byId.emplace (id.fromLastOccurrenceOf (":", false, false), parameter);
                    }
                    byName.emplace (parameter->getName (1024), parameter);
                }
            }

            // The key is tried as written first, which covers LV2 identifiers and numeric VST3
            // ids, and then in its two hashed forms. Returns null when nothing matches.
            juce::AudioProcessorParameter* find (const juce::String& key) const
            {
                // JUCE's VST3 wrapper hashes the identifier (Studio One compatible by default).
                for (const auto& id : { key, juce::String (juce::VST3ClientExtensions::convertJuceParameterId (key, true)),
                                        juce::String (juce::VST3ClientExtensions::convertJuceParameterId (key, false)) })
                    if (const auto found = byId.find (id); found != byId.end())
                        return found->second;

                // Display names come last, so a key that is one parameter's identifier and
                // another's name finds the former.
                const auto named = byName.find (key);
                return named != byName.end() ? named->second : nullptr;
            }

        private:
            std::map<juce::String, juce::AudioProcessorParameter*> byId, byName;
        };

        /** Sets a hosted parameter to a value given as the plug-in normalises it (as preset files
            store values). A VST3 host passes normalised values through. An LV2 host knows only the
            plain range, without the plug-in's skew: the value goes as the plug-in's own text of it,
            which `ownParameters` (the plug-in's parameter set) gives. */
        void setPluginNormalised (juce::AudioProcessorParameter& parameter, const juce::String& id, float normalised,
                                  KavolineAudioProcessor* ownParameters)
        {
            // A null set selects the direct path. With a set, an identifier it does not know
            // leaves the parameter as it was.
            if (ownParameters == nullptr)
                parameter.setValue (normalised);
            else if (auto* own = ownParameters->apvts.getParameter (id))
                parameter.setValue (parameter.getValueForText (own->getText (normalised, 64)));
        }

        bool applyPreset (const juce::File& file, const ParameterIndex& index, KavolineAudioProcessor* ownParameters)
        {
            // Text that is not JSON, a missing "parameters" property and one that is not an object
            // all end as a null pointer here, so one check covers them.
            const auto json = juce::JSON::parse (file.loadFileAsString());
            const auto* values = json.getProperty ("parameters", {}).getDynamicObject();
            if (values == nullptr)
            {
                std::cerr << "render: no \"parameters\" object in " << file.getFullPathName() << "\n";
                return false;
            }

            int applied = 0, unknown = 0;
            for (const auto& [key, value] : values->getProperties())
            {
                if (auto* parameter = index.find (key.toString()))
                {
                    // The value is clamped because a normalised value has to lie between 0 and 1:
                    // a stored 1.3 is set as 1.
                    setPluginNormalised (*parameter, key.toString(), juce::jlimit (0.0f, 1.0f, (float) (double) value), ownParameters);
                    ++applied;
                }
                else
                {
                    // An unknown key is counted and reported but does not fail the command; the
                    // other values still apply.
                    ++unknown;
                }
            }

            std::cout << "preset " << file.getFileName() << ": " << applied << " parameters set";
            if (unknown > 0)
                std::cout << ", " << unknown << " not found in the plug-in";
            std::cout << "\n";
            return true;
        }

        bool applyParameter (const juce::String& assignment, const ParameterIndex& index)
        {
            // Splits at the first "=", so the value may contain more of them. Without any, the key
            // is the whole argument, which the message below then quotes.
            const auto key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
            auto* parameter = index.find (key);

            if (! assignment.contains ("=") || parameter == nullptr)
            {
                std::cerr << "render: no parameter " << key.quoted() << " (use ID=VALUE)\n";
                return false;
            }

            // The plug-in's own text conversion: ranges, skews and choice names stay its business.
            const auto normalised = parameter->getValueForText (text);
            // Written as a negated range test so that NaN, for which both comparisons are false,
            // is refused too.
            if (! (normalised >= 0.0f && normalised <= 1.0f))
            {
                std::cerr << "render: " << text.quoted() << " is not a value of " << key << "\n";
                return false;
            }

            parameter->setValue (normalised);
            std::cout << key << " = " << parameter->getText (normalised, 64) << "\n";
            return true;
        }

        // Redraws one terminal line by starting with a carriage return. The fraction must lie
        // between 0 and 1, since the count of blanks would otherwise go negative and turn into a
        // huge size. At 0.5 the bar has 20 marks and 20 blanks.
        void showProgress (double fraction)
        {
            constexpr int width = 40;
            const auto filled = (int) (fraction * width);
            std::printf ("\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                         std::string ((size_t) (width - filled), ' ').c_str(), (int) (fraction * 100.0));
            std::fflush (stdout);
        }

        bool writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
        {
            // FileOutputStream continues at the end of an existing file, so an old render has to
            // be removed first.
            target.deleteFile();
            auto stream = std::make_unique<juce::FileOutputStream> (target);
            if (! stream->openedOk())
                return false;

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                                 (unsigned int) audio.getNumChannels(), bits, {}, 0));
            // Without a writer, the stream still belongs to the unique_ptr, which closes it on
            // return.
            if (writer == nullptr)
                return false;

            stream.release(); // the writer owns it now
            // The writer's destructor completes the WAV header and deletes the stream as the
            // function returns.
            return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
    }

    int runRender (const juce::StringArray& args)
    {
        // Both cases print the same text, but a call without arguments counts as a usage error and
        // gives 2.
        if (args.contains ("--help") || args.isEmpty())
        {
            std::cout << renderUsage;
            return args.isEmpty() ? 2 : 0;
        }

        // Every option takes a value; the one argument left over, last, is the output path.
        juce::String output;
        // For "--bpm 90 out.wav", index 0 is an option and skips 90, and index 2 is last and
        // becomes the output. An option in last place has no value to skip, and its dashes keep it
        // from passing as the path, so it is reported.
        for (int i = 0; i < args.size(); ++i)
        {
            if (valueOptions.contains (args[i]) && i + 1 < args.size())
                ++i;
            else if (i == args.size() - 1 && ! args[i].startsWith ("--"))
                output = args[i];
            else
            {
                std::cerr << "render: unexpected " << args[i].quoted() << " (the output WAV path comes last)\n" << renderUsage;
                return 2;
            }
        }
        if (output.isEmpty())
        {
            std::cerr << "render: no output WAV path\n" << renderUsage;
            return 2;
        }

        // Input first: its sample rate is the default.
        juce::AudioBuffer<float> input;
        // Zero stands for no input file; the default rate, the length and the choice of source all
        // test it.
        double inputRate = 0.0;
        if (const auto inputPath = option (args, "--input"); inputPath.isNotEmpty()
            && ! readInput (juce::File::getCurrentWorkingDirectory().getChildFile (inputPath), input, inputRate))
        {
            std::cerr << "render: cannot read " << inputPath << "\n";
            return 1;
        }

        // Text that is not a number converts to 0, which the range checks below refuse for tempo,
        // rate, block size and bit depth alike.
        const auto bpm = option (args, "--bpm", "120").getDoubleValue();
        const auto sampleRate = option (args, "--sample-rate", inputRate > 0.0 ? juce::String (inputRate) : "48000").getDoubleValue();
        const auto blockSize = option (args, "--block", "512").getIntValue();

        const auto bits = option (args, "--bits", "24").getIntValue();
        if (bits != 16 && bits != 24 && bits != 32)
        {
            std::cerr << "render: --bits must be 16, 24 or 32\n";
            return 2;
        }

        if (bpm <= 0.0 || sampleRate < 8000.0 || blockSize < 1)
        {
            std::cerr << "render: --bpm, --sample-rate and --block must be positive (rate at least 8000)\n";
            return 2;
        }
        if (inputRate > 0.0 && ! juce::exactlyEqual (inputRate, sampleRate))
        {
            std::cerr << "render: the input is at " << inputRate << " Hz; resampling is not supported\n";
            return 2;
        }

        // A bar of four beats lasts 4 x 60 / bpm = 240 / bpm seconds. At 120 BPM that is 2 s, so
        // the default four bars take 8 s, or 384000 samples at 48000 Hz. An explicit --seconds
        // wins over --bars, and either wins over the input's length.
        auto seconds = 4 * 240.0 / bpm;
        if (args.contains ("--seconds"))
            seconds = option (args, "--seconds").getDoubleValue();
        else if (args.contains ("--bars"))
            seconds = option (args, "--bars").getDoubleValue() * 240.0 / bpm;
        else if (inputRate > 0.0)
            seconds = input.getNumSamples() / sampleRate;

        const auto numSamples = (int) std::round (seconds * sampleRate);
        if (numSamples < 1 || seconds > 3600.0)
        {
            std::cerr << "render: the length must be above 0 and at most an hour\n";
            return 2;
        }

        juce::String error;
        const auto pluginPath = option (args, "--plugin", defaultPluginPath());
        auto plugin = loadPlugin (pluginPath, sampleRate, blockSize, error);
        if (plugin == nullptr)
        {
            std::cerr << "render: " << error << "\n";
            return 1;
        }

        // Loading the plug-in has installed its factory presets, so the library is in place now.
        const ParameterIndex parameters (*plugin);
        if (const auto preset = option (args, "--preset"); preset.isNotEmpty())
        {
            const auto file = findPreset (preset);
            if (! file.existsAsFile())
            {
                std::cerr << "render: no preset " << preset.quoted() << " (a file, or a name in the preset library)\n";
                return 1;
            }
            // Stays null for VST3, which makes the preset values pass straight through. For LV2 it
            // is a second instance of the processor, used for its value texts and dropped once the
            // preset is applied.
            std::unique_ptr<KavolineAudioProcessor> ownParameters;
            if (isLv2 (*plugin))
                ownParameters = std::make_unique<KavolineAudioProcessor>();
            if (! applyPreset (file, parameters, ownParameters.get()))
                return 1;
        }

        // Assignments run from left to right, so the last one for a parameter stands. Stopping one
        // short of the end keeps args[i + 1] in range.
        for (int i = 0; i < args.size() - 1; ++i)
            if (args[i] == "--param" && ! applyParameter (args[i + 1], parameters))
                return 2;

        // The source: the input file (looped channels, silence past its end) or the test signal.
        const auto source = inputRate > 0.0 ? input : testSignal (sampleRate, numSamples);
        // Processing is in place, so the buffer needs room for whichever side has more channels,
        // and at least one.
        const auto numChannels = juce::jmax (1, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> audio (numChannels, numSamples);
        audio.clear();
        // Source channels repeat over the inputs: a mono file feeds both sides of a stereo input.
        // Channels beyond the inputs keep the silence from clear(), and a source longer than the
        // render is cut off.
        for (int ch = 0; ch < juce::jmin (numChannels, juce::jmax (plugin->getTotalNumInputChannels(), 1)); ++ch)
            audio.copyFrom (ch, 0, source, ch % source.getNumChannels(), 0, juce::jmin (numSamples, source.getNumSamples()));

        // Plays from position 0 at a fixed tempo in 4/4, moved on by the renderer.
        kavoline::test::TestPlayHead transport { bpm, 0.0, true };
        transport.clock = kavoline::test::TestPlayHead::Clock::samples;
        transport.sampleRate = sampleRate;
        transport.reportsTime = true;
        transport.reportsBarStart = true;
        transport.timeSignature = juce::AudioPlayHead::TimeSignature { 4, 4 };
        // The plug-in keeps only a pointer to the transport, which therefore has to stay alive
        // while blocks are processed.
        plugin->setPlayHead (&transport);
        plugin->prepareToPlay (sampleRate, blockSize);

        // Redrawing a line only makes sense on a terminal; output sent to a file or pipe gets no
        // progress bar.
        const auto showBar = isatty (STDOUT_FILENO) != 0;
        juce::MidiBuffer midi;
        const auto started = std::chrono::steady_clock::now();

        for (int start = 0; start < numSamples; start += blockSize)
        {
            // The last block may be shorter: 1000 samples in blocks of 512 give 512 and 488.
            const auto length = juce::jmin (blockSize, numSamples - start);
            // This buffer refers to a section of the full one without copying, so the plug-in's
            // output lands in place.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), numChannels, start, length);
            // A plug-in may leave events of its own in the buffer, and these must not come back as
            // input to the next block.
            midi.clear();
            plugin->processBlock (block, midi);
            // Advancing after the call lets each block see the position of its own first sample.
            transport.advance (length);

            // Draws on every 64th block: 384000 samples in blocks of 512 are 750 blocks and give
            // 12 updates.
            if (showBar && (start / blockSize) % 64 == 0)
                showProgress ((double) start / numSamples);
        }

        // Taken before resources are released and the file is written, so the speed reported
        // covers the processing loop and its progress output.
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        plugin->releaseResources();
        if (showBar)
        {
            showProgress (1.0);
            std::cout << "\n";
        }

        // Refers to the first channels of the same memory, as many as the plug-in has outputs, so
        // surplus input channels stay out of the file.
        juce::AudioBuffer<float> rendered (audio.getArrayOfWritePointers(), juce::jmax (1, plugin->getTotalNumOutputChannels()), numSamples);
        const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (output);
        if (! writeWav (target, rendered, sampleRate, bits))
        {
            std::cerr << "render: cannot write " << target.getFullPathName() << "\n";
            return 1;
        }

        // The floor of a nanosecond avoids dividing by zero on a very short run. Eight seconds
        // rendered in 0.04 s are shown as 200x.
        std::printf ("rendered %.2f s at %.0f Hz, block %d, %.1f BPM in %.3f s: %.0fx realtime\n%s\n", seconds, sampleRate,
                     blockSize, bpm, elapsed.count(), seconds / juce::jmax (elapsed.count(), 1.0e-9),
                     target.getFullPathName().toRawUTF8());
        return 0;
    }
}
