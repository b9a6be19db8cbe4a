#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Every parameter identifier, built in one place. The layout, the processor, the factory
    presets, the editor's relays, the tests and the tools take their ids from here; they are also
    the relay names, the keys of preset files and the "id" attributes of the state. */
namespace kavoline::ids
{
    /** The group of the global parameters. */
    inline constexpr const char* globalGroup = "global";

    // The global parameters, in layout order.
    inline constexpr const char* mix = "mix";
    inline constexpr const char* steps = "steps";
    inline constexpr const char* rate = "rate";
    inline constexpr const char* swing = "swing";
    inline constexpr const char* attack = "attack";
    inline constexpr const char* release = "release";
    inline constexpr const char* crossover1 = "crossover_1";
    inline constexpr const char* crossover2 = "crossover_2";
    inline constexpr const char* crossover3 = "crossover_3";
    inline constexpr const char* freqLow = "freq_low";
    inline constexpr const char* freqHigh = "freq_high";

    inline constexpr std::array<const char*, 11> globals { mix, steps, rate, swing, attack, release,
                                                           crossover1, crossover2, crossover3, freqLow, freqHigh };
    inline constexpr std::array<const char*, 3> crossovers { crossover1, crossover2, crossover3 };

    /** The suffixes of a band's nine parameters, in layout order. */
    namespace band
    {
        inline constexpr const char* enable = "_enable";
        inline constexpr const char* depth = "_depth";
        inline constexpr const char* rate = "_rate";
        inline constexpr const char* eucOn = "_euc_on";
        inline constexpr const char* eucSteps = "_euc_steps";
        inline constexpr const char* eucPulses = "_euc_pulses";
        inline constexpr const char* eucOffset = "_euc_offset";
        inline constexpr const char* phaseOffset = "_phase_offset";
        inline constexpr const char* steps = "_steps";

        inline constexpr std::array<const char*, 9> suffixes { enable, depth, rate, eucOn, eucSteps, eucPulses,
                                                               eucOffset, phaseOffset, steps };
    }

    /** "band<b>": band b's group id and the prefix of its parameters (b from 0, SUB, to 3, HIGH). */
    inline juce::String bandPrefix (int b) { return "band" + juce::String (b); }

    /** "band<b><suffix>", for example bandParameter (2, band::depth) is "band2_depth". */
    inline juce::String bandParameter (int b, const char* suffix) { return bandPrefix (b) + suffix; }

    /** "step_b<b>_s<s>": the level of step s (0 to 31) of band b. */
    inline juce::String step (int b, int s) { return "step_b" + juce::String (b) + "_s" + juce::String (s); }
}
