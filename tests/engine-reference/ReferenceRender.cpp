/*
 * Produces repeatable renders of the processor and reduces them to digests that can be stored and
 * compared. For each case, render resets the processor, loads the preset and plays seeded noise
 * through it block by block while Automation moves parameters and a test play head moves the
 * transport. digest keeps a sparse set of samples plus sums over chunks, write and read store
 * these per preset, and compare measures how far two digests lie apart. Changes to the script, the
 * noise, the transport events or the case order invalidate stored files, because all of them shape
 * the expected output.
 */
#include "ReferenceRender.h"
#include "processor/ParameterIds.h"
#include "TestPlayHead.h"

#include <cmath>
#include <map>

namespace kavoline::reference
{
    namespace
    {
        constexpr double pi = juce::MathConstants<double>::pi;
        // Eight characters plus the terminator; write and read use only the eight.
        constexpr char magic[] = "KVLREF01";
        namespace ids = kavoline::ids;

        /** Where the script stands at time t (seconds) of the render. */
        bool within (double t, double from, double to) { return t >= from * renderSeconds && t < to * renderSeconds; }

        /** Sets a parameter to a plain value unless it holds that value already. */
        void setPlain (KavolineAudioProcessor& processor, const juce::String& id, float plain)
        {
            // Takes the value in the parameter's own units and converts it, since the host-facing
            // setter expects 0 to 1.
            auto* parameter = processor.apvts.getParameter (id);
            jassert (parameter != nullptr);
            const auto normalised = parameter->convertTo0to1 (plain);
            // The script runs before every block, which at block size 1 means every sample, so
            // unchanged values must not notify the host each time.
            if (! juce::exactlyEqual (normalised, parameter->getValue()))
                parameter->setValueNotifyingHost (normalised);
        }

        float plainValue (KavolineAudioProcessor& processor, const juce::String& id)
        {
            // The raw value is already in plain units, so it can go back through setPlain
            // unchanged.
            return processor.apvts.getRawParameterValue (id)->load();
        }

        juce::String band (int b, const char* suffix) { return kavoline::ids::bandParameter (b, suffix); }
        juce::String step (int b, int s) { return kavoline::ids::step (b, s); }

        /** The parameter script, as a host's automation lanes: a function of time only, applied
            before each block. The preset's own values come back outside the script's windows. */
        class Automation
        {
        public:
            // Takes a snapshot of the values in force now, so the preset has to be loaded before
            // this object is made.
            explicit Automation (KavolineAudioProcessor& p) : processor (p)
            {
                for (const auto* id : { ids::mix, ids::rate, ids::swing, ids::attack, ids::release, ids::crossover1, ids::crossover2, ids::crossover3 })
                    base[id] = plainValue (p, id);
                for (int b = 0; b < 4; ++b)
                    for (const auto* suffix : ids::band::suffixes)
                        base[band (b, suffix)] = plainValue (p, band (b, suffix));
            }

            // Each value is worked out from t and the snapshot, not from the parameter's present
            // value, so nothing accumulates from block to block. Block size still matters: at 44.1
            // kHz, blocks of 4096 sample the script only about every 93 ms, so each size needs its
            // own reference.
            void apply (double t)
            {
                // Crossovers always moving: the lowest sweeps up past the middle one, the top one dips.
                const auto sweep = std::pow (std::sin (pi * t / renderSeconds), 2.0);
                // The factor climbs from 1 to 2^4 = 16 at mid-render and returns to 1.
                set (ids::crossover1, base[ids::crossover1] * (float) std::pow (2.0, 4.0 * sweep));
                // Half an octave either way, a factor of about 0.71 to 1.41, once every 0.13 s.
                set (ids::crossover2, base[ids::crossover2] * (float) std::pow (2.0, 0.5 * std::sin (2.0 * pi * t / 0.13)));
                // Dips to 2^-1.5, about 0.35 of the preset's value, at one quarter and three
                // quarters of the render.
                set (ids::crossover3, base[ids::crossover3] * (float) std::pow (2.0, -1.5 * std::pow (std::sin (2.0 * pi * t / renderSeconds), 2.0)));

                set (ids::swing, within (t, 0.3, 0.7) ? 0.65f : base[ids::swing]);
                set (ids::attack, within (t, 0.25, 0.5) ? 0.5f : base[ids::attack]);
                set (ids::release, within (t, 0.25, 0.5) ? 40.0f : base[ids::release]);
                set (ids::mix, within (t, 0.5, 0.7) ? 0.6f : base[ids::mix]);

                // Every rate: the global one and two bands' own rates step through all ten items.
                if (within (t, 0.35, 0.65))
                {
                    // The window spans 30 % of the render and each item lasts 3 %, so k runs from
                    // 0 to 9. Band values are shifted by one, to 1..10, as band 0 holds 0
                    // meanwhile. At k = 8 the global rate is 8, band 1 gets 1 + 11 % 10 = 2 and
                    // band 2 gets 1 + 14 % 10 = 5.
                    const auto k = (int) ((t - 0.35 * renderSeconds) / (0.03 * renderSeconds));
                    set (ids::rate, (float) (k % 10));
                    set (band (0, ids::band::rate), 0.0f);
                    set (band (1, ids::band::rate), (float) (1 + (k + 3) % 10));
                    set (band (2, ids::band::rate), (float) (1 + (k + 6) % 10));
                }
                else
                {
                    // Outside the window all four rates return to the preset, including band 0's,
                    // which was held at 0.
                    for (const auto& id : { juce::String (ids::rate), band (0, ids::band::rate), band (1, ids::band::rate), band (2, ids::band::rate) })
                        set (id, base[id]);
                }

                // Euclidean bands: band 0 with moving settings, band 2 switched on for a while, band 3 its own count.
                const auto euclidean = within (t, 0.55, 0.9);
                set (band (0, ids::band::eucOn), euclidean ? 1.0f : base[band (0, ids::band::eucOn)]);
                // Step counts run from 5 to 16, changing every 25 ms. The 3 pulses and the offsets
                // of 0 to 4 set below therefore stay under the smallest count.
                set (band (0, ids::band::eucSteps), euclidean ? (float) (5 + (int) (t * 40.0) % 12) : base[band (0, ids::band::eucSteps)]);
                set (band (0, ids::band::eucPulses), euclidean ? 3.0f : base[band (0, ids::band::eucPulses)]);
                set (band (0, ids::band::eucOffset), euclidean ? (float) ((int) (t * 25.0) % 5) : base[band (0, ids::band::eucOffset)]);
                set (band (2, ids::band::eucOn), within (t, 0.6, 0.8) ? 1.0f : base[band (2, ids::band::eucOn)]);
                set (band (3, ids::band::steps), within (t, 0.7, 1.0) ? 7.0f : base[band (3, ids::band::steps)]);

                set (band (1, ids::band::phaseOffset), within (t, 0.5, 1.0) ? (float) ((int) (t * 30.0) % 8) : base[band (1, ids::band::phaseOffset)]);
                // A sine between 0 and 1 with a period of 70 ms, so the depth keeps moving between
                // blocks.
                set (band (2, ids::band::depth), within (t, 0.4, 0.8) ? (float) (0.5 + 0.5 * std::sin (2.0 * pi * t / 0.07)) : base[band (2, ids::band::depth)]);
                set (band (3, ids::band::enable), within (t, 0.45, 0.5) ? 0.0f : base[band (3, ids::band::enable)]);

                // Someone drawing steps while it plays, from 15 % on: one cell per band every 10 ms.
                if (t >= 0.15 * renderSeconds)
                {
                    // k counts 10 ms slots, so blocks within one slot write the same cell and
                    // value again. As 5 and 32 share no factor, 32 successive slots reach every
                    // cell of a band once. For k = 20 and band 1 the cell is (100 + 3) % 32 = 7
                    // and the value 141 % 5 / 4 = 0.25. Drawn cells are not put back later in the
                    // render.
                    const auto k = (int) (t / 0.01);
                    for (int b = 0; b < 4; ++b)
                        set (step (b, (k * 5 + b * 3) % 32), (float) ((k * 7 + b) % 5) / 4.0f);
                }
            }

        private:
            void set (const juce::String& id, float plain) { setPlain (processor, id, plain); }

            KavolineAudioProcessor& processor;
            // Preset values by parameter id. Looking up an id that the constructor did not store
            // would quietly give 0, so a newly scripted parameter has to be added there too.
            std::map<juce::String, float> base;
        };

        /** Noise on both channels (independent), silent for a stretch so the sequencer idles. */
        juce::AudioBuffer<float> input (double sampleRate)
        {
            const auto numFrames = (int) std::lround (renderSeconds * sampleRate);
            juce::AudioBuffer<float> buffer (2, numFrames);
            // The fixed seed makes the noise the same on every run, which the stored references
            // depend on.
            juce::Random random (20250101);

            for (int i = 0; i < numFrames; ++i)
            {
                const auto t = i / sampleRate;
                const auto silent = within (t, 0.2, 0.25);
                // Samples lie between -0.5 and 0.5. No random number is drawn during the silence,
                // and the channels take turns within a frame, so changing either detail shifts the
                // noise that follows.
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, silent ? 0.0f : random.nextFloat() - 0.5f);
            }

            return buffer;
        }
    }

    const std::vector<double>& sampleRates()
    {
        static const std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
        return rates;
    }

    const std::vector<int>& blockSizes()
    {
        // From single samples to large blocks, with 37 as a size that is no power of two.
        static const std::vector<int> sizes { 1, 37, 512, 4096 };
        return sizes;
    }

    std::vector<Case> casesOf (int preset)
    {
        std::vector<Case> cases;
        // Rates are the outer loop, so the index is rate * 4 + size: 48 kHz with block 512 is 1 *
        // 4 + 2 = 6. Stored cases are matched by this index, so new rates or sizes change what it
        // means.
        for (const auto rate : sampleRates())
            for (const auto size : blockSizes())
                cases.push_back ({ preset, rate, size });
        return cases;
    }

    int secondPrepareFrame (const Case& c)
    {
        // Finds the first block start at or after 80 % of the render. It has to be a block start
        // because render compares it with its loop position for equality. If the 80 % mark were
        // frame 1000, blocks of 512 would give 1024 and blocks of 37 would give 1036.
        auto start = 0;
        while (start / c.sampleRate < 0.8 * renderSeconds)
            start += c.blockSize;
        return start;
    }

    juce::AudioBuffer<float> render (KavolineAudioProcessor& processor, const Case& c)
    {
        const auto prepareAgainAt = secondPrepareFrame (c);
        // The same processor may have played another case before. Resetting everything first means
        // that a parameter the preset leaves alone has its default, not a value left behind by the
        // last script.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        processor.loadPreset (c.preset);

        // Plays from a fixed position and moves on by each block's length.
        kavoline::test::TestPlayHead transport { 174.0, -0.05, true };
        // Comes after loadPreset, so the snapshot holds this preset's values, and before the first
        // apply changes them.
        Automation automation (processor);
        processor.setPlayHead (&transport);
        processor.prepareToPlay (c.sampleRate, c.blockSize);

        auto audio = input (c.sampleRate);
        juce::MidiBuffer midi;
        // Each flag makes its transport event happen once. The time conditions stay true after
        // they are first met, so without the flags the position would be set back before every
        // later block.
        bool jumped = false, slowed = false, stopped = false, restarted = false;

        for (int start = 0; start < audio.getNumSamples(); start += c.blockSize)
        {
            const auto t = start / c.sampleRate;
            automation.apply (t);

            // The transport: pre-roll, a jump across a bar line, a tempo change, a stop (the own
            // clock runs), a release and prepare as hosts do on stop, and a restart elsewhere.
            if (! jumped && t >= 0.45 * renderSeconds)
                std::tie (jumped, transport.ppq) = std::make_tuple (true, 7.85);
            if (! slowed && t >= 0.6 * renderSeconds)
                std::tie (slowed, transport.bpm) = std::make_tuple (true, 97.0);
            if (! stopped && t >= 0.75 * renderSeconds)
                std::tie (stopped, transport.playing) = std::make_tuple (true, false);
            // Falls between the stop at 75 % and the restart at 85 %, so the processor is prepared
            // again while the transport stands still. The block at this position is then processed
            // as usual.
            if (start == prepareAgainAt)
            {
                processor.releaseResources();
                processor.prepareToPlay (c.sampleRate, c.blockSize);
            }
            if (! restarted && t >= 0.85 * renderSeconds)
            {
                restarted = true;
                transport.playing = true;
                transport.ppq = 31.9;
                transport.bpm = 140.0;
            }

            // The last block is shorter when the length is not a multiple of the block size.
            const auto length = juce::jmin (c.blockSize, audio.getNumSamples() - start);
            // The view points into audio's own memory, so processing happens in place and the
            // input buffer ends up as the returned output.
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            processor.processBlock (view, midi);
            // Moves on only after processing, by the block's real length, so the next block sees
            // the position of its own first frame.
            transport.advance (length, c.sampleRate);
        }

        processor.releaseResources();
        // The play head is local to this function, so the processor must let go of it before
        // returning.
        processor.setPlayHead (nullptr);
        return audio;
    }

    Digest digest (const juce::AudioBuffer<float>& output, double sampleRate)
    {
        Digest d;
        d.numChannels = output.getNumChannels();
        d.numFrames = output.getNumSamples();
        d.firstFrame = (int) std::ceil (skippedSeconds * sampleRate);

        // Keeps one frame in frameStride, channels interleaved: with two channels, frame k sits at
        // 2k and 2k + 1. compare relies on this layout to get back from an index to a frame.
        for (int i = d.firstFrame; i < d.numFrames; i += frameStride)
            for (int ch = 0; ch < d.numChannels; ++ch)
                d.frames.push_back (output.getSample (ch, i));

        // Every sample from firstFrame on enters exactly one sum, so a change between two kept
        // frames still leaves a trace. Adding in double keeps rounding small over a chunk.
        for (int from = d.firstFrame; from < d.numFrames; from += chunkFrames)
            for (int ch = 0; ch < d.numChannels; ++ch)
            {
                auto sum = 0.0;
                for (int i = from; i < juce::jmin (d.numFrames, from + chunkFrames); ++i)
                    sum += output.getSample (ch, i);
                d.sums.push_back (sum);
            }

        return d;
    }

    juce::File fileFor (const juce::File& folder, int preset)
    {
        // Two digits at least: preset 2 is stored as preset-02.kref.gz.
        return folder.getChildFile ("preset-" + juce::String (preset).paddedLeft ('0', 2) + ".kref.gz");
    }

    bool write (const juce::File& file, const PresetRenders& renders)
    {
        // The layout is the magic, the preset and the case count, then per case the rate, eight
        // ints, the kept samples and the sums. read takes the fields in this same order, so both
        // have to change together.
        juce::MemoryOutputStream raw;
        raw.write (magic, 8);
        raw.writeInt (renders.preset);
        raw.writeInt ((int) renders.cases.size());

        for (const auto& [c, d] : renders.cases)
        {
            raw.writeDouble (c.sampleRate);
            // Stride and chunk length are stored so that read can turn down a file made with other
            // settings.
            for (const auto value : { c.blockSize, d.numChannels, d.numFrames, d.firstFrame, frameStride, chunkFrames,
                                      (int) d.frames.size(), (int) d.sums.size() })
                raw.writeInt (value);
            for (const auto x : d.frames)
                raw.writeFloat (x);
            for (const auto x : d.sums)
                raw.writeDouble (x);
        }

        juce::MemoryBlock compressed;
        {
            // The inner scope matters: gzip writes its remaining data when destroyed, then sink
            // trims the block to the size written. Only after both are gone is compressed
            // complete.
            juce::MemoryOutputStream sink (compressed, false);
            juce::GZIPCompressorOutputStream gzip (sink, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
            gzip.write (raw.getData(), raw.getDataSize());
        }

        return file.replaceWithData (compressed.getData(), compressed.getSize());
    }

    std::optional<PresetRenders> read (const juce::File& file)
    {
        juce::FileInputStream source (file);
        if (! source.openedOk())
            return std::nullopt;

        // The false leaves ownership with source, a local object that the stream must not delete.
        juce::GZIPDecompressorInputStream gzip (&source, false, juce::GZIPDecompressorInputStream::gzipFormat);
        juce::MemoryBlock data;
        gzip.readIntoMemoryBlock (data);
        // Reads straight from data without a copy, so data has to outlive this stream.
        juce::MemoryInputStream in (data, false);

        char header[8] {};
        // A file too short to hold the header is refused in the same way as one with a different
        // header.
        if (in.read (header, 8) != 8 || std::memcmp (header, magic, 8) != 0)
            return std::nullopt;

        PresetRenders renders;
        renders.preset = in.readInt();
        const auto numCases = in.readInt();

        // Stops early when the data runs out; the count check after the loop then refuses the
        // file.
        for (int k = 0; k < numCases && ! in.isExhausted(); ++k)
        {
            // The braces guarantee that the rate is read before the block size; ordinary function
            // arguments would have no fixed order.
            Case c { renders.preset, in.readDouble(), in.readInt() };
            Digest d;
            d.numChannels = in.readInt();
            d.numFrames = in.readInt();
            d.firstFrame = in.readInt();
            const auto stride = in.readInt(), chunk = in.readInt();
            const auto numKept = in.readInt(), numSums = in.readInt();

            // Checks the counts before they drive the loops: 10 samples and 2 sums need 10 * 4 + 2
            // * 8 = 56 bytes. The negative tests come first because the casts would turn a
            // negative count into a huge one.
            if (stride != frameStride || chunk != chunkFrames || numKept < 0 || numSums < 0
                || (size_t) numKept * 4 + (size_t) numSums * 8 > (size_t) in.getNumBytesRemaining())
                return std::nullopt;

            for (int i = 0; i < numKept; ++i)
                d.frames.push_back (in.readFloat());
            for (int i = 0; i < numSums; ++i)
                d.sums.push_back (in.readDouble());

            renders.cases.emplace_back (c, std::move (d));
        }

        // Requires exactly the announced number of cases and no bytes after them. A negative count
        // fails here too, as the loop never ran.
        if ((int) renders.cases.size() != numCases || ! in.isExhausted())
            return std::nullopt;

        return renders;
    }

    Difference compare (const Digest& expected, const Digest& actual, int skipFrom, int skipped)
    {
        // True when two half-open ranges overlap. With 200 frames skipped from 1000, frame 1199 is
        // left out and 1200 is compared, and a chunk that only partly reaches into the range is
        // dropped whole, since its sum cannot be split.
        const auto isSkipped = [&] (int from, int length) { return from < skipFrom + skipped && skipFrom < from + length; };
        Difference difference;
        difference.sameShape = expected.numChannels == actual.numChannels && expected.numFrames == actual.numFrames
                            && expected.firstFrame == actual.firstFrame && expected.frames.size() == actual.frames.size()
                            && expected.sums.size() == actual.sums.size();
        // The loops index both digests by the expected sizes, so unequal shapes stop here. The
        // differences are not measured then, and callers must look at sameShape first.
        if (! difference.sameShape)
            return difference;

        // Kept frame k is frame firstFrame + k * frameStride; chunk k covers chunkFrames frames from
        // firstFrame + k * chunkFrames, the last one possibly fewer.
        const auto channels = (size_t) juce::jmax (1, expected.numChannels);
        // Dividing by the channel count undoes the interleaving: with two channels, index 5 is
        // channel 1 of kept frame 2.
        for (size_t i = 0; i < expected.frames.size(); ++i)
            if (! isSkipped (expected.firstFrame + (int) (i / channels) * frameStride, 1))
                difference.frame = std::max (difference.frame, std::abs ((double) expected.frames[i] - (double) actual.frames[i]));

        for (size_t i = 0; i < expected.sums.size(); ++i)
        {
            const auto from = expected.firstFrame + (int) (i / channels) * chunkFrames;
            const auto length = juce::jmin (chunkFrames, expected.numFrames - from);
            if (isSkipped (from, length))
                continue;
            // Divided by the chunk's own length, so a short last chunk is judged on the same
            // scale. A single sample off by 0.01 in a chunk of 500 frames counts as 0.00002.
            difference.chunk = std::max (difference.chunk, std::abs (expected.sums[i] - actual.sums[i]) / juce::jmax (1, length));
        }

        return difference;
    }
}
