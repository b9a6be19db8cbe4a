/*
 * Builds a web view whose controls are tied to the processor's parameters, and takes it down
 * without holding up the caller. Relays come first, then the view whose options name them, then
 * the attachments that join each relay to its parameter. On closing, a page passes to a singleton
 * that detaches it at once, destroys it from a timer and keeps its process record until the data
 * folders can be removed. All of this belongs on the message thread.
 */
#include "EditorPage.h"
#include "ParameterIds.h"

#include "WebResources.h"

#include <list>
#include <thread>

namespace
{
    namespace ids = kavoline::ids;
    using kavoline::relays::attach;
    using kavoline::relays::ComboBoxAttachment;
    using kavoline::relays::SliderAttachment;

    /** The web view, telling its page of each load that starts. */
    class PageView final : public juce::WebBrowserComponent
    {
    public:
        PageView (const Options& options, EditorPage& p) : WebBrowserComponent (options), page (p) {}

        // The callback is looked up at each load, so it may be set after construction or left
        // empty. Returning true lets the navigation go ahead.
        bool pageAboutToLoad (const juce::String&) override
        {
            if (page.onPageLoading != nullptr)
                page.onPageLoading();
            return true;
        }

    private:
        // The page owns this view, so the reference stays valid for the view's whole life.
        EditorPage& page;
    };
}

EditorPage::EditorPage (juce::AudioProcessorValueTreeState& state, const OptionsStep& withNativeFunctions,
                        kavoline::PageEditListener* editListener)
{
    // The relays must exist before the options are built, because createWebViewOptions
    // dereferences them.
    createRelays();

    // JUCE starts the web view's process while it builds the view: note which one is ours.
    const auto childrenBefore = kavoline::editor::WebViewProcess::childrenOfThisThread();
    webView = std::make_unique<PageView> (createWebViewOptions (withNativeFunctions), *this);
    // The view's process is found by comparison with the list taken before, so nothing else should
    // start a child process on this thread in between.
    process = kavoline::editor::WebViewProcess::startedSince (childrenBefore);

    createAttachments (state);
    forEachAttachment ([editListener] (auto& attachment) { attachment.setEditListener (editListener); });
    // Loading is requested last, when every relay has its attachment and the edit listener is in
    // place.
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
}

EditorPage::~EditorPage() = default;

//==============================================================================
void EditorPage::createRelays()
{
    // A relay is known to the page by the name given here, which is the parameter's id. The rate
    // is a choice, so it uses a combo box relay where the others use sliders.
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

    // Every cell must be filled, since the options and the attachments dereference the whole grid
    // without a null check.
    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
        for (int step = 0; step < KavolineAudioProcessor::maxSteps; ++step)
            stepRelays[(size_t) band][(size_t) step] = std::make_unique<juce::WebSliderRelay> (kavoline::relays::stepParameterId (band, step));
}

EditorPage::Options EditorPage::createWebViewOptions (const OptionsStep& withNativeFunctions)
{
    // Each "with" call returns a changed copy, so the loops below have to assign the result back.
    // The WebView2 settings matter on Windows, where the default data folder lies beside the
    // host's executable and may not be writable.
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

    for (auto& relays : bandRelays)
        options = kavoline::relays::withBandRelays (options, relays);

    // What the callback returns replaces the options, so it must extend its argument. Starting
    // from empty options would lose the relays added so far.
    options = withNativeFunctions (options);

    for (auto& band : stepRelays)
        for (auto& relay : band)
            options = options.withOptionsFrom (*relay);

    return options;
}

// Each id must be paired with the relay created under the same id. The attachments refer to both
// the relays and the state, so they have to go before either.
void EditorPage::createAttachments (juce::AudioProcessorValueTreeState& state)
{
    mixAttachment = attach<SliderAttachment> (state, ids::mix, *mixRelay);
    stepsAttachment = attach<SliderAttachment> (state, ids::steps, *stepsRelay);
    rateAttachment = attach<ComboBoxAttachment> (state, ids::rate, *rateRelay);
    swingAttachment = attach<SliderAttachment> (state, ids::swing, *swingRelay);
    attackAttachment = attach<SliderAttachment> (state, ids::attack, *attackRelay);
    releaseAttachment = attach<SliderAttachment> (state, ids::release, *releaseRelay);
    crossover1Attachment = attach<SliderAttachment> (state, ids::crossover1, *crossover1Relay);
    crossover2Attachment = attach<SliderAttachment> (state, ids::crossover2, *crossover2Relay);
    crossover3Attachment = attach<SliderAttachment> (state, ids::crossover3, *crossover3Relay);
    freqLowAttachment = attach<SliderAttachment> (state, ids::freqLow, *freqLowRelay);
    freqHighAttachment = attach<SliderAttachment> (state, ids::freqHigh, *freqHighRelay);

    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
        bandAttachments[(size_t) band] = kavoline::relays::createBandAttachments (state, bandRelays[(size_t) band], band);

    for (int band = 0; band < KavolineAudioProcessor::numBands; ++band)
        for (int step = 0; step < KavolineAudioProcessor::maxSteps; ++step)
            stepAttachments[(size_t) band][(size_t) step] = attach<SliderAttachment> (
                state, kavoline::relays::stepParameterId (band, step), *stepRelays[(size_t) band][(size_t) step]);
}

void EditorPage::refreshParameters()
{
    forEachAttachment ([] (auto& attachment) { attachment.refresh(); });
}

// Every attachment is dereferenced unchecked, so this must not run after detach has emptied them.
void EditorPage::forEachAttachment (const std::function<void (kavoline::relays::ParameterAttachment&)>& fn) const
{
    for (auto* attachment : std::initializer_list<kavoline::relays::ParameterAttachment*> {
             mixAttachment.get(), stepsAttachment.get(), rateAttachment.get(), swingAttachment.get(), attackAttachment.get(),
             releaseAttachment.get(), crossover1Attachment.get(), crossover2Attachment.get(), crossover3Attachment.get(),
             freqLowAttachment.get(), freqHighAttachment.get() })
        fn (*attachment);

    for (const auto& band : bandAttachments)
        band.forEach (fn);

    for (const auto& band : stepAttachments)
        for (const auto& attachment : band)
            fn (*attachment);
}

// Afterwards the page is only good for destruction: it still holds the view, the relays and the
// process record, but refreshParameters may no longer be called.
void EditorPage::detach()
{
    // In reverse order of creation, as the members would go.
    for (auto band = stepAttachments.rbegin(); band != stepAttachments.rend(); ++band)
        for (auto attachment = band->rbegin(); attachment != band->rend(); ++attachment)
            attachment->reset();

    for (auto band = bandAttachments.rbegin(); band != bandAttachments.rend(); ++band)
        *band = {};

    // The list can hold pointers of one type only. The rate attachment has another type and is
    // reset alone, with steps and mix after it to keep the reverse order.
    for (auto* attachment : { &freqHighAttachment, &freqLowAttachment, &crossover3Attachment, &crossover2Attachment,
                              &crossover1Attachment, &releaseAttachment, &attackAttachment, &swingAttachment })
        attachment->reset();
    rateAttachment.reset();
    stepsAttachment.reset();
    mixAttachment.reset();

    // Whoever listened for the view's end is going away.
    webView->onNativeViewEnded = nullptr;

    if (auto* parent = webView->getParentComponent())
        parent->removeChildComponent (webView.get());

    // This happens while the view still exists, and before destroy copies the process record.
    process.noteHelpers();
}

//==============================================================================
/** Finishes what EditorPage::dispose starts, on the message thread. */
class PageDisposal : private juce::Timer,
                     public juce::DeletedAtShutdown
{
public:
    ~PageDisposal() override
    {
        // JUCE is shutting down (the host let the last instance go): finish everything now.
        stopTimer();
        // No timer will fire any more, so the remaining pages are destroyed in one go, each
        // blocking until its view is gone.
        for (auto& page : detached)
            destroy (std::move (page));
        detached.clear();

        // Waits at most 3 seconds (150 sleeps of 20 ms) and stops as soon as every process has
        // ended. The folders are then removed either way.
        for (auto waited = 0; waited < 3000 && ! allEnded(); waited += 20)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

        for (const auto& e : ending)
            e.process.removeDataFolders();

        // Clears the singleton's pointer, which would otherwise go on naming a deleted object.
        clearSingletonInstance();
    }

    // The page is detached before this returns, so the processor may be destroyed right after.
    // Starting a timer that already runs just restarts its interval.
    void take (std::unique_ptr<EditorPage> page)
    {
        page->detach();
        detached.push_back (std::move (page));
        startTimer (timerMs);
    }

    int numPending() const { return (int) (detached.size() + ending.size()); }

    // The false allows a new instance after this one is deleted, for a host that loads the plugin
    // again.
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_INLINE (PageDisposal, false)

private:
    // The process record is a copy, because the page it came from no longer exists. The time is in
    // milliseconds and marks when the page was gone.
    struct Ending
    {
        kavoline::editor::WebViewProcess process;
        juce::uint32 since;
    };

    // WebKit's helper processes end soon after the view's process; this is the most we wait.
    static constexpr juce::uint32 endingLimitMs = 10000;
    static constexpr int timerMs = 50;

    void timerCallback() override
    {
        // One at a time: destroying a view waits for its process to quit.
        if (! detached.empty())
        {
            // The page leaves the list before it is destroyed, so the list never holds an emptied
            // entry.
            auto page = std::move (detached.front());
            detached.pop_front();
            destroy (std::move (page));
        }

        // Read after destroy, so it cannot be earlier than the entry just added. An earlier time
        // would make the unsigned difference huge and end the wait at once. The same arithmetic
        // survives the counter's wrap: from 0xFFFFFF00 to 0x00000100 is 512 ms.
        const auto now = juce::Time::getMillisecondCounter();
        ending.remove_if ([now] (const Ending& e)
        {
            // An entry stays while its process runs and less than 10 seconds have passed: at 9999
            // ms it is kept, at 10000 its folders are removed regardless.
            if (! e.process.hasEnded() && now - e.since < endingLimitMs)
                return false;

            e.process.removeDataFolders();
            return true;
        });

        // The timer rests when nothing is left, and take starts it again.
        if (detached.empty() && ending.empty())
            stopTimer();
    }

    void destroy (std::unique_ptr<EditorPage> page)
    {
        // Copied before the reset, which destroys the original along with the page.
        auto process = page->getProcess();
        page.reset();
        ending.push_back ({ process, juce::Time::getMillisecondCounter() });
    }

    bool allEnded() const
    {
        // True for an empty list, so a shutdown with nothing pending does not sleep.
        return std::all_of (ending.begin(), ending.end(), [] (const Ending& e) { return e.process.hasEnded(); });
    }

    std::list<std::unique_ptr<EditorPage>> detached;
    std::list<Ending> ending;
};

void EditorPage::dispose (std::unique_ptr<EditorPage> page)
{
    // A null page is ignored and does not create the singleton.
    if (page != nullptr)
        PageDisposal::getInstance()->take (std::move (page));
}

int EditorPage::numPagesBeingDisposed()
{
    // Asking for the count must not create the singleton. Without one, nothing is pending.
    auto* disposal = PageDisposal::getInstanceWithoutCreating();
    return disposal != nullptr ? disposal->numPending() : 0;
}
