/*
 * Carries values between the plug-in's parameters and the controls of a web page, over JUCE's
 * relays. Outwards, refresh() compares a parameter with the value last sent, and
 * sendCurrentValue() passes a new one to the subclass's sendValue(). Inwards, a relay's value
 * callback ends in changeFromPage(), which sets the parameter, tells the edit listener and echoes
 * the result. The free functions build one band's set and have an order: createBandRelays(), then
 * withBandRelays() for the web view's options, and createBandAttachments() on the same relays.
 * Attachments hold references to their relays, so the relays must be destroyed after them.
 */
#include "EditorRelays.h"
#include "processor/ParameterIds.h"

#include <limits>

namespace kavoline::relays
{
    // NaN equals nothing, itself included, so a refresh() before the first send would always send.
    ParameterAttachment::ParameterAttachment (juce::RangedAudioParameter& p)
        : parameter (p), lastSent (std::numeric_limits<float>::quiet_NaN())
    {
    }

    void ParameterAttachment::refresh()
    {
        // An exact comparison, so that even the smallest step of an automated value reaches the
        // page.
        if (! juce::exactlyEqual (parameter.getValue(), lastSent))
            sendCurrentValue();
    }

    void ParameterAttachment::sendCurrentValue()
    {
        // The parameter is read once, and the same number is remembered and sent. If automation
        // moves it right after this read, the next refresh() sees a difference and sends again; a
        // second read for the send could leave the page with a value that lastSent does not
        // record.
        lastSent = parameter.getValue();
        sendValue (parameter.convertFrom0to1 (lastSent));
    }

    // Shared path of every edit from the page: the two callers differ only in `change`, which sets
    // the parameter with or without a gesture around it.
    template <typename Change>
    void ParameterAttachment::changeFromPage (float plainValue, Change&& change)
    {
        const auto normalised = parameter.convertTo0to1 (plainValue);
        // Compares normalised values with a tolerance, as a value that went to the page and came
        // back may have picked up rounding in the conversions. Returning here means no gesture, no
        // call to the listener and no echo.
        if (juce::approximatelyEqual (parameter.getValue(), normalised))
            return;

        // Must be read before change() runs, or the listener would get the new value twice and
        // have nothing to undo.
        const auto before = parameter.getValue();
        change (normalised);

        // The new value is read back from the parameter instead of passing `normalised`, so the
        // listener records what the parameter really holds after the change.
        if (editListener != nullptr)
            editListener->parameterChangedByPage (parameter, before, parameter.getValue());

        refresh(); // the echo, at once, as the page expects it
    }

    // For controls without a drag: the edit opens and closes its own gesture, so the host sees one
    // finished change. An unchanged value opens no gesture, since changeFromPage() returns before
    // it calls the lambda.
    void ParameterAttachment::setAsCompleteGesture (float plainValue)
    {
        changeFromPage (plainValue, [this] (float normalised)
        {
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (normalised);
            parameter.endChangeGesture();
        });
    }

    // Opens no gesture of its own: for sliders, sliderDragStarted() and sliderDragEnded() put the
    // gesture around a whole run of these calls.
    void ParameterAttachment::setAsPartOfGesture (float plainValue)
    {
        changeFromPage (plainValue, [this] (float normalised) { parameter.setValueNotifyingHost (normalised); });
    }

    // The part of the event that all controls share; each sendInitialUpdate() adds its own
    // properties. The returned pointer counts references, so the caller must hold it until
    // emitEvent() has returned.
    juce::DynamicObject::Ptr ParameterAttachment::propertiesEvent() const
    {
        juce::DynamicObject::Ptr event { new juce::DynamicObject };
        event->setProperty ("eventType", "propertiesChanged");
        event->setProperty ("name", parameter.getName (100));
        return event;
    }

    //==============================================================================
    SliderAttachment::SliderAttachment (juce::RangedAudioParameter& p, juce::WebSliderRelay& r)
        : ParameterAttachment (p), relay (r)
    {
        // Runs in the subclass's constructor, not the base's, because it needs `relay` bound and
        // the subclass's own sendValue().
        sendInitialUpdate();
        relay.addListener (this);
    }

    // Uses the relay, which must therefore still exist here.
    SliderAttachment::~SliderAttachment() { relay.removeListener (this); }

    void SliderAttachment::sendInitialUpdate()
    {
        const auto range = parameter.getNormalisableRange();
        const auto event = propertiesEvent();
        event->setProperty ("start", range.start);
        event->setProperty ("end", range.end);
        event->setProperty ("skew", range.skew);
        event->setProperty ("label", parameter.getLabel());

        // The range's own step count, for float parameters too, as the framework's attachment says.
        const auto numSteps = range.interval > 0 ? static_cast<int> ((range.end - range.start) / range.interval) + 1
                                                 : juce::AudioProcessor::getDefaultNumParameterSteps();
        // A range of 0 to 1 with an interval of 0.25 gives 4 + 1 = 5 steps, as both ends count. An
        // interval of 0 means a continuous range; testing for it first also avoids a division by
        // zero.
        event->setProperty ("numSteps", numSteps);
        event->setProperty ("interval", range.interval);
        event->setProperty ("parameterIndex", parameter.getParameterIndex());
        relay.emitEvent (event.get());
        // Sent after the properties, so that the page knows the range when the value arrives, and
        // without refresh()'s comparison, as a page that asks again needs the value even if it has
        // not changed.
        sendCurrentValue();
    }

    void SliderAttachment::sendValue (float plainValue) { relay.setValue (plainValue); }
    void SliderAttachment::sliderValueChanged (juce::WebSliderRelay* slider) { setAsPartOfGesture (slider->getValue()); }
    // Opens the gesture whether or not a value follows; sliderDragEnded() closes it.
    void SliderAttachment::sliderDragStarted (juce::WebSliderRelay*) { parameter.beginChangeGesture(); }
    void SliderAttachment::sliderDragEnded (juce::WebSliderRelay*) { parameter.endChangeGesture(); }
    void SliderAttachment::initialUpdateRequested (juce::WebSliderRelay*) { sendInitialUpdate(); }

    //==============================================================================
    ToggleAttachment::ToggleAttachment (juce::RangedAudioParameter& p, juce::WebToggleButtonRelay& r)
        : ParameterAttachment (p), relay (r)
    {
        sendInitialUpdate();
        relay.addListener (this);
    }

    ToggleAttachment::~ToggleAttachment() { relay.removeListener (this); }

    void ToggleAttachment::sendInitialUpdate()
    {
        const auto event = propertiesEvent();
        event->setProperty ("parameterIndex", parameter.getParameterIndex());
        relay.emitEvent (event.get());
        sendCurrentValue();
    }

    void ToggleAttachment::sendValue (float plainValue) { relay.setToggleState (plainValue >= 0.5f); }
    // 1 and 0 are values in the parameter's own range, which changeFromPage() normalises, so this
    // expects a parameter that runs from 0 to 1.
    void ToggleAttachment::toggleStateChanged (bool on) { setAsCompleteGesture (on ? 1.0f : 0.0f); }
    void ToggleAttachment::initialUpdateRequested() { sendInitialUpdate(); }

    //==============================================================================
    ComboBoxAttachment::ComboBoxAttachment (juce::RangedAudioParameter& p, juce::WebComboBoxRelay& r)
        : ParameterAttachment (p), relay (r)
    {
        sendInitialUpdate();
        relay.addListener (this);
    }

    ComboBoxAttachment::~ComboBoxAttachment() { relay.removeListener (this); }

    void ComboBoxAttachment::sendInitialUpdate()
    {
        const auto event = propertiesEvent();
        event->setProperty ("parameterIndex", parameter.getParameterIndex());
        // A parameter of another type gives null here and sends an empty list of choices.
        const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter);
        event->setProperty ("choices", choice != nullptr ? choice->choices : juce::StringArray {});
        relay.emitEvent (event.get());
        sendCurrentValue();
    }

    // The page's drop-down speaks in normalised values.
    void ComboBoxAttachment::sendValue (float plainValue) { relay.setValue (parameter.convertTo0to1 (plainValue)); }
    // Converted to the parameter's own range because setAsCompleteGesture() expects that, and
    // changeFromPage() normalises it again. With five choices, 0.5 becomes index 2 and then 0.5
    // once more.
    void ComboBoxAttachment::valueChanged (float normalisedValue) { setAsCompleteGesture (parameter.convertFrom0to1 (normalisedValue)); }
    void ComboBoxAttachment::initialUpdateRequested() { sendInitialUpdate(); }

    //==============================================================================

    juce::String bandParameterId (int band, const juce::String& suffix)
    {
        // The joined string is a temporary that lives until the end of this statement, so its raw
        // pointer is good for the call only.
        return ids::bandParameter (band, ("_" + suffix).toRawUTF8());
    }

    juce::String stepParameterId (int band, int step)
    {
        return ids::step (band, step);
    }

    juce::RangedAudioParameter& parameterFor (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        auto* parameter = state.getParameter (id);
        jassert (parameter != nullptr); // every relay name must be one of the layout's ids
        return *parameter;
    }

    // The suffixes here must match those in createBandAttachments(), or a relay would be bound to
    // a parameter other than the one it is named after. Each relay lives on the heap, so its
    // address stays the same when the struct is moved, and references to it stay valid.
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
        return relays;
    }

    juce::WebBrowserComponent::Options withBandRelays (const juce::WebBrowserComponent::Options& options, BandRelays& relays)
    {
        // withOptionsFrom() returns new options and leaves its source alone, so the calls are
        // chained and the caller must use the result.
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

    // Needs all nine relays to be set, as each is dereferenced. Every attachment sends its first
    // update while it is built, and has no edit listener until setEditListener() is called.
    BandAttachments createBandAttachments (juce::AudioProcessorValueTreeState& state, BandRelays& relays, int band)
    {
        const auto id = [band] (const char* suffix) { return bandParameterId (band, suffix); };

        BandAttachments attachments;
        attachments.enable = attach<ToggleAttachment> (state, id ("enable"), *relays.enable);
        attachments.depth = attach<SliderAttachment> (state, id ("depth"), *relays.depth);
        attachments.rate = attach<ComboBoxAttachment> (state, id ("rate"), *relays.rate);
        attachments.eucOn = attach<ToggleAttachment> (state, id ("euc_on"), *relays.eucOn);
        attachments.eucSteps = attach<SliderAttachment> (state, id ("euc_steps"), *relays.eucSteps);
        attachments.eucPulses = attach<SliderAttachment> (state, id ("euc_pulses"), *relays.eucPulses);
        attachments.eucOffset = attach<SliderAttachment> (state, id ("euc_offset"), *relays.eucOffset);
        attachments.phaseOffset = attach<SliderAttachment> (state, id ("phase_offset"), *relays.phaseOffset);
        attachments.steps = attach<SliderAttachment> (state, id ("steps"), *relays.steps);
        return attachments;
    }
}

void BandAttachments::forEach (const std::function<void (kavoline::relays::ParameterAttachment&)>& fn) const
{
    // The fields have different types, so they are gathered as base pointers. Empty fields are
    // skipped, which lets this run on a struct that has not been filled.
    for (auto* attachment : std::initializer_list<kavoline::relays::ParameterAttachment*> {
             enable.get(), depth.get(), rate.get(), eucOn.get(), eucSteps.get(), eucPulses.get(), eucOffset.get(), phaseOffset.get(), steps.get() })
        if (attachment != nullptr)
            fn (*attachment);
}
