#include "BandScope.h"

int KavolineBandScope::calculateSlice (double ppq, int rateIndex, int numSteps, float swing) noexcept
{
    return KavolineStepClock::calculateSlice (ppq, rateIndex, numSteps, swing, slicesPerStep);
}

void KavolineBandScope::startBlock (const KavolineStepClock::BlockPosition& blockPosition, bool found,
                                    const std::array<int, numBands>& rates, const std::array<int, numBands>& stepCounts,
                                    float swingAmount) noexcept
{
    const auto on = isEnabled();

    // Switched on again: what the slices hold is from an earlier pass, overwrite it.
    if (on && ! wasEnabled)
        forgetPosition();

    wasEnabled = on;
    active = on && found;

    if (! active)
        return;

    // A new rate, step count or swing moves the slices.
    if (rates != rate || stepCounts != steps || ! juce::exactlyEqual (swingAmount, swing))
        forgetBounds();

    position = blockPosition;
    rate = rates;
    steps = stepCounts;
    swing = swingAmount;
}

void KavolineBandScope::storeChunk (int start, int end, Lanes endGainsSubMid, Lanes endGainsLowHigh) noexcept
{
    if (! active || end <= start)
        return;

    // Highest and lowest sample, then the larger magnitude: cheaper than a magnitude per sample.
    const auto count = (size_t) juce::jmin (end - start, chunkLength);
    const auto zero = Lanes::expand (0.0f);
    auto subMidHigh = zero, subMidLow = zero, lowHighHigh = zero, lowHighLow = zero;

    for (size_t k = 0; k < count; ++k)
    {
        subMidHigh = Lanes::max (subMidHigh, chunk[k].subMid);
        subMidLow = Lanes::min (subMidLow, chunk[k].subMid);
        lowHighHigh = Lanes::max (lowHighHigh, chunk[k].lowHigh);
        lowHighLow = Lanes::min (lowHighLow, chunk[k].lowHigh);
    }

    const auto subMid = Lanes::max (subMidHigh, zero - subMidLow);
    const auto lowHigh = Lanes::max (lowHighHigh, zero - lowHighLow);

    const auto gainsSubMid = Lanes::max (lastGains.subMid, endGainsSubMid);
    const auto gainsLowHigh = Lanes::max (lastGains.lowHigh, endGainsLowHigh);
    lastGains = { endGainsSubMid, endGainsLowHigh };

    const auto middle = position.at (start + (end - start) / 2);

    for (int band = 0; band < numBands; ++band)
    {
        // Band 0 and 2 sit in the sub/mid register, 1 and 3 in the low/high one; lanes 0 and 1
        // are the left channel, 2 and 3 the right.
        const auto& peakLanes = band % 2 == 0 ? subMid : lowHigh;
        const auto& gainLanes = band % 2 == 0 ? gainsSubMid : gainsLowHigh;
        const auto lane = (size_t) (band / 2);
        const auto peakBefore = juce::jmax (peakLanes.get (lane), peakLanes.get (lane + 2));
        const auto peakAfter = peakBefore * gainLanes.get (lane);

        const auto b = (size_t) band;

        // The slice is looked up again only once the position has left the one it was in.
        if (! (middle >= sliceStart[b] && middle < sliceEnd[b]))
        {
            const auto found = KavolineStepClock::findSlice (middle, rate[b], steps[b], swing, slicesPerStep);
            sliceStart[b] = found.start;
            sliceEnd[b] = found.end;

            if (found.index != currentSlice[b])
            {
                currentSlice[b] = found.index;
                sliceBefore[b] = sliceAfter[b] = 0.0f;
            }
        }

        const auto slice = currentSlice[b];

        sliceBefore[b] = juce::jmax (sliceBefore[b], peakBefore);
        sliceAfter[b] = juce::jmax (sliceAfter[b], peakAfter);

        auto& peak = peaks[index (band, slice)];
        peak.before.store (sliceBefore[b], std::memory_order_relaxed);
        peak.after.store (sliceAfter[b], std::memory_order_relaxed);
    }
}
