#pragma once

#include "EngineSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** Musical time for the sequencer: which step a position falls on, where a block's position
    comes from, and on which sample of a block each band's step changes. */
class KavolineStepClock
{
public:
    static constexpr int numBands = KavolineEngineSettings::numBands;

    /** The step (0..numSteps-1) that a position in quarter notes falls on. */
    static int calculateCurrentStep (double ppq, int rateIndex, int numSteps, float swing);

    /** The same step times `slicesPerStep` plus which of that many equal parts of the step
        (as long as swing makes it) the position falls in. */
    static int calculateSlice (double ppq, int rateIndex, int numSteps, float swing, int slicesPerStep)
    {
        return findSlice (ppq, rateIndex, numSteps, swing, slicesPerStep).index;
    }

    /** That slice and the positions where it starts and ends (empty before position 0). */
    struct Slice
    {
        int index = 0;
        double start = 0.0, end = 0.0;
    };

    static Slice findSlice (double ppq, int rateIndex, int numSteps, float swing, int slicesPerStep);

    /** Where a block starts and how fast it moves, in quarter notes. */
    struct BlockPosition
    {
        bool found = false;
        double ppq0 = 0.0, pps = 0.0;

        double at (int sample) const noexcept { return ppq0 + (double) sample * pps; }
    };

    /** The host's position while it plays; otherwise, with signal, the own clock at 120 BPM
        going on from `freeRunPosition`; otherwise none. */
    static BlockPosition findBlockPosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& host,
                                            bool signal, double freeRunPosition, double sampleRate);

    //==============================================================================
    /** Starts a block: each band's rate index and step count, and (if running) its step at the
        block's first sample. */
    void start (const BlockPosition& position, bool running, int length, const std::array<int, numBands>& rates,
                const std::array<int, numBands>& stepCounts, float swing);

    /** The first sample at which any band's step may change. */
    int nextEvent() const noexcept { return next; }

    /** At sample `sample` (>= nextEvent()): recomputes the bands due and returns a bit per band
        whose step changed. */
    int advance (int sample);

    int step (int band) const noexcept { return lastStep[(size_t) band]; }
    bool isRunning() const noexcept { return running; }

private:
    int nextStepChange (int band, int from) const;

    BlockPosition position;
    bool running = false;
    float swing = 0.0f;
    int length = 0;
    std::array<int, numBands> rate {}, steps {}, lastStep {}, nextCheck {};
    int next = 0;
};
