#pragma once

#include "processor/PluginProcessor.h"

#include <optional>
#include <vector>

/** Renders that pin down the sound of the audio callback: every factory preset at several
    sample rates and block sizes, driven by one fixed input, transport and parameter script.
    The renderer tool writes them into the repository; the equivalence test renders again and
    compares. Both use this file, so the script cannot drift between the two. */
namespace kavoline::reference
{
    struct Case
    {
        int preset;
        double sampleRate;
        int blockSize;
    };

    /** Seconds rendered per case, and the start that is not kept (the mixer's first ramp). */
    constexpr double renderSeconds = 0.4;
    constexpr double skippedSeconds = 0.05;

    /** Every stride-th frame is kept whole; every chunk of frames is kept as its sum per channel.
        17 is prime, so over a render the kept frames fall on every position within a block. */
    constexpr int frameStride = 17;
    constexpr int chunkFrames = 128;

    /** The sample rates and block sizes rendered for each preset, in file order. */
    const std::vector<double>& sampleRates();
    const std::vector<int>& blockSizes();

    /** The cases of one preset, in file order. */
    std::vector<Case> casesOf (int preset);

    /** The processor's output for one case: a fresh render from the preset on a fresh processor. */
    juce::AudioBuffer<float> render (KavolineAudioProcessor& processor, const Case& c);

    /** What is kept of one render. */
    struct Digest
    {
        int numChannels = 0, numFrames = 0, firstFrame = 0;
        std::vector<float> frames;   // kept frames, channels interleaved
        std::vector<double> sums;    // per chunk, channels interleaved
    };

    Digest digest (const juce::AudioBuffer<float>& output, double sampleRate);

    /** One preset's cases with their digests, as stored. */
    struct PresetRenders
    {
        int preset = 0;
        std::vector<std::pair<Case, Digest>> cases;
    };

    juce::File fileFor (const juce::File& folder, int preset);
    bool write (const juce::File& file, const PresetRenders& renders);
    std::optional<PresetRenders> read (const juce::File& file);

    /** The frame at which the script releases and prepares the processor again (a block start). */
    int secondPrepareFrame (const Case& c);

    /** The largest differences between two digests of the same case. */
    struct Difference
    {
        double frame = 0.0;  // largest |a - b| over the kept frames
        double chunk = 0.0;  // largest |a - b| over the chunk sums, divided by the chunk length
        bool sameShape = true;
    };

    /** Compares all kept frames and chunks except those within `skipped` frames from `skipFrom`. */
    Difference compare (const Digest& expected, const Digest& actual, int skipFrom = 0, int skipped = 0);
}
