// One hour of audio through the processor, rendered offline at a moving tempo with transport loops
// and stops. Checks that the published steps still match the ppq arithmetic at the end exactly as
// at the start (no drift), and that the output stays sane.
#include "processor/PluginProcessor.h"
#include "processor/ParameterIds.h"
#include "TestPlayHead.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
    constexpr double sampleRate = 48000.0, soakRate = sampleRate;

    /** A host transport that plays at a slowly moving tempo, loops a region and now and then stops. */
    class MovingTransport : public kavoline::test::TestPlayHead
    {
    public:
        MovingTransport()
        {
            sampleRate = soakRate;
            loop = Loop { 64.0, 4096.0 }; // bars 1 to 1024, back to bar 17
        }

        double seconds = 0.0;

        /** Moves on by one block, then sets the tempo and play state of the next. */
        void move (int numSamples)
        {
            advance (numSamples);

            seconds += numSamples / sampleRate;
            bpm = 120.0 + 50.0 * std::sin (seconds * juce::MathConstants<double>::twoPi / 317.0);
            playing = std::fmod (seconds, 97.0) < 90.0; // a seven-second stop every 97 seconds
        }
    };

    struct Window { double fromSeconds, toSeconds; long blocks = 0, mismatches = 0; };

    using kavoline::test::setPlain;

    namespace ids = kavoline::ids;

    /** Four bands at different rates and step counts, two of them Euclidean, with swing. */
    void configure (KavolineAudioProcessor& p)
    {
        setPlain (p, ids::swing, 0.3f);
        setPlain (p, ids::rate, 4);
        setPlain (p, ids::bandParameter (1, ids::band::rate), 7);     // 1/8T
        setPlain (p, ids::bandParameter (2, ids::band::steps), 7);
        setPlain (p, ids::bandParameter (3, ids::band::rate), 9);     // 1/4D
        setPlain (p, ids::bandParameter (3, ids::band::steps), 5);
        setPlain (p, ids::bandParameter (0, ids::band::eucOn), 1);
        setPlain (p, ids::bandParameter (2, ids::band::eucOn), 1);
        setPlain (p, ids::bandParameter (2, ids::band::eucPulses), 3);
        for (int b = 0; b < 4; ++b)
            for (int s = 0; s < 32; s += 2)
                setPlain (p, ids::step (b, s), 1.0f);
    }

    int expectedStep (KavolineAudioProcessor& p, int band, double ppq)
    {
        const auto globalRate = (int) p.rateParam->load();
        const auto bandRate = (int) p.bandParams[(size_t) band].rate->load();
        const auto rate = bandRate == 0 ? globalRate : bandRate - 1;
        const auto bandSteps = (int) p.bandParams[(size_t) band].steps->load();
        const auto steps = bandSteps < 2 ? (int) p.stepsParam->load() : juce::jmin (bandSteps, 32);
        return KavolineAudioProcessor::calculateCurrentStep (ppq, rate, steps, p.swingParam->load());
    }
}

int main (int argc, char** argv)
{
    const auto hours = argc > 1 ? std::atof (argv[1]) : 1.0;

    // The processor installs its factory presets below the home folder: keep that out of the real one.
    char pattern[] = "/tmp/kavoline-soak-home-XXXXXX";
    if (mkdtemp (pattern) == nullptr || setenv ("HOME", pattern, 1) != 0)
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    int result = 0;
    {
        KavolineAudioProcessor processor;
        configure (processor);
        MovingTransport transport;
        processor.setPlayHead (&transport);
        processor.prepareToPlay (sampleRate, 1024);

        juce::AudioBuffer<float> buffer (2, 1024);
        juce::MidiBuffer midi;
        juce::Random random (7);
        double phase = 0.0, ownClock = -1.0;

        const auto total = hours * 3600.0;
        Window windows[] { { 0.0, 300.0 }, { total - 300.0, total } };
        long badSamples = 0, loudSamples = 0;
        const auto started = juce::Time::getMillisecondCounterHiRes();

        while (transport.seconds < total)
        {
            // Never silent, even in a one-sample block: the sequencer runs only on signal.
            const auto n = 1 + random.nextInt (1024);
            for (int i = 0; i < n; ++i, phase += 0.0457)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.25f + 0.15f * (float) std::sin (phase * (ch + 1)) + 0.1f * (random.nextFloat() - 0.5f));

            // Where the last sample of this block lies, by the host's position or the own 120 BPM clock.
            const bool playing = transport.playing;
            const auto start = playing ? transport.ppq.load() : juce::jmax (0.0, ownClock);
            const auto pps = (playing ? transport.bpm.load() : 120.0) / (sampleRate * 60.0);
            const auto last = start + (n - 1) * pps;

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            processor.processBlock (block, midi);
            ownClock = start + n * pps;

            for (auto& w : windows)
                if (transport.seconds >= w.fromSeconds && transport.seconds < w.toSeconds)
                {
                    ++w.blocks;
                    for (int b = 0; b < 4; ++b)
                        if (processor.currentStep[(size_t) b].load() != expectedStep (processor, b, last))
                            ++w.mismatches;
                }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const auto x = block.getSample (ch, i);
                    if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL) ++badSamples;
                    else if (std::abs (x) > 4.0f) ++loudSamples;
                }

            transport.move (n);
        }

        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        std::cout << "soak: " << total << " s of audio at 48 kHz in " << seconds << " s (" << total / seconds << "x realtime)\n";
        for (const auto& w : windows)
            std::cout << "  " << w.fromSeconds << "-" << w.toSeconds << " s: " << w.blocks << " blocks, "
                      << w.mismatches << " step mismatches against the ppq arithmetic\n";
        std::cout << "  bad samples: " << badSamples << ", samples beyond +-4: " << loudSamples << std::endl;

        result = (windows[0].mismatches == 0 && windows[1].mismatches == 0 && badSamples == 0 && loudSamples == 0) ? 0 : 1;
        std::cout << (result == 0 ? "soak: clean" : "soak: FAILED") << std::endl;
    }
    juce::File (pattern).deleteRecursively();
    return result;
}
