/*
 * Prepares the numbers behind the gate envelopes; the ramp itself runs in the engine's sample
 * loop.
 */
#include "Gates.h"

#include <algorithm>
#include <cmath>

void KavolineGates::prepare (double newSampleRate, float attackMs, float releaseMs)
{
    sampleRate = (float) newSampleRate;
    computeGateTiming (attackMs, releaseMs);

    for (auto& gate : bandGates)
        gate.currentGain = gate.targetGain = 1.0f;

    smoothedGains.fill (1.0f);
    smoothingCoefficient = 1.0f - std::exp (-1.0f / (sampleRate * 0.0015f));
}

void KavolineGates::followTimes (float attackMs, float releaseMs)
{
    // Both sides carry the 2 ms floor, so moving from 0.5 to 1.5 ms changes nothing.
    if (std::abs (std::max (attackMs, 2.0f) - lastAttackMs) > 0.01f
        || std::abs (std::max (releaseMs, 2.0f) - lastReleaseMs) > 0.01f)
        computeGateTiming (attackMs, releaseMs);
}

void KavolineGates::computeGateTiming (float attackMs, float releaseMs)
{
    const auto a = std::max (attackMs, 2.0f);
    const auto r = std::max (releaseMs, 2.0f);

    for (auto& gate : bandGates)
    {
        // Full travel in the given time: 5 ms at 48 kHz is 240 samples, so 1/240 per sample.
        gate.attackIncrement = 1.0f / std::max (a * 0.001f * sampleRate, 1.0f);
        gate.releaseDecrement = 1.0f / std::max (r * 0.001f * sampleRate, 1.0f);
    }

    lastAttackMs = a;
    lastReleaseMs = r;
}
