/*
 * Turns the engine's peaks into whole levels and packs the slices that changed into one script
 * call. The scope's change count comes first, so an unchanged scope costs no loop; after that each
 * slice is compared with the level last sent, and the new one is stored as sent.
 */
#include "LevelFeed.h"

#include <cmath>

namespace kavoline::page
{
    int LevelFeed::toLevel (float peak) noexcept
    {
        // Written as a negation so that NaN also ends here, along with zero and negative peaks.
        if (! (peak > 0.0f))
            return 0;

        // A peak of 0.5 is about -6.02 dB, which is 41.98 above the floor and becomes level 84.
        const auto db = 20.0f * std::log10 (peak);
        return juce::jlimit (0, topLevel, (int) std::lround ((db - (float) floorDb) * (float) stepsPerDb));
    }

    juce::String LevelFeed::collect (const KavolineBandScope& scope)
    {
        // Read before the slices, so a count that moves during the loop still differs at the next
        // call.
        const auto count = scope.changeCount();
        if (pageKnows && count == lastCount)
            return {};

        const auto fresh = ! std::exchange (pageKnows, true);
        lastCount = count;

        // [band, slice, before, after, ...]; a fresh page first forgets what it drew.
        juce::String list;
        for (int band = 0; band < numBands; ++band)
            for (int slice = 0; slice < slicesPerBand; ++slice)
            {
                auto& last = told[(size_t) (band * slicesPerBand + slice)];
                const auto before = (uint8_t) toLevel (scope.before (band, slice));
                const auto after = (uint8_t) toLevel (scope.after (band, slice));

                if (fresh ? (before == 0 && after == 0) : (before == last.before && after == last.after))
                {
                    // Skipped slices are stored too: a fresh page's silent ones must replace
                    // levels told to the page before it.
                    last = { before, after };
                    continue;
                }

                last = { before, after };
                if (list.isNotEmpty())
                    list << ",";
                list << band << "," << slice << "," << (int) before << "," << (int) after;
            }

        // A fresh page gets its script even with an empty list, because the flag alone clears it.
        if (list.isEmpty() && ! fresh)
            return {};

        return juce::String ("if (window.updateLevels) window.updateLevels([") + list + "]," + (fresh ? "true" : "false") + ");";
    }

    juce::String waveformsShownScript (bool shown)
    {
        return juce::String ("if (typeof window.restoreWaveformsShown === 'function') window.restoreWaveformsShown(")
             + (shown ? "true" : "false") + ");";
    }
}
