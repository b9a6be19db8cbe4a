#pragma once

#include "PageEditListener.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace kavoline::relays
{
    /** Keeps one parameter and the page's relay of the same name in step, both ways, as the
        framework's web parameter attachments do, but without listening to the parameter.

        The framework's attachments are parameter listeners: a change made on the audio thread
        (host automation) makes them post a message from that thread, which locks the message
        queue and may allocate. Here nothing at all runs on the thread that changes a parameter:
        the editor calls refresh() on the message thread at its push rate, and a value goes to the
        page when it differs from the one last sent. Edits from the page set the parameter as the
        framework's attachments do and are echoed back at once. Message thread only. */
    class ParameterAttachment
    {
    public:
        explicit ParameterAttachment (juce::RangedAudioParameter&);
        virtual ~ParameterAttachment() = default;

        /** Sends the parameter's value to the page if it changed since it was last sent. */
        void refresh();

        /** Sends the control's properties (name, range, choices, ...) and then its value. */
        virtual void sendInitialUpdate() = 0;

        /** Tells `listener` (or nobody, for null) of each change that the page makes. */
        void setEditListener (PageEditListener* listener) noexcept { editListener = listener; }

    protected:
        /** Hands a value in the parameter's own range to the relay. */
        virtual void sendValue (float plainValue) = 0;

        void sendCurrentValue();
        void setAsCompleteGesture (float plainValue);
        void setAsPartOfGesture (float plainValue);
        juce::DynamicObject::Ptr propertiesEvent() const;

        juce::RangedAudioParameter& parameter;

    private:
        template <typename Change>
        void changeFromPage (float plainValue, Change&&);

        float lastSent; // normalised; NaN until the first send
        PageEditListener* editListener = nullptr;
    };

    class SliderAttachment final : public ParameterAttachment, private juce::WebSliderRelay::Listener
    {
    public:
        SliderAttachment (juce::RangedAudioParameter&, juce::WebSliderRelay&);
        ~SliderAttachment() override;
        void sendInitialUpdate() override;

    private:
        void sendValue (float plainValue) override;
        void sliderValueChanged (juce::WebSliderRelay*) override;
        void sliderDragStarted (juce::WebSliderRelay*) override;
        void sliderDragEnded (juce::WebSliderRelay*) override;
        void initialUpdateRequested (juce::WebSliderRelay*) override;

        juce::WebSliderRelay& relay;
    };

    class ToggleAttachment final : public ParameterAttachment, private juce::WebToggleButtonRelay::Listener
    {
    public:
        ToggleAttachment (juce::RangedAudioParameter&, juce::WebToggleButtonRelay&);
        ~ToggleAttachment() override;
        void sendInitialUpdate() override;

    private:
        void sendValue (float plainValue) override;
        void toggleStateChanged (bool) override;
        void initialUpdateRequested() override;

        juce::WebToggleButtonRelay& relay;
    };

    class ComboBoxAttachment final : public ParameterAttachment, private juce::WebComboBoxRelay::Listener
    {
    public:
        ComboBoxAttachment (juce::RangedAudioParameter&, juce::WebComboBoxRelay&);
        ~ComboBoxAttachment() override;
        void sendInitialUpdate() override;

    private:
        void sendValue (float plainValue) override;
        void valueChanged (float normalisedValue) override;
        void initialUpdateRequested() override;

        juce::WebComboBoxRelay& relay;
    };
}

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
    std::unique_ptr<kavoline::relays::ToggleAttachment> enable;
    std::unique_ptr<kavoline::relays::SliderAttachment> depth;
    std::unique_ptr<kavoline::relays::ComboBoxAttachment> rate;
    std::unique_ptr<kavoline::relays::ToggleAttachment> eucOn;
    std::unique_ptr<kavoline::relays::SliderAttachment> eucSteps;
    std::unique_ptr<kavoline::relays::SliderAttachment> eucPulses;
    std::unique_ptr<kavoline::relays::SliderAttachment> eucOffset;
    std::unique_ptr<kavoline::relays::SliderAttachment> phaseOffset;
    std::unique_ptr<kavoline::relays::SliderAttachment> steps;

    /** Calls fn with each attachment, in field order. */
    void forEach (const std::function<void (kavoline::relays::ParameterAttachment&)>& fn) const;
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
        return std::make_unique<Attachment> (parameterFor (state, id), relay);
    }
}
