#pragma once

#include "EngineSettings.h"

/** The four bands' gain envelopes: a linear attack/release ramp toward each band's target gain,
    followed by a one-pole smoother with a time constant of 1.5 ms. */
class KavolineGates
{
public:
    static constexpr int numBands = KavolineEngineSettings::numBands;

    struct BandGate
    {
        float currentGain = 1.0f;
        float targetGain = 1.0f;
        float attackIncrement = 0.0f;
        float releaseDecrement = 0.0f;
    };

    /** Opens every gate, takes the ramp times and sets the smoother for this sample rate. */
    void prepare (double sampleRate, float attackMs, float releaseMs);

    /** Takes new ramp times if either moved by more than 0.01 ms (after the 2 ms floor). */
    void followTimes (float attackMs, float releaseMs);

    /** Ramp increments from the times (each at least 2 ms); gains and targets stay. */
    void computeGateTiming (float attackMs, float releaseMs);

    std::array<BandGate, numBands> bandGates {};
    std::array<float, numBands> smoothedGains { 1.0f, 1.0f, 1.0f, 1.0f };
    float smoothingCoefficient = 0.0f;
    float lastAttackMs = -1.0f, lastReleaseMs = -1.0f;

private:
    float sampleRate = 44100.0f;
};
