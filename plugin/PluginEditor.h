#pragma once

#include "EditorRelays.h"
#include "NativeFunctions.h"
#include "PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <memory>

/** The plug-in window: one web view showing the compiled-in page, bound to every parameter
    through a relay and an attachment, plus the native functions that the page calls.

    Declaration order matters: members go in reverse, so the attachments are destroyed before
    the web view, and the web view before the relays that its options were built from.
*/
class KavolineAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer
{
public:
    explicit KavolineAudioProcessorEditor (KavolineAudioProcessor&);
    ~KavolineAudioProcessorEditor() override;

    void resized() override;
    void timerCallback() override;

private:
    template <typename Relay>
    using Owned = std::unique_ptr<Relay>;
    using StepGrid = std::array<std::array<Owned<juce::WebSliderRelay>, KavolineAudioProcessor::maxSteps>,
                                KavolineAudioProcessor::numBands>;
    using StepAttachmentGrid = std::array<std::array<Owned<juce::WebSliderParameterAttachment>, KavolineAudioProcessor::maxSteps>,
                                          KavolineAudioProcessor::numBands>;

    void createRelays();
    juce::WebBrowserComponent::Options createWebViewOptions();
    juce::WebBrowserComponent::Options withNativeFunctions (const juce::WebBrowserComponent::Options&);
    void createAttachments();
    void openPresetDialog (kavoline::native::PresetDialog, juce::WebBrowserComponent::NativeFunctionCompletion);
    juce::WebBrowserComponent::EvaluationCallback answerHandler();
    void handlePageAnswer (const juce::WebBrowserComponent::EvaluationResult&);

    KavolineAudioProcessor& processorRef;

    Owned<juce::WebSliderRelay> mixRelay;
    Owned<juce::WebSliderRelay> stepsRelay;
    Owned<juce::WebComboBoxRelay> rateRelay;
    Owned<juce::WebSliderRelay> swingRelay;
    Owned<juce::WebSliderRelay> attackRelay;
    Owned<juce::WebSliderRelay> releaseRelay;
    Owned<juce::WebSliderRelay> crossover1Relay;
    Owned<juce::WebSliderRelay> crossover2Relay;
    Owned<juce::WebSliderRelay> crossover3Relay;
    Owned<juce::WebSliderRelay> freqLowRelay;
    Owned<juce::WebSliderRelay> freqHighRelay;
    std::array<BandRelays, KavolineAudioProcessor::numBands> bandRelays;
    StepGrid stepRelays;

    std::unique_ptr<juce::WebBrowserComponent> webView;

    Owned<juce::WebSliderParameterAttachment> mixAttachment;
    Owned<juce::WebSliderParameterAttachment> stepsAttachment;
    Owned<juce::WebComboBoxParameterAttachment> rateAttachment;
    Owned<juce::WebSliderParameterAttachment> swingAttachment;
    Owned<juce::WebSliderParameterAttachment> attackAttachment;
    Owned<juce::WebSliderParameterAttachment> releaseAttachment;
    Owned<juce::WebSliderParameterAttachment> crossover1Attachment;
    Owned<juce::WebSliderParameterAttachment> crossover2Attachment;
    Owned<juce::WebSliderParameterAttachment> crossover3Attachment;
    Owned<juce::WebSliderParameterAttachment> freqLowAttachment;
    Owned<juce::WebSliderParameterAttachment> freqHighAttachment;
    std::array<BandAttachments, KavolineAudioProcessor::numBands> bandAttachments;
    StepAttachmentGrid stepAttachments;

    bool tooltipStateSent = false; // pushed to a page that could take it
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavolineAudioProcessorEditor)
};
