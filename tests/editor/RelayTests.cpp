#include "EditorRelays.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using Options = juce::WebBrowserComponent::Options;

    /** What a relay announces to the page: its kind ("__juce__sliders" and so on) and its name. */
    struct Announcement
    {
        juce::String kind, name;
        bool operator== (const Announcement& other) const { return kind == other.kind && name == other.name; }
    };

    std::ostream& operator<< (std::ostream& os, const Announcement& a) { return os << a.kind << ":" << a.name; }

    std::vector<Announcement> announcements (const Options& options)
    {
        std::vector<Announcement> result;
        for (const auto& [kind, value] : options.getInitialisationData())
            result.push_back ({ kind, value.toString() });
        return result;
    }

    /** The relay kind a parameter needs, from its class. */
    juce::String expectedKind (juce::RangedAudioParameter& parameter)
    {
        if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
            return "__juce__toggles";
        if (dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr)
            return "__juce__comboBoxes";
        return "__juce__sliders";
    }

    class Relays : public testing::Test
    {
    protected:
        KavolineAudioProcessor processor;
        juce::AudioProcessorValueTreeState& state = processor.apvts;
    };
}

TEST_F (Relays, BandRelaysAreNamedAfterTheBandsParametersWithTheKindTheirClassNeeds)
{
    const char* suffixes[] { "enable", "depth", "rate", "euc_on", "euc_steps", "euc_pulses", "euc_offset", "phase_offset", "steps" };

    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
    {
        auto relays = kavoline::relays::createBandRelays (band);
        const auto announced = announcements (kavoline::relays::withBandRelays (Options {}, relays));

        std::vector<Announcement> expected;
        for (const auto* suffix : suffixes)
        {
            const auto id = "band" + juce::String (band) + "_" + suffix;
            auto* parameter = state.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            expected.push_back ({ expectedKind (*parameter), id });
        }

        EXPECT_EQ (announced, expected);
    }
}

TEST_F (Relays, StepIdsAreTheStepParameters)
{
    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
        for (int step = 0; step < KavolineAudioProcessor::maxSteps; ++step)
            EXPECT_NE (state.getParameter (kavoline::relays::stepParameterId (band, step)), nullptr);

    EXPECT_EQ (kavoline::relays::stepParameterId (0, 0), "step_b0_s0");
    EXPECT_EQ (kavoline::relays::stepParameterId (3, 31), "step_b3_s31");
    EXPECT_EQ (kavoline::relays::bandParameterId (2, "depth"), "band2_depth");
}

TEST_F (Relays, BandAttachmentsBindEachRelayToItsOwnParameter)
{
    // Distinct values per parameter, so a relay bound to a sibling shows a wrong value.
    const char* sliders[] { "depth", "euc_steps", "euc_pulses", "euc_offset", "phase_offset", "steps" };
    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
        for (size_t i = 0; i < std::size (sliders); ++i)
        {
            auto* parameter = state.getParameter (kavoline::relays::bandParameterId (band, sliders[i]));
            parameter->setValueNotifyingHost (0.05f * (float) (i + 1) + 0.2f * (float) band);
        }

    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
    {
        auto relays = kavoline::relays::createBandRelays (band);
        const auto attachments = kavoline::relays::createBandAttachments (state, relays, band);

        const std::pair<const char*, juce::WebSliderRelay*> boundSliders[] {
            { "depth", relays.depth.get() }, { "euc_steps", relays.eucSteps.get() },
            { "euc_pulses", relays.eucPulses.get() }, { "euc_offset", relays.eucOffset.get() },
            { "phase_offset", relays.phaseOffset.get() }, { "steps", relays.steps.get() },
        };

        for (const auto& [suffix, relay] : boundSliders)
        {
            const auto id = kavoline::relays::bandParameterId (band, suffix);
            SCOPED_TRACE (id);
            const auto* parameter = state.getParameter (id);
            EXPECT_FLOAT_EQ (relay->getValue(), parameter->convertFrom0to1 (parameter->getValue()));
        }
    }
}

TEST_F (Relays, ASliderEditFromThePageSetsItsParameter)
{
    auto relays = kavoline::relays::createBandRelays (1);
    const auto attachments = kavoline::relays::createBandAttachments (state, relays, 1);
    const auto options = kavoline::relays::withBandRelays (Options {}, relays);

    // The page's side of a relay speaks through the relay's event listener.
    for (const auto& [eventId, listener] : options.getEventListeners())
    {
        if (eventId.toString() != "__juce__sliderband1_euc_pulses")
            continue;

        auto* event = new juce::DynamicObject();
        event->setProperty ("eventType", "valueChanged");
        event->setProperty ("value", 5.0);
        listener (juce::var (event));
    }

    EXPECT_EQ (processor.apvts.getRawParameterValue ("band1_euc_pulses")->load(), 5.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("band0_euc_pulses")->load(), 8.0f);
}
