#include "StepClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Quarter notes per step for each rate item. The triplet entries are the decimal constants
    // the sequencer has always used, not 1/3 and 1/6: stored sessions sound the same.
    constexpr double ppqPerStep[] { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.333333, 0.166666, 1.5, 0.75 };
    constexpr int numRates = (int) std::size (ppqPerStep);
    constexpr int fallbackRate = 4; // "1/16"

    // Host positions beyond this are nonsense; refusing them keeps every step index in 64 bits.
    constexpr double maxPosition = 1.0e12;

    int validRate (int rateIndex) { return rateIndex >= 0 && rateIndex < numRates ? rateIndex : fallbackRate; }

    // Whole step lengths since position 0; odd steps start later by half a step times the swing.
    // Non-decreasing in ppq, which is what lets the sample loop search for the next change.
    int64_t rawStepIndex (double ppq, double stepLength, float swing) noexcept
    {
        auto swingOffset = 0.0;

        if (swing > 0.01f)
        {
            const auto slot = (int64_t) (ppq / stepLength);
            if (slot > 0 && slot % 2 == 1)
                swingOffset = stepLength * (double) swing * 0.5;
        }

        return (int64_t) ((ppq - swingOffset) / stepLength);
    }

    // Remainder with the sign of the dividend: positions before 0 all land on step 0.
    int wrapStep (int64_t raw, int numSteps) noexcept
    {
        const auto step = raw % numSteps;
        return step > 0 ? (int) step : 0;
    }
}

int KavolineStepClock::calculateCurrentStep (double ppq, int rateIndex, int numSteps, float swing)
{
    if (numSteps < 1 || ! (std::abs (ppq) < maxPosition))
        return 0;

    return wrapStep (rawStepIndex (ppq, ppqPerStep[validRate (rateIndex)], swing), numSteps);
}

KavolineStepClock::Slice KavolineStepClock::findSlice (double ppq, int rateIndex, int numSteps, float swing, int slicesPerStep)
{
    if (numSteps < 1 || slicesPerStep < 1 || ! (std::abs (ppq) < maxPosition))
        return {};

    const auto stepLength = ppqPerStep[validRate (rateIndex)];
    const auto raw = rawStepIndex (ppq, stepLength, swing);
    const auto step = wrapStep (raw, numSteps);

    if (raw < 0)
        return { step * slicesPerStep, ppq, ppq };

    // Where rawStepIndex starts each step: odd ones later by the swing's offset.
    const auto swingOffset = swing > 0.01f ? stepLength * (double) swing * 0.5 : 0.0;
    const auto startOf = [&] (int64_t index) { return (double) index * stepLength + (index % 2 == 1 ? swingOffset : 0.0); };
    const auto begin = startOf (raw), end = startOf (raw + 1);

    if (! (end > begin))
        return { step * slicesPerStep, ppq, ppq };

    const auto part = (end - begin) / slicesPerStep;
    const auto sub = juce::jlimit (0, slicesPerStep - 1, (int) ((ppq - begin) / part));
    return { step * slicesPerStep + sub, begin + part * sub, sub == slicesPerStep - 1 ? end : begin + part * (sub + 1) };
}

KavolineStepClock::BlockPosition KavolineStepClock::findBlockPosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& host,
                                                                       bool signal, double freeRunPosition, double sampleRate)
{
    if (host.hasValue())
    {
        const auto ppq = host->getPpqPosition();

        if (ppq.hasValue() && host->getIsPlaying() && std::abs (*ppq) < maxPosition)
        {
            auto bpm = host->getBpm().orFallback (120.0);
            if (! (bpm > 0.0 && std::isfinite (bpm)))
                bpm = 120.0;

            return { true, *ppq, bpm / (sampleRate * 60.0) };
        }
    }

    // The own clock: always 120 BPM, continuing from where the last positioned block ended.
    if (signal)
        return { true, freeRunPosition >= 0.0 ? freeRunPosition : 0.0, 120.0 / (sampleRate * 60.0) };

    return {};
}

//==============================================================================
void KavolineStepClock::start (const BlockPosition& blockPosition, bool isRunning, int numSamples,
                               const std::array<int, numBands>& rates, const std::array<int, numBands>& stepCounts, float swingAmount)
{
    position = blockPosition;
    running = isRunning;
    length = numSamples;
    swing = swingAmount;
    next = std::numeric_limits<int>::max();

    if (! running)
        return;

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        rate[b] = validRate (rates[b]);
        steps[b] = stepCounts[b];
        lastStep[b] = calculateCurrentStep (position.ppq0, rate[b], steps[b], swing);
        nextCheck[b] = nextStepChange ((int) b, 0);
    }

    next = *std::min_element (nextCheck.begin(), nextCheck.end());
}

int KavolineStepClock::advance (int sample)
{
    auto changed = 0;

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        if (sample < nextCheck[b])
            continue;

        const auto step = calculateCurrentStep (position.at (sample), rate[b], steps[b], swing);

        if (step != lastStep[b])
        {
            lastStep[b] = step;
            changed |= 1 << b;
        }

        nextCheck[b] = nextStepChange ((int) b, sample);
    }

    next = *std::min_element (nextCheck.begin(), nextCheck.end());
    return changed;
}

// The first sample after `from` whose raw step index differs from that at `from`, or the block
// length if none does. The index never decreases along the block, so a binary search over the
// same arithmetic as a per-sample scan finds exactly the sample that scan would find.
int KavolineStepClock::nextStepChange (int band, int from) const
{
    const auto stepLength = ppqPerStep[rate[(size_t) band]];
    const auto rawAt = [&] (int sample) { return rawStepIndex (position.at (sample), stepLength, swing); };

    const auto raw = rawAt (from);
    auto lo = from, hi = length - 1;

    if (hi <= lo || rawAt (hi) == raw)
        return length;

    while (hi - lo > 1)
    {
        const auto mid = lo + (hi - lo) / 2;
        (rawAt (mid) == raw ? lo : hi) = mid;
    }

    return hi;
}
