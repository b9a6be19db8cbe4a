#pragma once

#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace kavoline::test
{
    /** The temporary home folder that every test process runs under. */
    juce::File temporaryHome();

    /** Removes everything below the temporary home, giving the next processor a fresh first start. */
    void clearTemporaryHome();

    inline juce::RangedAudioParameter& parameter (KavolineAudioProcessor& p, const juce::String& id)
    {
        auto* result = p.apvts.getParameter (id);
        if (result == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *result;
    }

    /** The plain value the engine reads. */
    inline float plain (KavolineAudioProcessor& p, const juce::String& id)
    {
        return p.apvts.getRawParameterValue (id)->load();
    }

    inline void setPlain (KavolineAudioProcessor& p, const juce::String& id, float value)
    {
        auto& param = parameter (p, id);
        param.setValueNotifyingHost (param.convertTo0to1 (value));
    }

    /** Counts the change gestures that a parameter reports to its listeners. */
    struct GestureCount : juce::AudioProcessorParameter::Listener
    {
        explicit GestureCount (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GestureCount() override { parameter.removeListener (this); }
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }

        juce::AudioProcessorParameter& parameter;
        int begun = 0, ended = 0;
    };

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
