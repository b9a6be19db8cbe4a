/*
 * Builds the window around a web view and keeps the page and the processor in step. Parameter
 * changes travel through relays and attachments, while page calls arrive as native functions that
 * answer through a completion callback. A timer pushes the playhead position and signal state the
 * other way by evaluating scripts. The answers to those scripts all return through one handler,
 * which uses them to find out when the page can take the tooltip switch.
 */
#include "PluginEditor.h"
#include "ParameterIds.h"

#include "PageScripts.h"
#include "WebResources.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace
{
    namespace ids = kavoline::ids;
    using Options = juce::WebBrowserComponent::Options;
    using juce::WebComboBoxParameterAttachment;
    using juce::WebSliderParameterAttachment;
    using kavoline::native::PresetDialog;
    using kavoline::relays::attach;

    constexpr int editorWidth = 850;
    constexpr int editorHeight = 550;
    // A period of 33 ms gives about 30 playhead updates per second.
    constexpr int pushIntervalMs = 33;

    /** JUCE 8.0.6 loads WebKitGTK into the host's own process and unloads it again when the
        plug-in goes, while WebKit's own threads still run in it: the host then crashes. Keep the
        engine loaded for the life of the process (the extra handle is never closed on purpose). */
    void keepWebEngineLoaded()
    {
       #if JUCE_LINUX || JUCE_BSD
        // A function-local static is initialised once per process, so further editors reuse the
        // first result. The handle is held but not read, hence maybe_unused.
        [[maybe_unused]] static const auto* pinned = []() -> void*
        {
            // The names are tried in order and the first library that opens wins, 4.1 before 4.0.
            // The numbered names matter on systems without development packages, where the plain
            // .so link is usually absent. RTLD_NODELETE keeps the library mapped even if every
            // handle to it is closed.
            for (const auto* name : { "libwebkit2gtk-4.1.so", "libwebkit2gtk-4.1.so.0", "libwebkit2gtk-4.0.so", "libwebkit2gtk-4.0.so.37" })
                if (auto* handle = dlopen (name, RTLD_LAZY | RTLD_NODELETE))
                    return handle;
            // With no library found the static stays null, and the search is not repeated in this
            // process.
            return nullptr;
        }();
       #endif
    }
}

KavolineAudioProcessorEditor::KavolineAudioProcessorEditor (KavolineAudioProcessor& p)
    : AudioProcessorEditor (&p), processorRef (p)
{
    keepWebEngineLoaded();
    // The order of the next steps is fixed. The web view options are built from the relays, so the
    // relays must exist first, and the attachments need the relays too. The page is loaded only
    // after the attachments are in place, so its controls find their parameters already bound.
    createRelays();
    webView = std::make_unique<juce::WebBrowserComponent> (createWebViewOptions());
    createAttachments();

    addAndMakeVisible (*webView);
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    // setSize leads to resized(), which lays out the web view, so it comes after the web view has
    // been created.
    setSize (editorWidth, editorHeight);
    // timerCallback uses webView without a null check, so the timer may start only once the web
    // view exists.
    startTimer (pushIntervalMs);
    // Each editor loads its own page, so the tooltip switch has to be sent again for every new
    // window.
    tooltipStateSent = false;
}

KavolineAudioProcessorEditor::~KavolineAudioProcessorEditor()
{
    // No push may reach a half-destroyed web view.
    stopTimer();
}

void KavolineAudioProcessorEditor::resized()
{
    // Guards against a resize that arrives before the constructor has made the web view.
    if (webView != nullptr)
        webView->setBounds (getLocalBounds());
}

//==============================================================================
void KavolineAudioProcessorEditor::createRelays()
{
    // Each relay is named with its parameter id. createAttachments uses the same constants, so a
    // new global parameter needs a relay here, an entry in createWebViewOptions and an attachment
    // there.
    mixRelay = std::make_unique<juce::WebSliderRelay> (ids::mix);
    stepsRelay = std::make_unique<juce::WebSliderRelay> (ids::steps);
    rateRelay = std::make_unique<juce::WebComboBoxRelay> (ids::rate);
    swingRelay = std::make_unique<juce::WebSliderRelay> (ids::swing);
    attackRelay = std::make_unique<juce::WebSliderRelay> (ids::attack);
    releaseRelay = std::make_unique<juce::WebSliderRelay> (ids::release);
    crossover1Relay = std::make_unique<juce::WebSliderRelay> (ids::crossover1);
    crossover2Relay = std::make_unique<juce::WebSliderRelay> (ids::crossover2);
    crossover3Relay = std::make_unique<juce::WebSliderRelay> (ids::crossover3);
    freqLowRelay = std::make_unique<juce::WebSliderRelay> (ids::freqLow);
    freqHighRelay = std::make_unique<juce::WebSliderRelay> (ids::freqHigh);

    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
        bandRelays[(size_t) band] = kavoline::relays::createBandRelays (band);

    // One slider relay per cell of the band and step grid, stored at the same indices that
    // createAttachments uses to bind it.
    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
        for (int step = 0; step < KavolineAudioProcessor::maxSteps; ++step)
            stepRelays[(size_t) band][(size_t) step] = std::make_unique<juce::WebSliderRelay> (kavoline::relays::stepParameterId (band, step));
}

Options KavolineAudioProcessorEditor::createWebViewOptions()
{
    // The WebView2 settings concern Windows only. WebView2 needs a writable folder for its user
    // data, and its default place beside the host's executable often is not writable, so the temp
    // directory is used. Native integration must be on for the relays and native functions to
    // reach the page.
    auto options = Options {}
                       .withBackend (Options::Backend::webview2)
                       .withWinWebView2Options (Options::WinWebView2 {}
                                                    .withUserDataFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)))
                       .withNativeIntegrationEnabled()
                       .withResourceProvider ([] (const juce::String& path) { return kavoline::web::serveResource (path); })
                       .withOptionsFrom (*mixRelay)
                       .withOptionsFrom (*stepsRelay)
                       .withOptionsFrom (*rateRelay)
                       .withOptionsFrom (*swingRelay)
                       .withOptionsFrom (*attackRelay)
                       .withOptionsFrom (*releaseRelay)
                       .withOptionsFrom (*crossover1Relay)
                       .withOptionsFrom (*crossover2Relay)
                       .withOptionsFrom (*crossover3Relay)
                       .withOptionsFrom (*freqLowRelay)
                       .withOptionsFrom (*freqHighRelay);

    // The with... functions return a changed copy instead of editing in place, so every result
    // must be assigned back or the relay would be missing from the page.
    for (auto& relays : bandRelays)
        options = kavoline::relays::withBandRelays (options, relays);

    options = withNativeFunctions (options);

    for (auto& band : stepRelays)
        for (auto& relay : band)
            options = options.withOptionsFrom (*relay);

    return options;
}

Options KavolineAudioProcessorEditor::withNativeFunctions (const Options& initial)
{
    auto options = initial;

    // The function pointer is copied into the lambda, so nothing refers to the loop variable
    // later. These functions complete before they return, unlike the two dialog functions below.
    for (const auto& function : kavoline::native::processorFunctions)
        options = options.withNativeFunction (function.name, [this, call = function.call] (const auto& args, auto complete)
                                              {
                                                  complete (call (processorRef, args));
                                              });

    // The dialog functions ignore their arguments and pass the completion on, so the page gets its
    // answer only when the file chooser has finished.
    return options
        .withNativeFunction (kavoline::native::saveDialogFunctionName, [this] (const auto&, auto complete)
                             {
                                 openPresetDialog (PresetDialog::save, std::move (complete));
                             })
        .withNativeFunction (kavoline::native::loadDialogFunctionName, [this] (const auto&, auto complete)
                             {
                                 openPresetDialog (PresetDialog::load, std::move (complete));
                             })
        .withNativeFunction ("getPluginVersion", [] (const auto& args, auto complete)
                             {
                                 complete (kavoline::native::getPluginVersion (args));
                             });
}

// Binds every relay to the parameter of the same id. It runs after createRelays, since each relay
// pointer is dereferenced here.
void KavolineAudioProcessorEditor::createAttachments()
{
    auto& state = processorRef.apvts;

    mixAttachment = attach<WebSliderParameterAttachment> (state, ids::mix, *mixRelay);
    stepsAttachment = attach<WebSliderParameterAttachment> (state, ids::steps, *stepsRelay);
    rateAttachment = attach<WebComboBoxParameterAttachment> (state, ids::rate, *rateRelay);
    swingAttachment = attach<WebSliderParameterAttachment> (state, ids::swing, *swingRelay);
    attackAttachment = attach<WebSliderParameterAttachment> (state, ids::attack, *attackRelay);
    releaseAttachment = attach<WebSliderParameterAttachment> (state, ids::release, *releaseRelay);
    crossover1Attachment = attach<WebSliderParameterAttachment> (state, ids::crossover1, *crossover1Relay);
    crossover2Attachment = attach<WebSliderParameterAttachment> (state, ids::crossover2, *crossover2Relay);
    crossover3Attachment = attach<WebSliderParameterAttachment> (state, ids::crossover3, *crossover3Relay);
    freqLowAttachment = attach<WebSliderParameterAttachment> (state, ids::freqLow, *freqLowRelay);
    freqHighAttachment = attach<WebSliderParameterAttachment> (state, ids::freqHigh, *freqHighRelay);

    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
        bandAttachments[(size_t) band] = kavoline::relays::createBandAttachments (state, bandRelays[(size_t) band], band);

    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
        for (int step = 0; step < KavolineAudioProcessor::maxSteps; ++step)
            stepAttachments[(size_t) band][(size_t) step] = attach<WebSliderParameterAttachment> (
                state, kavoline::relays::stepParameterId (band, step), *stepRelays[(size_t) band][(size_t) step]);
}

//==============================================================================
void KavolineAudioProcessorEditor::openPresetDialog (PresetDialog dialog, juce::WebBrowserComponent::NativeFunctionCompletion complete)
{
    // Replacing a chooser that is still open discards its callback: that call never completes.
    fileChooser = kavoline::native::createPresetChooser (dialog, processorRef.presetManager);
    // launchAsync returns at once, so the chooser must live on in fileChooser until its callback
    // runs. The callback keeps its own copy of the completion. A cancelled dialog gives an empty
    // result list, which still goes through finishPresetDialog so that the page receives an
    // answer.
    fileChooser->launchAsync (kavoline::native::presetChooserFlags (dialog),
                              [this, dialog, complete] (const juce::FileChooser& chooser)
                              {
                                  complete (kavoline::native::finishPresetDialog (dialog, processorRef.presetManager,
                                                                                  chooser.getResults()));
                              });
}

//==============================================================================
void KavolineAudioProcessorEditor::timerCallback()
{
    // processBlock writes these atomics while the editor reads them. They are loaded one by one,
    // so the bands shown in a tick may come from neighbouring blocks.
    const auto signal = processorRef.hasSignal.load();
    // playheadScript takes an array of exactly four steps, so a different numBands would stop this
    // from compiling.
    std::array<int, KavolineAudioProcessor::numBands> steps {};
    for (size_t band = 0; band < steps.size(); ++band)
        steps[band] = processorRef.currentStep[band].load();

    webView->evaluateJavascript (kavoline::page::playheadScript (steps, signal), answerHandler());

    // The page takes a second or more to load, far longer than one timer period: a switch pushed
    // before it can receive it would be lost. So ask each tick, and push once the page answers.
    if (! tooltipStateSent)
        webView->evaluateJavascript (kavoline::page::tooltipReceiverProbe(), answerHandler());
}

juce::WebBrowserComponent::EvaluationCallback KavolineAudioProcessorEditor::answerHandler()
{
    // Every evaluation carries a callback: JUCE 8.0.6 on Linux matches results to callbacks in
    // order of arrival, so evaluations without one would shift the probe's answer elsewhere.
    return [editor = SafePointer<KavolineAudioProcessorEditor> (this)] (juce::WebBrowserComponent::EvaluationResult result)
    {
        // The answer arrives later and may find the editor already deleted. SafePointer is null by
        // then, and the answer is dropped.
        if (editor != nullptr)
            editor->handlePageAnswer (result);
    };
}

void KavolineAudioProcessorEditor::handlePageAnswer (const juce::WebBrowserComponent::EvaluationResult& result)
{
    // Answers to the playhead script land here as well as those to the probe, so the result has to
    // be tested each time. Several probes can be under way before the first one succeeds; the flag
    // keeps a later success from pushing the switch twice.
    if (tooltipStateSent || ! kavoline::page::isTooltipReceiverReady (result.getResult()))
        return;

    // Setting the flag also ends the probing in timerCallback. The answer to the push below
    // returns to this method and leaves at the first test.
    tooltipStateSent = true;
    webView->evaluateJavascript (kavoline::page::tooltipScript (processorRef.tooltipsEnabled), answerHandler());
}
