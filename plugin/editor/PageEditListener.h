#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kavoline
{
    /** Told of every parameter change that came from the editor's page, on the message thread,
        with the parameter's normalised value before and after it. Changes from anywhere else
        (the host, automation, presets, restored states) are never reported. */
    class PageEditListener
    {
    public:
        virtual ~PageEditListener() = default;
        virtual void parameterChangedByPage (juce::RangedAudioParameter&, float before, float after) = 0;
    };
}
