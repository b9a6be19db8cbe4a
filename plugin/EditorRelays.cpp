/*
 * Creates the web view relays of one band, passes them to the web view options and binds them to
 * the parameters in the processor's state. The relays and the attachments build their names
 * through the same id function, so both sides meet on one parameter id. createBandRelays has to
 * run first, because the other two band functions dereference every relay pointer without a check.
 */
#include "EditorRelays.h"
#include "ParameterIds.h"

namespace kavoline::relays
{
    using juce::WebComboBoxParameterAttachment;
    using juce::WebSliderParameterAttachment;
    using juce::WebToggleButtonParameterAttachment;

    juce::String bandParameterId (int band, const juce::String& suffix)
    {
        // The underscore is added here, so callers pass the bare suffix: band 2 with "depth"
        // becomes "band2_depth". The temporary string lives until the call returns, which keeps
        // the raw pointer valid for ids::bandParameter.
        return ids::bandParameter (band, ("_" + suffix).toRawUTF8());
    }

    juce::String stepParameterId (int band, int step)
    {
        return ids::step (band, step);
    }

    juce::RangedAudioParameter& parameterFor (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        // getParameter gives null for an unknown id, and the assertion is active in debug builds
        // only. Callers must therefore pass an id from the layout.
        auto* parameter = state.getParameter (id);
        jassert (parameter != nullptr); // every relay name must be one of the layout's ids
        return *parameter;
    }

    BandRelays createBandRelays (int band)
    {
        const auto id = [band] (const char* suffix) { return bandParameterId (band, suffix); };

        BandRelays relays;
        relays.enable = std::make_unique<juce::WebToggleButtonRelay> (id ("enable"));
        relays.depth = std::make_unique<juce::WebSliderRelay> (id ("depth"));
        relays.rate = std::make_unique<juce::WebComboBoxRelay> (id ("rate"));
        relays.eucOn = std::make_unique<juce::WebToggleButtonRelay> (id ("euc_on"));
        relays.eucSteps = std::make_unique<juce::WebSliderRelay> (id ("euc_steps"));
        relays.eucPulses = std::make_unique<juce::WebSliderRelay> (id ("euc_pulses"));
        relays.eucOffset = std::make_unique<juce::WebSliderRelay> (id ("euc_offset"));
        relays.phaseOffset = std::make_unique<juce::WebSliderRelay> (id ("phase_offset"));
        relays.steps = std::make_unique<juce::WebSliderRelay> (id ("steps"));
        // Moving the struct out moves only the pointers. The relays stay at their heap addresses,
        // so references taken to them later remain good.
        return relays;
    }

    juce::WebBrowserComponent::Options withBandRelays (const juce::WebBrowserComponent::Options& options, BandRelays& relays)
    {
        // Each call returns a new Options object, so the relays pile up along the chain and the
        // caller's own options stay unchanged.
        return options.withOptionsFrom (*relays.enable)
                      .withOptionsFrom (*relays.depth)
                      .withOptionsFrom (*relays.rate)
                      .withOptionsFrom (*relays.eucOn)
                      .withOptionsFrom (*relays.eucSteps)
                      .withOptionsFrom (*relays.eucPulses)
                      .withOptionsFrom (*relays.eucOffset)
                      .withOptionsFrom (*relays.phaseOffset)
                      .withOptionsFrom (*relays.steps);
    }

    BandAttachments createBandAttachments (juce::AudioProcessorValueTreeState& state, BandRelays& relays, int band)
    {
        const auto id = [band] (const char* suffix) { return bandParameterId (band, suffix); };

        BandAttachments attachments;
        // The attachment type must match the relay type of the field: toggle, slider or combo box.
        // The suffixes must stay equal to those in createBandRelays, or a control would drive
        // another parameter.
        attachments.enable = attach<WebToggleButtonParameterAttachment> (state, id ("enable"), *relays.enable);
        attachments.depth = attach<WebSliderParameterAttachment> (state, id ("depth"), *relays.depth);
        attachments.rate = attach<WebComboBoxParameterAttachment> (state, id ("rate"), *relays.rate);
        attachments.eucOn = attach<WebToggleButtonParameterAttachment> (state, id ("euc_on"), *relays.eucOn);
        attachments.eucSteps = attach<WebSliderParameterAttachment> (state, id ("euc_steps"), *relays.eucSteps);
        attachments.eucPulses = attach<WebSliderParameterAttachment> (state, id ("euc_pulses"), *relays.eucPulses);
        attachments.eucOffset = attach<WebSliderParameterAttachment> (state, id ("euc_offset"), *relays.eucOffset);
        attachments.phaseOffset = attach<WebSliderParameterAttachment> (state, id ("phase_offset"), *relays.phaseOffset);
        attachments.steps = attach<WebSliderParameterAttachment> (state, id ("steps"), *relays.steps);
        return attachments;
    }
}
