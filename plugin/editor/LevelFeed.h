#pragma once

#include "engine/BandScope.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace kavoline::page
{
    /** What the editor sends its page of the levels the engine gathered (KavolineBandScope):
        only the slices whose shown level changed since the page was last told, as one script per
        push. Levels go as whole half-decibels above -48 dB (0 for -48 dB and below, 96 for
        0 dB and above): the steps the page can draw, so a steady signal sends nothing.
        Message thread only. */
    class LevelFeed
    {
    public:
        static constexpr int numBands = KavolineBandScope::numBands;
        static constexpr int slicesPerBand = KavolineBandScope::slicesPerBand;
        static constexpr int floorDb = -48;
        static constexpr int stepsPerDb = 2;
        static constexpr int topLevel = -floorDb * stepsPerDb;

        /** A linear peak as the page's level, 0..topLevel. */
        static int toLevel (float peak) noexcept;

        /** The script that tells the page every slice whose level differs from what it was last
            told, or nothing when none does (or nothing was stored since the last look). */
        juce::String collect (const KavolineBandScope& scope);

        /** The page knows nothing (it loaded anew, was off screen or the display was off): the next
            collect tells it every slice that is not silent, and clears the rest first. */
        void forget() noexcept { pageKnows = false; }

    private:
        struct Told
        {
            uint8_t before = 0, after = 0;
        };

        std::array<Told, (size_t) (numBands * slicesPerBand)> told {};
        uint32_t lastCount = 0;
        bool pageKnows = false;
    };

    /** Hands the saved switch of the level display to the page; nothing until it has its handler. */
    juce::String waveformsShownScript (bool shown);
}
