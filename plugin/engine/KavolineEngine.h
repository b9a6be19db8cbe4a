#pragma once

#include "BandScope.h"
#include "BandSplitter.h"
#include "DryWetMixer.h"
#include "EngineSettings.h"
#include "EuclideanPatterns.h"
#include "Gates.h"
#include "StepClock.h"

/** The audio engine: four bands, each gated by its own step sequencer in time with the host's
    transport (or an own clock at 120 BPM), summed and blended with the dry input.

    Everything here runs on the audio thread (prepare and reset never at the same time as
    process). It reads only the settings it is handed, allocates nothing and takes no lock.
*/
class KavolineEngine
{
public:
    static constexpr int numBands = KavolineEngineSettings::numBands;
    static constexpr int maxSteps = KavolineBandSettings::maxSteps;
    using Position = juce::Optional<juce::AudioPlayHead::PositionInfo>;

    /** Gates open, filters cleared, cutoffs, ramp times and patterns from the settings, the
        mixer at the settings' mix, the own clock back at position 0. */
    void prepare (double sampleRate, int maximumBlockSize, const KavolineEngineSettings& settings);

    /** Filter states cleared, the mixer's ramp ended, the own clock back at position 0. */
    void reset();

    /** What a block leaves for the editor. */
    struct BlockReport
    {
        bool processed = false;  // false for an empty block or an engine not prepared
        bool hasSignal = false;
        bool running = false;    // a position and signal: the steps below were played
        std::array<int, numBands> currentStep {};
    };

    /** Processes the first two channels of `buffer` in place; further channels stay as they are. */
    BlockReport process (juce::AudioBuffer<float>& buffer, const KavolineEngineSettings& settings, const Position& hostPosition);

    /** The step (0..numSteps-1) that a position in quarter notes falls on. */
    static int calculateCurrentStep (double ppq, int rateIndex, int numSteps, float swing)
    {
        return KavolineStepClock::calculateCurrentStep (ppq, rateIndex, numSteps, swing);
    }

    /** Spreads `pulses` over `steps` cells as evenly as possible, rotated left by `offset`. */
    static KavolineEuclideanPatterns::Pattern generateEuclidean (int steps, int pulses, int offset)
    {
        return KavolineEuclideanPatterns::generateEuclidean (steps, pulses, offset);
    }

    /** The gain band `band` aims for on `step`, from its settings and its Euclidean pattern. */
    float getTargetGainForBand (const KavolineEngineSettings& settings, int band, int step) const;

    /** Recomputes all four bands' Euclidean patterns from the settings. */
    void updateEuclideanPatterns (const KavolineEngineSettings& settings) { euclidean.updateEuclideanPatterns (settings); }

    /** A band's effective rate index and step count under the global ones. */
    static int effectiveRateIndex (const KavolineEngineSettings& settings, int band);
    static int effectiveStepCount (const KavolineEngineSettings& settings, int band);

    KavolineBandSplitter splitter;
    KavolineGates gates;
    KavolineEuclideanPatterns euclidean;
    KavolineDryWetMixer dryWetMixer;
    KavolineBandScope scope;             // levels for the editor, gathered only while it asks

    double freeRunPosition = -1.0;       // where the own clock goes on, in quarter notes
    double currentSampleRate = 44100.0;
    std::array<int, numBands> currentStep {};

private:
    static double measureInputLevel (const juce::AudioBuffer<float>& buffer);
    void startSteps (const KavolineEngineSettings& settings, const KavolineStepClock::BlockPosition& position, bool running, int length);
    template <bool gatherLevels>
    void processSamples (juce::AudioBuffer<float>& buffer, const KavolineEngineSettings& settings);

    KavolineStepClock clock;
    bool prepared = false;
};
