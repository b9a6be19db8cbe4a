#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

/** The relays of one band's nine parameters. The page finds each by its parameter id. */
struct BandRelays
{
    std::unique_ptr<juce::WebToggleButtonRelay> enable;
    std::unique_ptr<juce::WebSliderRelay> depth;
    std::unique_ptr<juce::WebComboBoxRelay> rate;
    std::unique_ptr<juce::WebToggleButtonRelay> eucOn;
    std::unique_ptr<juce::WebSliderRelay> eucSteps;
    std::unique_ptr<juce::WebSliderRelay> eucPulses;
    std::unique_ptr<juce::WebSliderRelay> eucOffset;
    std::unique_ptr<juce::WebSliderRelay> phaseOffset;
    std::unique_ptr<juce::WebSliderRelay> steps;
};

/** The attachments binding one band's relays to its parameters, field for field. */
struct BandAttachments
{
    std::unique_ptr<juce::WebToggleButtonParameterAttachment> enable;
    std::unique_ptr<juce::WebSliderParameterAttachment> depth;
    std::unique_ptr<juce::WebComboBoxParameterAttachment> rate;
    std::unique_ptr<juce::WebToggleButtonParameterAttachment> eucOn;
    std::unique_ptr<juce::WebSliderParameterAttachment> eucSteps;
    std::unique_ptr<juce::WebSliderParameterAttachment> eucPulses;
    std::unique_ptr<juce::WebSliderParameterAttachment> eucOffset;
    std::unique_ptr<juce::WebSliderParameterAttachment> phaseOffset;
    std::unique_ptr<juce::WebSliderParameterAttachment> steps;
};

namespace kavoline::relays
{
    /** "band<b>_<suffix>". */
    juce::String bandParameterId (int band, const juce::String& suffix);

    /** "step_b<b>_s<s>". */
    juce::String stepParameterId (int band, int step);

    /** A band's nine relays, named after its parameters, in field order. */
    BandRelays createBandRelays (int band);

    /** Hands a band's relays to the web view options, in field order. */
    juce::WebBrowserComponent::Options withBandRelays (const juce::WebBrowserComponent::Options&, BandRelays&);

    /** Binds band `band`'s relays to the parameters of the same names, in field order. */
    BandAttachments createBandAttachments (juce::AudioProcessorValueTreeState&, BandRelays&, int band);

    /** The parameter that a relay of this name belongs to; every relay name is a parameter id. */
    juce::RangedAudioParameter& parameterFor (juce::AudioProcessorValueTreeState&, const juce::String& id);

    /** Binds one relay to the parameter of the given id. */
    template <typename Attachment, typename Relay>
    std::unique_ptr<Attachment> attach (juce::AudioProcessorValueTreeState& state, const juce::String& id, Relay& relay)
    {
        return std::make_unique<Attachment> (parameterFor (state, id), relay, nullptr);
    }
}
