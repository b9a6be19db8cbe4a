#pragma once

#include "EditorRelays.h"
#include "PluginProcessor.h"
#include "WebViewProcess.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <functional>
#include <memory>

/** The page of the editor: the web view that shows it, the 175 relays the view was built from,
    and the attachments that bind those relays to the processor's parameters.

    The editor creates its page when it first appears on screen, so an editor that a host creates
    and never shows starts no web view and no process. Declaration order is the ownership story:
    the attachments go before the web view, the web view before the relays its options name.

    Closing is deferred (see dispose): destroying a web view waits for its process to quit,
    which a host closing its window should not wait for. */
class EditorPage
{
public:
    using Options = juce::WebBrowserComponent::Options;
    using OptionsStep = std::function<Options (const Options&)>;

    /** Builds the relays, the web view (with the native functions that `withNativeFunctions`
        adds) and the attachments, and asks the view for the page. The attachments tell
        `editListener`, if given, of every change the page makes. */
    EditorPage (juce::AudioProcessorValueTreeState&, const OptionsStep& withNativeFunctions,
                kavoline::PageEditListener* editListener = nullptr);
    ~EditorPage();

    juce::WebBrowserComponent& getView() noexcept { return *webView; }

    /** Sends the page every parameter value that changed since it was last sent. */
    void refreshParameters();

    /** Called on the message thread whenever the view starts loading its page: the first time
        and on every reload, when whatever the page was told before is gone. */
    std::function<void()> onPageLoading;

    /** The web-view process of this page, when the platform has one. */
    const kavoline::editor::WebViewProcess& getProcess() const noexcept { return process; }

    /** Takes a page whose editor is going away. The attachments go at once (the processor may
        follow the editor straight away) and the view leaves the editor; the view itself is
        destroyed from the message loop right after, so that the host's close returns at once
        (destroying a view waits for its process to quit). The web view's process and its data
        folders are cleaned up once it has ended. Everything still pending is finished when
        JUCE shuts down. */
    static void dispose (std::unique_ptr<EditorPage>);

    /** Pages detached and not yet destroyed, and finished pages whose folders are still to be
        removed: what dispose has not finished yet. */
    static int numPagesBeingDisposed();

private:
    template <typename Relay>
    using Owned = std::unique_ptr<Relay>;
    template <typename Item>
    using StepGrid = std::array<std::array<Item, KavolineAudioProcessor::maxSteps>, KavolineAudioProcessor::numBands>;

    void createRelays();
    Options createWebViewOptions (const OptionsStep& withNativeFunctions);
    void createAttachments (juce::AudioProcessorValueTreeState&);
    void forEachAttachment (const std::function<void (kavoline::relays::ParameterAttachment&)>&) const;
    void detach();

    friend class PageDisposal;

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
    StepGrid<Owned<juce::WebSliderRelay>> stepRelays;

    std::unique_ptr<juce::WebBrowserComponent> webView;
    kavoline::editor::WebViewProcess process;

    Owned<kavoline::relays::SliderAttachment> mixAttachment;
    Owned<kavoline::relays::SliderAttachment> stepsAttachment;
    Owned<kavoline::relays::ComboBoxAttachment> rateAttachment;
    Owned<kavoline::relays::SliderAttachment> swingAttachment;
    Owned<kavoline::relays::SliderAttachment> attackAttachment;
    Owned<kavoline::relays::SliderAttachment> releaseAttachment;
    Owned<kavoline::relays::SliderAttachment> crossover1Attachment;
    Owned<kavoline::relays::SliderAttachment> crossover2Attachment;
    Owned<kavoline::relays::SliderAttachment> crossover3Attachment;
    Owned<kavoline::relays::SliderAttachment> freqLowAttachment;
    Owned<kavoline::relays::SliderAttachment> freqHighAttachment;
    std::array<BandAttachments, KavolineAudioProcessor::numBands> bandAttachments;
    StepGrid<Owned<kavoline::relays::SliderAttachment>> stepAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPage)
};
