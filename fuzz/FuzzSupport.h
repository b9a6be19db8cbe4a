#pragma once

#include "PluginProcessor.h"

namespace kavoline::fuzz
{
    /** One processor for the whole run, created on first use under a temporary home folder
        (its construction writes the factory presets there). */
    KavolineAudioProcessor& processor();

    /** Aborts (so libFuzzer records a crash) when any parameter holds a value the engine must
        never see: not a number, or outside the parameter's range. */
    void requireSaneParameters (KavolineAudioProcessor& processor);

    /** Aborts with a message on standard error when the condition is false. */
    void require (bool condition, const char* what);
}
