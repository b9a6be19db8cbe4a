#include "PluginEditor.h"

#include "editor/linux/EditorVisibility.h"
#include "PageScripts.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace
{
    using kavoline::native::PresetDialog;

    /** JUCE 8.0.6 loads WebKitGTK into the host's own process and unloads it again when the
        plug-in goes, while WebKit's own threads still run in it: the host then crashes. Keep the
        engine loaded for the life of the process (the extra handle is never closed on purpose). */
    void keepWebEngineLoaded()
    {
       #if JUCE_LINUX || JUCE_BSD
        [[maybe_unused]] static const auto* pinned = []() -> void*
        {
            for (const auto* name : { "libwebkit2gtk-4.1.so", "libwebkit2gtk-4.1.so.0", "libwebkit2gtk-4.0.so", "libwebkit2gtk-4.0.so.37" })
                if (auto* handle = dlopen (name, RTLD_LAZY | RTLD_NODELETE))
                    return handle;
            return nullptr;
        }();
       #endif
    }
}

KavolineAudioProcessorEditor::KavolineAudioProcessorEditor (KavolineAudioProcessor& p)
    : AudioProcessorEditor (&p), processorRef (p)
{
    scaling.open(); // the size the editor had when it was last closed
    startTimer (pushPlan.intervalMs());
}

KavolineAudioProcessorEditor::~KavolineAudioProcessorEditor()
{
    // No push may reach a page being taken down; an open dialog goes before the page.
    stopTimer();
    processorRef.engine.scope.setEnabled (false);
    fileChooser.reset();
    EditorPage::dispose (std::move (page));
}

void KavolineAudioProcessorEditor::resized()
{
    scaling.editorResized();

    if (page != nullptr)
        page->getView().setBounds (getLocalBounds());

    problemPanel.setBounds (getLocalBounds());
}

//==============================================================================
void KavolineAudioProcessorEditor::timerCallback()
{
    using kavoline::page::PageFacts;

    const auto onScreen = kavoline::editor::isOnScreen (*this);

    if (onScreen && page == nullptr && ! problemPanel.isVisible())
        createPage();

    if (! onScreen || page == nullptr)
    {
        pushPlan.tick (false, PageFacts {});
    }
    else
    {
        // Values first: the page draws the playhead over the cells they show.
        page->refreshParameters();
        const auto facts = currentFacts();
        push (pushPlan.tick (true, facts), facts);
    }

    pushLevels (onScreen && page != nullptr && pushPlan.isPageReady() && processorRef.waveformsShown.load());

    if (getTimerInterval() != pushPlan.intervalMs())
        startTimer (pushPlan.intervalMs());
}

void KavolineAudioProcessorEditor::createPage()
{
    keepWebEngineLoaded();
    page = std::make_unique<EditorPage> (processorRef.apvts, [this] (const auto& options) { return withNativeFunctions (options); },
                                         &processorRef.editHistory);
    auto& view = page->getView();
    if (const auto status = view.getNativeViewStatus(); status != kavoline::editor::ViewStatus::running)
    {
        viewFailed (status);
        return;
    }

    // Called from the message loop, never from inside a call of ours into the view.
    view.onNativeViewEnded = [this] { viewFailed (page->getView().getNativeViewStatus()); };
    page->onPageLoading = [editor = SafePointer<KavolineAudioProcessorEditor> (this)]
    {
        if (editor != nullptr)
            editor->pushPlan.pageLoading();
    };
    pushPlan.pageLoading();
    addAndMakeVisible (view);
    resized();
}

void KavolineAudioProcessorEditor::viewFailed (kavoline::editor::ViewStatus status)
{
    // The dead view goes; the next tick on screen makes a new one, whose page starts afresh.
    EditorPage::dispose (std::move (page));

    if (! recovery.shouldRetryAfterFailure (status, juce::Time::getMillisecondCounter()))
        showProblem (status);
}

void KavolineAudioProcessorEditor::showProblem (kavoline::editor::ViewStatus status)
{
    problemPanel.show (kavoline::editor::describeViewProblem (status, recovery.getFailuresInARow()));
    problemPanel.onRetry = [this]
    {
        recovery.reset();
        problemPanel.setVisible (false);
    };
    addAndMakeVisible (problemPanel);
    resized();
}

kavoline::page::PageFacts KavolineAudioProcessorEditor::currentFacts() const
{
    kavoline::page::PageFacts facts;
    facts.hasSignal = processorRef.hasSignal.load();
    for (size_t band = 0; band < facts.steps.size(); ++band)
        facts.steps[band] = processorRef.currentStep[band].load();

    facts.stepCounts[0] = processorRef.stepsParam->load();
    for (size_t band = 0; band < processorRef.bandParams.size(); ++band)
        facts.stepCounts[band + 1] = processorRef.bandParams[band].steps->load();

    facts.presetName = processorRef.presetManager.currentPresetName;
    facts.canUndo = processorRef.editHistory.canUndo();
    facts.canRedo = processorRef.editHistory.canRedo();
    return facts;
}

void KavolineAudioProcessorEditor::push (const kavoline::page::Pushes& pushes, const kavoline::page::PageFacts& facts)
{
    namespace page_ = kavoline::page;
    auto& view = page->getView();

    // The page takes a second or more to load, far longer than one timer period: what is pushed
    // before it can receive it would be lost. So it is asked each tick until it answers.
    if (pushes.probe)
        view.evaluateJavascript (page_::tooltipReceiverProbe (pushPlan.pageLoad()), answerHandler());

    if (pushes.playhead)
        view.evaluateJavascript (page_::playheadScript (facts.steps, facts.hasSignal), answerHandler());

    if (pushes.tooltips)
    {
        view.evaluateJavascript (page_::tooltipScript (processorRef.tooltipsEnabled), answerHandler());
        view.evaluateJavascript (page_::waveformsShownScript (processorRef.waveformsShown.load()), answerHandler());
    }

    if (pushes.presetName)
        view.emitEventIfBrowserIsVisible (presetChangedEventId, page_::presetChangedPayload (facts.presetName));

    if (pushes.editHistory)
        view.emitEventIfBrowserIsVisible (editHistoryChangedEventId, page_::editHistoryPayload (facts.canUndo, facts.canRedo));
}

void KavolineAudioProcessorEditor::pushLevels (bool pageShowsThem)
{
    // The audio thread gathers levels only while a page shows them; a page that did not see them
    // for a while is told everything again.
    processorRef.engine.scope.setEnabled (pageShowsThem);

    if (! pageShowsThem)
    {
        levelFeed.forget();
        return;
    }

    // Every third push (about ten times a second): columns come a few at a time, and the web
    // view repaints its rows a third as often as it would for each one.
    if (++levelTicks % 3 != 0)
        return;

    if (const auto script = levelFeed.collect (processorRef.engine.scope); script.isNotEmpty())
        page->getView().evaluateJavascript (script, answerHandler());
}

juce::WebBrowserComponent::EvaluationCallback KavolineAudioProcessorEditor::answerHandler()
{
    // Every evaluation carries a callback: JUCE 8.0.6 on Linux matches results to callbacks in
    // order of arrival, so evaluations without one would shift the probe's answer elsewhere.
    return [editor = SafePointer<KavolineAudioProcessorEditor> (this)] (juce::WebBrowserComponent::EvaluationResult result)
    {
        if (editor != nullptr)
            editor->handlePageAnswer (result);
    };
}

void KavolineAudioProcessorEditor::handlePageAnswer (const juce::WebBrowserComponent::EvaluationResult& result)
{
    if (page == nullptr || ! kavoline::page::isTooltipReceiverReady (result.getResult(), pushPlan.pageLoad()))
        return;

    recovery.pageWorks (juce::Time::getMillisecondCounter());
    pushPlan.pageAnswered();
}

//==============================================================================
EditorPage::Options KavolineAudioProcessorEditor::withNativeFunctions (const EditorPage::Options& initial)
{
    // The page may outlive its editor for a moment (EditorPage::dispose): a call that arrives
    // then finds no editor and is left unanswered, as the page is going too.
    const SafePointer<KavolineAudioProcessorEditor> editor (this);
    auto options = initial;

    for (const auto& function : kavoline::native::processorFunctions)
        options = options.withNativeFunction (function.name, [editor, call = function.call] (const auto& args, auto complete)
                                              {
                                                  if (editor != nullptr)
                                                      complete (call (editor->processorRef, args));
                                              });

    for (const auto& function : kavoline::native::editingFunctions)
        options = options.withNativeFunction (function.name, [editor, call = function.call] (const auto& args, auto complete)
                                              {
                                                  if (editor == nullptr)
                                                      return;
                                                  const auto result = call (editor->processorRef, args);
                                                  // What undo and redo set reaches the page before their answer.
                                                  if (editor->page != nullptr)
                                                      editor->page->refreshParameters();
                                                  complete (result);
                                              });

    return options
        .withNativeFunction (kavoline::native::saveDialogFunctionName, [editor] (const auto&, auto complete)
                             {
                                 if (editor != nullptr)
                                     editor->openPresetDialog (PresetDialog::save, std::move (complete));
                             })
        .withNativeFunction (kavoline::native::loadDialogFunctionName, [editor] (const auto&, auto complete)
                             {
                                 if (editor != nullptr)
                                     editor->openPresetDialog (PresetDialog::load, std::move (complete));
                             })
        .withNativeFunction ("setEditorScale", [editor] (const auto& args, auto complete)
                             {
                                 if (editor != nullptr)
                                     complete (editor->scaling.setScaleFromPage (args));
                             })
        .withNativeFunction ("getPluginVersion", [] (const auto& args, auto complete)
                             {
                                 complete (kavoline::native::getPluginVersion (args));
                             });
}

void KavolineAudioProcessorEditor::openPresetDialog (PresetDialog dialog, juce::WebBrowserComponent::NativeFunctionCompletion complete)
{
    // Replacing a chooser that is still open discards its callback: that call never completes.
    fileChooser = kavoline::native::createPresetChooser (dialog, processorRef.presetManager);
    fileChooser->launchAsync (kavoline::native::presetChooserFlags (dialog),
                              [this, dialog, complete] (const juce::FileChooser& chooser)
                              {
                                  complete (kavoline::native::finishPresetDialog (dialog, processorRef.presetManager,
                                                                                  chooser.getResults(), &processorRef.editHistory));
                              });
}
