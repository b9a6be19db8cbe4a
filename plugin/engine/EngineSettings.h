#pragma once

#include <array>

/** One band's settings as the engine reads them for a block. Ints are the parameters' values
    truncated toward zero; bools are on above 0.5. The defaults are the parameters' defaults. */
struct KavolineBandSettings
{
    static constexpr int maxSteps = 32;

    bool enable = true;
    float depth = 1.0f;
    int rate = 0;            // 0: the global rate; n: global rate item n - 1
    bool eucOn = false;
    int eucSteps = 16, eucPulses = 8, eucOffset = 0;
    int phaseOffset = 0;
    int steps = 0;           // below 2: the global step count
    std::array<float, maxSteps> stepLevels {};
};

/** Everything the engine reads from the parameters, taken once at the start of a block. */
struct KavolineEngineSettings
{
    static constexpr int numBands = 4;

    float mix = 1.0f;
    int steps = 16;
    int rate = 4;            // "1/16"
    float swing = 0.0f;
    float attackMs = 5.0f, releaseMs = 5.0f;
    std::array<float, 3> crossovers { 120.0f, 500.0f, 4000.0f };
    std::array<KavolineBandSettings, numBands> bands {};
};
