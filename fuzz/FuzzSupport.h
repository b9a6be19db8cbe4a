#pragma once

#include "processor/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

/** libFuzzer's entry point, which each target defines. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace kavoline::fuzz
{
    /** One processor for the whole run, created on first use under a temporary home folder
        (its construction writes the factory presets there). Every input finds it in the state it
        was created with (see finishInput). */
    KavolineAudioProcessor& processor();

    /** Ends an input: puts the processor back into the state it was created with, so that no
        input's outcome depends on the inputs before it, and lets the framework's pool of names
        drop the names only this input used. */
    void finishInput();

    /** Aborts (so libFuzzer records a crash) when any parameter of the run's processor holds a
        value the engine must never see: not a number, or outside the parameter's range. */
    void requireSaneParameters();

    /** Aborts with a message on standard error when the condition is false. */
    void require (bool condition, const char* what);
}
