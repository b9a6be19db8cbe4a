#pragma once

#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

namespace kavoline::test
{
    /** The temporary home folder that every test process runs under. */
    juce::File temporaryHome();

    /** Removes everything below the temporary home, giving the next processor a fresh first start. */
    void clearTemporaryHome();

    /** Captures what the process writes to standard error (the plug-in's log lines) while alive. */
    class StderrCapture
    {
    public:
        StderrCapture();
        ~StderrCapture();

        /** The lines written so far. */
        juce::StringArray lines() const;

    private:
        juce::File file;
        int savedDescriptor = -1;
    };
}
