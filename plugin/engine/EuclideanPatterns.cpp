/*
 * Builds one on/off pattern per band and remembers the inputs it last saw. noteChanges only
 * records and reports; the patterns stay as they were until updateEuclideanPatterns is called.
 */
#include "EuclideanPatterns.h"

#include <algorithm>

KavolineEuclideanPatterns::Pattern KavolineEuclideanPatterns::generateEuclidean (int steps, int pulses, int offset)
{
    Pattern pattern {};
    steps = std::min (steps, maxSteps);
    // With no more pulses than steps, each addition overflows at most once, so one subtraction is
    // enough.
    pulses = std::min (pulses, steps);

    if (steps <= 0 || pulses <= 0)
        return pattern;

    // Bucket fill: a cell sounds whenever the accumulated pulses overflow the step count.
    for (int i = 0, bucket = 0; i < steps; ++i)
    {
        // For 8 steps and 3 pulses the bucket reaches 8 or more at cells 2, 5 and 7; an offset of
        // 2 then moves them to 0, 3 and 5.
        bucket += pulses;
        if (bucket >= steps)
        {
            pattern[(size_t) i] = true;
            bucket -= steps;
        }
    }

    if (offset > 0 && offset < steps)
        std::rotate (pattern.begin(), pattern.begin() + offset, pattern.begin() + steps);

    return pattern;
}

int KavolineEuclideanPatterns::patternLength (const KavolineBandSettings& band)
{
    return band.steps >= 2 ? band.steps : band.eucSteps;
}

void KavolineEuclideanPatterns::updateEuclideanPatterns (const KavolineEngineSettings& settings)
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto& band = settings.bands[b];
        euclideanPatterns[b] = generateEuclidean (patternLength (band), band.eucPulses, band.eucOffset);
    }
}

bool KavolineEuclideanPatterns::noteChanges (const KavolineEngineSettings& settings)
{
    auto changed = false;

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const auto& band = settings.bands[b];
        const std::array<int, 3> inputs { band.eucSteps, band.eucPulses, band.eucOffset };

        if (inputs != lastEuclideanSettings[b])
        {
            lastEuclideanSettings[b] = inputs;
            changed = true;
        }

        // Compared as well because a band step count of 2 or more replaces the Euclidean length.
        if (band.steps != lastBandSteps[b])
        {
            lastBandSteps[b] = band.steps;
            changed = true;
        }
    }

    return changed;
}
