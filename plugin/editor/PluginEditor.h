#pragma once

#include "EditorPage.h"
#include "EditorScale.h"
#include "NativeFunctions.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

/** The plug-in window: the compiled-in page in a web view, bound to every parameter, with the
    native functions that the page calls.

    The page (web view, relays, attachments) is created when the editor first appears on screen;
    until then the editor is an empty component. While it is off screen (closed by a host that
    only hides its window, say) the timer sends the page nothing; when it is back, the first tick
    brings the page up to date. Everything runs on the message thread.
*/
class KavolineAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer
{
public:
    explicit KavolineAudioProcessorEditor (KavolineAudioProcessor&);
    ~KavolineAudioProcessorEditor() override;

    void resized() override;
    void timerCallback() override;

    /** The page, once the editor has been on screen (null before). */
    EditorPage* getPage() noexcept { return page.get(); }

    /** The id of the backend event that tells the page the current preset's name. */
    static constexpr const char* presetChangedEventId = "presetChanged";

    /** The id of the backend event that tells the page whether there is anything to undo or redo. */
    static constexpr const char* editHistoryChangedEventId = "editHistoryChanged";

private:
    void createPage();
    EditorPage::Options withNativeFunctions (const EditorPage::Options&);
    void openPresetDialog (kavoline::native::PresetDialog, juce::WebBrowserComponent::NativeFunctionCompletion);
    void pushToPage (bool backOnScreen);
    void tellPresetName();
    void tellEditHistory();
    juce::WebBrowserComponent::EvaluationCallback answerHandler();
    void handlePageAnswer (const juce::WebBrowserComponent::EvaluationResult&);

    KavolineAudioProcessor& processorRef;
    kavoline::editor::EditorScaling scaling { *this, processorRef.editorScale };
    std::unique_ptr<EditorPage> page;

    bool wasOnScreen = false;
    bool tooltipStateSent = false;   // pushed to a page that could take it
    bool pageReady = false;          // the page has defined its handlers
    juce::String presetNameSent;     // the preset name the page was last told
    std::pair<bool, bool> editHistorySent; // can undo, can redo, as the page was last told
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavolineAudioProcessorEditor)
};
