#include "PluginEditor.h"

#include "editor/linux/EditorVisibility.h"
#include "PageScripts.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace
{
    using kavoline::native::PresetDialog;

    constexpr int pushIntervalMs = 33;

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
    startTimer (pushIntervalMs);
}

KavolineAudioProcessorEditor::~KavolineAudioProcessorEditor()
{
    // No push may reach a page being taken down; an open dialog goes before the page.
    stopTimer();
    fileChooser.reset();
    EditorPage::dispose (std::move (page));
}

void KavolineAudioProcessorEditor::resized()
{
    scaling.editorResized();

    if (page != nullptr)
        page->getView().setBounds (getLocalBounds());
}

//==============================================================================
void KavolineAudioProcessorEditor::timerCallback()
{
    if (! kavoline::editor::isOnScreen (*this))
    {
        wasOnScreen = false;
        return;
    }

    if (page == nullptr)
        createPage();

    pushToPage (! std::exchange (wasOnScreen, true));
}

void KavolineAudioProcessorEditor::createPage()
{
    keepWebEngineLoaded();
    page = std::make_unique<EditorPage> (processorRef.apvts, [this] (const auto& options) { return withNativeFunctions (options); },
                                         &processorRef.editHistory);
    addAndMakeVisible (page->getView());
    resized();
}

void KavolineAudioProcessorEditor::pushToPage (bool backOnScreen)
{
    page->refreshParameters();

    const auto signal = processorRef.hasSignal.load();
    std::array<int, KavolineAudioProcessor::numBands> steps {};
    for (size_t band = 0; band < steps.size(); ++band)
        steps[band] = processorRef.currentStep[band].load();

    page->getView().evaluateJavascript (kavoline::page::playheadScript (steps, signal), answerHandler());

    // The page takes a second or more to load, far longer than one timer period: a switch pushed
    // before it can receive it would be lost. So ask each tick, and push once the page answers.
    if (! tooltipStateSent)
        page->getView().evaluateJavascript (kavoline::page::tooltipReceiverProbe(), answerHandler());

    if (pageReady && (backOnScreen || processorRef.presetManager.currentPresetName != presetNameSent))
        tellPresetName();

    const auto& history = processorRef.editHistory;
    if (pageReady && (backOnScreen || std::make_pair (history.canUndo(), history.canRedo()) != editHistorySent))
        tellEditHistory();
}

void KavolineAudioProcessorEditor::tellPresetName()
{
    presetNameSent = processorRef.presetManager.currentPresetName;
    page->getView().emitEventIfBrowserIsVisible (presetChangedEventId, kavoline::page::presetChangedPayload (presetNameSent));
}

void KavolineAudioProcessorEditor::tellEditHistory()
{
    editHistorySent = { processorRef.editHistory.canUndo(), processorRef.editHistory.canRedo() };
    page->getView().emitEventIfBrowserIsVisible (editHistoryChangedEventId,
                                                 kavoline::page::editHistoryPayload (editHistorySent.first, editHistorySent.second));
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
    if (tooltipStateSent || page == nullptr || ! kavoline::page::isTooltipReceiverReady (result.getResult()))
        return;

    tooltipStateSent = true;
    pageReady = true;
    page->getView().evaluateJavascript (kavoline::page::tooltipScript (processorRef.tooltipsEnabled), answerHandler());
    tellPresetName();
    tellEditHistory();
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
