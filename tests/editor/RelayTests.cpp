/*
 * Checks the relays that tie the page's controls to the processor's parameters, without opening a
 * browser. createBandRelays() makes a band's relays, withBandRelays() enters them in the browser
 * options, and createBandAttachments() binds them to the parameters. The tests read from the
 * options what would be announced to the page, and play the page by calling the event listeners
 * stored there. Edits from the page take effect at once, while a change made on another thread
 * waits until refresh() is called.
 */
#include "editor/EditorRelays.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    using Options = juce::WebBrowserComponent::Options;

    /** What a relay announces to the page: its kind ("__juce__sliders" and so on) and its name. */
    struct Announcement
    {
        juce::String kind, name;
        bool operator== (const Announcement& other) const { return kind == other.kind && name == other.name; }
    };

    // Lives in the same namespace as Announcement so that gtest finds it by argument lookup and
    // prints readable pairs when two lists differ.
    std::ostream& operator<< (std::ostream& os, const Announcement& a) { return os << a.kind << ":" << a.name; }

    std::vector<Announcement> announcements (const Options& options)
    {
        std::vector<Announcement> result;
        // A kind turns up once for each relay of that kind, so the pairs are kept as a list in
        // their order; a map keyed by kind would lose the repeats.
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
        // Whatever is neither a switch nor a choice is a number, whole or fractional, and is moved
        // by a slider.
        return "__juce__sliders";
    }

    class Relays : public testing::Test
    {
    protected:
        KavolineAudioProcessor processor;
        // Refers into the processor above, which therefore has to be declared first.
        juce::AudioProcessorValueTreeState& state = processor.apvts;
    };
}

TEST_F (Relays, BandRelaysAreNamedAfterTheBandsParametersWithTheKindTheirClassNeeds)
{
    // Also the order in which the relays must be announced, as the two lists are compared element
    // by element.
    const char* suffixes[] { "enable", "depth", "rate", "euc_on", "euc_steps", "euc_pulses", "euc_offset", "phase_offset", "steps" };

    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
    {
        auto relays = kavoline::relays::createBandRelays (band);
        const auto announced = announcements (kavoline::relays::withBandRelays (Options {}, relays));

        std::vector<Announcement> expected;
        for (const auto* suffix : suffixes)
        {
            // Put together by hand and not with bandParameterId(), so the spelling is checked on
            // its own: band 2 with "depth" gives "band2_depth".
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

    // The loop shows that the ids exist; these fix how they are written. Bands and steps count
    // from 0, so the 32nd step of the fourth band is "step_b3_s31".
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
            // Normalised values: within a band neighbours lie 0.05 apart, and the same parameter
            // moves by 0.2 from band to band. The largest, "steps" in band 3, is 0.3 + 0.6 = 0.9,
            // so the sum stays inside 0 to 1.
            parameter->setValueNotifyingHost (0.05f * (float) (i + 1) + 0.2f * (float) band);
        }

    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
    {
        auto relays = kavoline::relays::createBandRelays (band);
        // Nothing calls refresh() here: the parameters were set before the relays existed, so
        // creating the attachments must itself bring the current values across.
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
            // The relay holds the value in the parameter's own range. Reading it back from the
            // parameter, and not from the sum above, allows for whole-number parameters that round
            // what they are given.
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
        // The event id is a singular prefix joined to the relay's name, unlike the plural
        // "__juce__sliders" used in the announcement.
        if (eventId.toString() != "__juce__sliderband1_euc_pulses")
            continue;

        auto* event = new juce::DynamicObject();
        event->setProperty ("eventType", "valueChanged");
        // A slider sends its value in the parameter's own units, here five pulses, and not a
        // fraction from 0 to 1.
        event->setProperty ("value", 5.0);
        listener (juce::var (event));
    }

    EXPECT_EQ (processor.apvts.getRawParameterValue ("band1_euc_pulses")->load(), 5.0f);
    // Band 0 still has its starting value of 8, so the edit did not reach the parameter of the
    // same name in another band.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("band0_euc_pulses")->load(), 8.0f);
}

//==============================================================================
namespace
{
    /** What the page's side of a relay sends: an event through the relay's listener in the options. */
    void sendFromPage (const Options& options, const juce::String& eventId, const juce::var& value)
    {
        auto* event = new juce::DynamicObject();
        event->setProperty ("eventType", "valueChanged");
        event->setProperty ("value", value);
        // Wrapping the object in a juce::var gives it a counted owner, which keeps it alive
        // through the listener calls and frees it afterwards. An id that matches no listener sends
        // nothing and raises no error, so a misspelt one shows up later as an unchanged parameter.
        const juce::var payload (event);

        for (const auto& [id, listener] : options.getEventListeners())
            if (id.toString() == eventId)
                listener (payload);
    }

    using kavoline::test::GestureCount;
}

TEST_F (Relays, AChangeMadeOnAnotherThreadReachesTheRelayOnlyWhenRefreshedOnTheMessageThread)
{
    auto& parameter = kavoline::relays::parameterFor (state, "band2_depth");
    juce::WebSliderRelay relay ("band2_depth");
    // Declared after its relay, so it is destroyed first, while the relay it is bound to still
    // exists.
    kavoline::relays::SliderAttachment attachment (parameter, relay);
    const auto before = relay.getValue();

    std::thread audio ([&] { parameter.setValueNotifyingHost (parameter.convertTo0to1 (0.25f)); });
    // Waiting for the thread makes the check below certain: the change is complete, and the relay
    // still has the old value because nobody has refreshed.
    audio.join();
    EXPECT_FLOAT_EQ (relay.getValue(), before) << "the attachment must not act on the thread that changed the parameter";

    attachment.refresh();
    EXPECT_FLOAT_EQ (relay.getValue(), 0.25f);
}

TEST_F (Relays, RefreshSendsAValueOnlyWhenItChangedSinceItWasLastSent)
{
    auto& parameter = kavoline::relays::parameterFor (state, "mix");
    juce::WebSliderRelay relay ("mix");
    kavoline::relays::SliderAttachment attachment (parameter, relay);

    // The relay's own value stands in for the page's: a refresh without a change leaves it alone.
    relay.setValue (0.5f);
    // The attachment compares the parameter with the value it sent last and not with what the
    // relay holds, so the 0.5 survives although the parameter stands elsewhere.
    attachment.refresh();
    EXPECT_FLOAT_EQ (relay.getValue(), 0.5f);

    parameter.setValueNotifyingHost (0.75f);
    attachment.refresh();
    // The parameter was set with a normalised 0.75, so it is converted to its own range before the
    // comparison with the relay.
    EXPECT_FLOAT_EQ (relay.getValue(), parameter.convertFrom0to1 (0.75f));
}

TEST_F (Relays, PageEditsSetTheParameterWithTheGesturesOfTheirKindAndAreEchoedAtOnce)
{
    auto relays = kavoline::relays::createBandRelays (0);
    const auto attachments = kavoline::relays::createBandAttachments (state, relays, 0);
    const auto options = kavoline::relays::withBandRelays (Options {}, relays);

    struct Case
    {
        const char* id;
        const char* eventId;
        juce::var pageValue;
        // In the parameter's own range: the drop-down's normalised 1.0 arrives as 10, its highest
        // index, while the slider's 0.3 is already in that range and stays 0.3.
        float expectedRaw;
        int expectedGestures;
    };

    // Sliders set without gestures (the page never sends drag start and end); toggles and
    // drop-downs as complete gestures. A drop-down speaks in normalised values.
    const Case cases[] {
        { "band0_depth", "__juce__sliderband0_depth", 0.3, 0.3f, 0 },
        { "band0_enable", "__juce__toggleband0_enable", false, 0.0f, 1 },
        { "band0_rate", "__juce__comboBoxband0_rate", 1.0, 10.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& parameter = kavoline::relays::parameterFor (state, c.id);
        // Has to be in place before the edit is sent, or the gesture would be over before counting
        // starts. A new counter for each row starts again from zero.
        GestureCount gestures (parameter);

        sendFromPage (options, c.eventId, c.pageValue);

        EXPECT_FLOAT_EQ (state.getRawParameterValue (c.id)->load(), c.expectedRaw);
        EXPECT_EQ (gestures.begun, c.expectedGestures);
        // Beginnings and endings are checked separately, since a gesture left open would still
        // give the right number of beginnings.
        EXPECT_EQ (gestures.ended, c.expectedGestures);
    }

    // The slider's echo: the relay holds the parameter's value as soon as the edit is made.
    EXPECT_FLOAT_EQ (relays.depth->getValue(), 0.3f);
}
