#pragma once

#include "EngineSettings.h"

/** Each band's Euclidean pattern: pulses spread as evenly as possible over a number of steps,
    rotated by an offset. Recomputed only when a band's pattern inputs change. */
class KavolineEuclideanPatterns
{
public:
    static constexpr int numBands = KavolineEngineSettings::numBands;
    static constexpr int maxSteps = KavolineBandSettings::maxSteps;
    using Pattern = std::array<bool, maxSteps>;

    /** Spreads `pulses` over `steps` cells (at most 32) by bucket fill, rotated left by `offset`. */
    static Pattern generateEuclidean (int steps, int pulses, int offset);

    /** Recomputes all four bands' patterns from the settings. */
    void updateEuclideanPatterns (const KavolineEngineSettings& settings);

    /** Notes the bands whose "_euc_steps", "_euc_pulses", "_euc_offset" or "_steps" changed since
        last seen; true if any did. */
    bool noteChanges (const KavolineEngineSettings& settings);

    /** The pattern length of a band: its own step count if it has one, else its Euclidean steps. */
    static int patternLength (const KavolineBandSettings& band);

    std::array<Pattern, numBands> euclideanPatterns {};
    std::array<std::array<int, 3>, numBands> lastEuclideanSettings {};
    std::array<int, numBands> lastBandSteps {};
};
