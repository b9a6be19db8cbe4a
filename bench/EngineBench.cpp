// ns per stereo sample and realtime factor of the audio callback, against the yardstick it has
// always been measured by: the bare scalar split with JUCE's Linkwitz-Riley filter (three splits and
// a weighted sum per channel and sample, no sequencer), measured in the same run. The callback is
// measured again with the editor's level display on (peaks gathered in the sample loop).
//
//   kavoline-engine-bench [Google Benchmark options]

#include "processor/PluginProcessor.h"
#include "processor/ParameterIds.h"
#include "TestPlayHead.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
    // The seed is fixed, so every call with the same length returns the same samples, between -0.5
    // and just under 0.5. The callback and the yardstick therefore process identical input at a
    // given block size.
    juce::AudioBuffer<float> noise (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        return buffer;
    }

    using kavoline::test::setPlain;

    namespace ids = kavoline::ids;

    // All four bands at work: Euclidean on two, own step counts and rates on the other two, swing 0.3.
    void configureBusy (KavolineAudioProcessor& processor)
    {
        setPlain (processor, ids::swing, 0.3f);
        // The levels repeat every five steps. Band 0 gets 0, 0.5, 1, 0.25, 0.75 (step 1 is 7 % 5 =
        // 2, and 2 / 4 = 0.5), and each further band starts one quarter higher, wrapping after 1.
        for (int band = 0; band < 4; ++band)
            for (int step = 0; step < 32; ++step)
                setPlain (processor, ids::step (band, step), (float) ((step * 7 + band) % 5) / 4.0f);

        setPlain (processor, ids::bandParameter (0, ids::band::eucOn), 1.0f);
        setPlain (processor, ids::bandParameter (0, ids::band::eucSteps), 16.0f);
        setPlain (processor, ids::bandParameter (0, ids::band::eucPulses), 5.0f);
        setPlain (processor, ids::bandParameter (1, ids::band::eucOn), 1.0f);
        setPlain (processor, ids::bandParameter (1, ids::band::eucSteps), 12.0f);
        setPlain (processor, ids::bandParameter (1, ids::band::eucPulses), 7.0f);
        setPlain (processor, ids::bandParameter (1, ids::band::eucOffset), 2.0f);
        setPlain (processor, ids::bandParameter (2, ids::band::steps), 12.0f);
        setPlain (processor, ids::bandParameter (2, ids::band::rate), 7.0f); // 1/8T
        setPlain (processor, ids::bandParameter (3, ids::band::steps), 7.0f);
        setPlain (processor, ids::bandParameter (3, ids::band::rate), 6.0f); // 1/32
    }

    // `withLevels`: the editor's per-band level display switched on, so the sample loop gathers peaks.
    void fullProcessBlock (benchmark::State& state, double sampleRate, int blockSize, bool withLevels)
    {
        // Google Benchmark may call this function several times while it settles on an iteration
        // count. Each call starts with a new processor, and the set-up stays outside the timed
        // loop.
        KavolineAudioProcessor processor;
        kavoline::test::TestPlayHead transport;
        configureBusy (processor);
        // This flag is the only difference between the "full" and "levels" runs, so their gap is
        // the cost of the display.
        processor.engine.scope.setEnabled (withLevels);
        processor.setPlayHead (&transport);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto input = noise (blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            // processBlock works in place, so without this copy each iteration would process its
            // own previous output. Passing true lets the buffer keep its memory instead of
            // allocating inside the timed loop. The yardstick makes the same copy, so both sides
            // carry its cost.
            buffer.makeCopyOf (input, true);
            processor.processBlock (buffer, midi);
            // The transport moves on by the block just processed, so the next callback does not
            // see the same position again.
            transport.advance (blockSize, sampleRate);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // An item is one stereo sample, so the two channels are not counted separately.
        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    }

    // The split is a tree: 500 Hz first, then 120 Hz on the lower half and 4000 Hz on the upper
    // half. That gives four bands: below 120, 120 to 500, 500 to 4000 and above 4000 Hz.
    void bareSplitAndSum (benchmark::State& state, double sampleRate, int blockSize)
    {
        juce::dsp::LinkwitzRileyFilter<float> midSplit, lowSplit, highSplit;
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };
        for (auto* filter : { &midSplit, &lowSplit, &highSplit })
            filter->prepare (spec);
        lowSplit.setCutoffFrequency (120.0f);
        midSplit.setCutoffFrequency (500.0f);
        highSplit.setCutoffFrequency (4000.0f);

        const auto input = noise (blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        const float gains[] { 0.9f, 0.8f, 0.7f, 0.6f };

        for (auto _ : state)
        {
            buffer.makeCopyOf (input, true);
            for (int i = 0; i < blockSize; ++i)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    auto* samples = buffer.getWritePointer (ch);
                    float lower, upper, sub, low, mid, high;
                    // This split has to come first because the other two take its outputs. Each
                    // call yields both sides of its crossover and advances the filter state kept
                    // for channel ch.
                    midSplit.processSample (ch, samples[i], lower, upper);
                    lowSplit.processSample (ch, lower, sub, low);
                    highSplit.processSample (ch, upper, mid, high);
                    samples[i] = ((sub * gains[0] + low * gains[1]) + mid * gains[2]) + high * gains[3];
                }
            }
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    }

    /** Prints Google Benchmark's own lines, then one table with the ratio of the two. */
    class TableReporter : public benchmark::ConsoleReporter
    {
    public:
        // Keeps the fastest repetition of each benchmark for printTable, which must run after the
        // benchmarks have finished.
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);
            for (const auto& run : runs)
            {
                // With repetitions, the library also reports aggregates such as mean and median.
                // They are skipped here, as are failed runs, so that only measured times compete
                // for the minimum.
                if (run.run_type != Run::RT_Iteration || run.error_occurred)
                    continue;
                // The function name is the registered name without the suffixes the library adds
                // for minimum time and repetitions, so perSample can rebuild it. A new entry
                // starts at 0.0, which the next step reads as "no time yet".
                auto& best = bestNs[run.run_name.function_name];
                const auto ns = run.GetAdjustedCPUTime(); // CPU time: the machine may be shared
                best = best > 0.0 ? std::min (best, ns) : ns;
            }
        }

        void printTable (const std::vector<double>& rates, const std::vector<int>& blocks) const
        {
            std::printf ("\n%-9s %-6s | %-22s | %-22s | %-5s | %-22s\n", "rate", "block", "full processBlock", "bare split+sum", "a/b",
                         "full, levels shown");
            std::printf ("%-9s %-6s | %-9s %-12s | %-9s %-12s |       | %-9s %-12s\n", "", "", "ns/sample", "x realtime", "ns/sample",
                         "x realtime", "ns/sample", "vs full");
            for (const auto rate : rates)
                for (const auto block : blocks)
                {
                    // The rates and blocks passed in must be the ones registered in main, since
                    // they form the lookup names.
                    const auto a = perSample ("full", rate, block), b = perSample ("split", rate, block);
                    const auto c = perSample ("levels", rate, block);
                    // One sample lasts 1e9 / rate ns, about 20833 at 48 kHz, so 100 ns per sample
                    // is about 208 times realtime. The last column is the extra cost of the level
                    // display: 110 against 100 ns prints +10.0 %.
                    std::printf ("%-9.0f %-6d | %-9.2f %-12.0f | %-9.2f %-12.0f | %-5.2f | %-9.2f %+.1f %%\n", rate, block, a,
                                 1.0e9 / rate / a, b, 1.0e9 / rate / b, a / b, c, (c / a - 1.0) * 100.0);
                }
        }

    private:
        // Turns the time of a whole block into time per sample: 51200 ns at a block of 512 gives
        // 100. A benchmark that did not run, for instance because of a filter option, gives 0.
        double perSample (const char* kind, double rate, int block) const
        {
            const auto name = juce::String (kind) + "/" + juce::String ((int) rate) + "/" + juce::String (block);
            const auto found = bestNs.find (name.toStdString());
            return found != bestNs.end() ? found->second / block : 0.0;
        }

        // Lowest CPU time of one iteration, that is of one whole block, in the registered unit of
        // nanoseconds. The key has the form "full/48000/512".
        std::map<std::string, double> bestNs;
    };
}

int main (int argc, char** argv)
{
    // The processor installs its factory presets below HOME: keep them out of the real home.
    char pattern[] = "/tmp/kavoline-bench-home-XXXXXX";
    // mkdtemp fills in the pattern and returns a pointer to that same array, so home stays valid
    // until main returns. HOME has to change before the first processor is created. Exit code 2
    // means this step failed, 1 means unknown arguments.
    const auto* home = mkdtemp (pattern);
    if (home == nullptr || setenv ("HOME", home, 1) != 0)
        return 2;

    // The inner scope shuts JUCE down before the temporary home is deleted.
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
        const std::vector<int> blocks { 32, 512, 4096 };

        for (const auto rate : rates)
            for (const auto block : blocks)
            {
                // perSample builds the same text to find its results, so the two formats must
                // change together.
                const auto suffix = "/" + std::to_string ((int) rate) + "/" + std::to_string (block);
                benchmark::RegisterBenchmark (("full" + suffix).c_str(), fullProcessBlock, rate, block, false)
                    ->Unit (benchmark::kNanosecond)->MinTime (0.3)->Repetitions (3);
                benchmark::RegisterBenchmark (("levels" + suffix).c_str(), fullProcessBlock, rate, block, true)
                    ->Unit (benchmark::kNanosecond)->MinTime (0.3)->Repetitions (3);
                benchmark::RegisterBenchmark (("split" + suffix).c_str(), bareSplitAndSum, rate, block)
                    ->Unit (benchmark::kNanosecond)->MinTime (0.3)->Repetitions (3);
            }

        benchmark::Initialize (&argc, argv);
        // Initialize has removed the options it knows. Anything left over is reported, and no
        // benchmark runs.
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
        {
            TableReporter reporter;
            benchmark::RunSpecifiedBenchmarks (&reporter);
            reporter.printTable (rates, blocks);
        }
        benchmark::Shutdown();
    }

    // Reached after rejected arguments too, so the folder does not stay behind.
    juce::File (home).deleteRecursively();
    return result;
}
