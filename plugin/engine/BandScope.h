#pragma once

#include "EngineSettings.h"
#include "StepClock.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>

/** Each band's peak level before and after its gate over the last pass through its pattern, in
    slices of a step, for the editor to draw behind the step cells.

    The audio thread is the only writer: it keeps the peak of the slice it is in and stores it,
    overwriting what the previous pass left there. The message thread only reads. Nothing is
    gathered unless the editor has switched it on.
*/
class KavolineBandScope
{
public:
    static constexpr int numBands = KavolineEngineSettings::numBands;
    static constexpr int maxSteps = KavolineBandSettings::maxSteps;
    static constexpr int slicesPerStep = 8;
    static constexpr int slicesPerBand = maxSteps * slicesPerStep;

    /** Peaks are gathered over this many samples, then stored in the slice the middle sample falls in. */
    static constexpr int chunkLength = 64;

    using Lanes = juce::dsp::SIMDRegister<float>;

    //==============================================================================
    // Message thread

    void setEnabled (bool shouldGather) noexcept { enabled.store (shouldGather, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    /** Linear peaks (0 and up) of `band`'s slice (step * slicesPerStep + sub-slice). */
    float before (int band, int slice) const noexcept { return peaks[index (band, slice)].before.load (std::memory_order_relaxed); }
    float after (int band, int slice) const noexcept { return peaks[index (band, slice)].after.load (std::memory_order_relaxed); }

    /** Goes up whenever anything was stored: a reader that saw the same count has nothing new to look at. */
    uint32_t changeCount() const noexcept { return stores.load (std::memory_order_acquire); }

    //==============================================================================
    // Audio thread

    /** The slice (step * slicesPerStep + sub-slice) a position in quarter notes falls on. */
    static int calculateSlice (double ppq, int rateIndex, int numSteps, float swing) noexcept;

    /** Takes a block's timing; without a position (`found` false) nothing is gathered in this block. */
    void startBlock (const KavolineStepClock::BlockPosition& position, bool found, const std::array<int, numBands>& rates,
                     const std::array<int, numBands>& stepCounts, float swing) noexcept;

    /** True when the sample loop of this block should gather. */
    bool gathering() const noexcept { return active; }

    /** Keeps sample `k` of the current chunk: the bands before their gains, in the splitter's lanes
        (bands (0, 2, 0, 2) and (1, 3, 1, 3) for the left and the right channel). The sample loop
        has no registers to spare for running peaks, so it only stores; storeChunk does the rest. */
    void keep (int k, Lanes subMid, Lanes lowHigh) noexcept
    {
        chunk[(size_t) k].subMid = subMid;
        chunk[(size_t) k].lowHigh = lowHigh;
    }

    /** The gains applied to the bands at the start of the block (0 and up), as the splitter's lanes hold them. */
    void startGains (Lanes gainsSubMid, Lanes gainsLowHigh) noexcept { lastGains = { gainsSubMid, gainsLowHigh }; }

    /** Stores the peaks of samples [start, end) of the block, kept by keep (0 .. end - start - 1), into
        the slices they fell in. The level after the gate is the peak times the higher of the gains at
        the chunk's two ends: exact while a gain holds, at most a chunk's ramp off while it moves. */
    void storeChunk (int start, int end, Lanes endGainsSubMid, Lanes endGainsLowHigh) noexcept;

    /** After the block's last chunk: tells the reader there is something new. */
    void finishBlock() noexcept
    {
        if (active)
            stores.fetch_add (1, std::memory_order_release);
    }

    /** Back to no slice known: the next pass starts every slice anew. */
    void forgetPosition() noexcept
    {
        currentSlice.fill (-1);
        forgetBounds();
    }

private:
    struct Peak
    {
        std::atomic<float> before { 0.0f }, after { 0.0f };
    };

    static size_t index (int band, int slice) noexcept
    {
        return (size_t) (juce::jlimit (0, numBands - 1, band) * slicesPerBand + juce::jlimit (0, slicesPerBand - 1, slice));
    }

    std::array<Peak, (size_t) (numBands * slicesPerBand)> peaks {};
    std::atomic<bool> enabled { false };
    std::atomic<uint32_t> stores { 0 };

    // Audio thread only.
    struct KeptSample
    {
        Lanes subMid, lowHigh;
    };

    std::array<KeptSample, chunkLength> chunk {};
    KeptSample lastGains {};
    bool active = false, wasEnabled = false;
    KavolineStepClock::BlockPosition position;
    float swing = 0.0f;
    std::array<int, numBands> rate {}, steps {}, currentSlice { -1, -1, -1, -1 };
    std::array<float, numBands> sliceBefore {}, sliceAfter {};
    std::array<double, numBands> sliceStart {}, sliceEnd {};   // where currentSlice lies, in quarter notes

    void forgetBounds() noexcept
    {
        sliceStart.fill (0.0);
        sliceEnd.fill (0.0);
    }
};
