#pragma once

#include "EditorPage.h"
#include "EditorScale.h"
#include "LevelFeed.h"
#include "NativeFunctions.h"
#include "PageScripts.h"
#include "WebViewFallback.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

/** The plug-in window: the compiled-in page in a web view, bound to every parameter, with the
    native functions that the page calls.

    The page (web view, relays, attachments) is created when the editor first appears on screen;
    until then the editor is an empty component. Each tick of the timer sends the page only what
    changed (kavoline::page::PushPlan): with the transport stopped and nobody editing, nothing at
    all. While the editor is off screen (closed by a host that only hides its window, say) the
    timer slows down to a visibility check and sends nothing; when it is back, the first tick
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

    /** The page, once the editor has been on screen (null before, and while a problem is shown). */
    EditorPage* getPage() noexcept { return page.get(); }

    /** The problem shown instead of the page when its web view cannot start or keeps dying;
        null while there is none. */
    const kavoline::editor::ViewProblemPanel* getProblemShown() const noexcept
    {
        return problemPanel.isVisible() ? &problemPanel : nullptr;
    }

    /** The id of the backend event that tells the page the current preset's name. */
    static constexpr const char* presetChangedEventId = "presetChanged";

    /** The id of the backend event that tells the page whether there is anything to undo or redo. */
    static constexpr const char* editHistoryChangedEventId = "editHistoryChanged";

private:
    void createPage();
    void viewFailed (kavoline::editor::ViewStatus);
    void showProblem (kavoline::editor::ViewStatus);
    EditorPage::Options withNativeFunctions (const EditorPage::Options&);
    void openPresetDialog (kavoline::native::PresetDialog, juce::WebBrowserComponent::NativeFunctionCompletion);
    kavoline::page::PageFacts currentFacts() const;
    void push (const kavoline::page::Pushes&, const kavoline::page::PageFacts&);
    void pushLevels (bool pageShowsThem);
    juce::WebBrowserComponent::EvaluationCallback answerHandler();
    void handlePageAnswer (const juce::WebBrowserComponent::EvaluationResult&);

    KavolineAudioProcessor& processorRef;
    kavoline::editor::EditorScaling scaling { *this, processorRef.editorScale };
    std::unique_ptr<EditorPage> page;

    kavoline::page::PushPlan pushPlan;
    kavoline::page::LevelFeed levelFeed;
    int levelTicks = 0;
    std::unique_ptr<juce::FileChooser> fileChooser;
    kavoline::editor::ViewRecovery recovery;
    kavoline::editor::ViewProblemPanel problemPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavolineAudioProcessorEditor)
};
