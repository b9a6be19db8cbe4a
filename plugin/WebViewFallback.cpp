/*
 * Turns a web view status into a message and draws it with native components, so the message can
 * appear when no web view works. describeViewProblem chooses the title, text and retry flag; show
 * stores them, and paint reads them on the next repaint. A click on the button leaves the panel
 * through onRetry.
 */
#include "WebViewFallback.h"

namespace kavoline::editor
{
    ViewProblem describeViewProblem (ViewStatus status, int failuresInARow)
    {
        // Shared ending of all the messages, so each one tells the user that only the editor is
        // affected.
        const juce::String keepsWorking = "The plug-in keeps processing audio, and its parameters stay available in your host.";

        switch (status)
        {
            case ViewStatus::engineUnavailable:
                return { "The editor needs WebKitGTK",
                         "WebKitGTK 4.1 could not be loaded, so the editor cannot be shown.\n\n"
                         "Install the package libwebkit2gtk-4.1-0 (Debian, Ubuntu: sudo apt install libwebkit2gtk-4.1-0), "
                         "then restart your host.\n\n" + keepsWorking,
                         false };

            case ViewStatus::couldNotStart:
                return { "The editor's web view could not start",
                         "Its helper program could not be run, or WebKitGTK failed as it started. Check that "
                         "libwebkit2gtk-4.1-0 is installed completely and that a temporary or cache folder of yours "
                         "allows programs to run.\n\n" + keepsWorking,
                         true };

            // Both leave the switch for the message below it, the only one that uses
            // failuresInARow.
            case ViewStatus::ended:
            case ViewStatus::running:
                break;
        }

        return { "The editor's web view keeps stopping",
                 "Its process ended " + juce::String (failuresInARow) + " times in a row (a crash of WebKitGTK or of the "
                 "graphics driver, or a process killer). With an NVIDIA driver, starting your host with "
                 "WEBKIT_DISABLE_DMABUF_RENDERER=1 may help.\n\n" + keepsWorking,
                 true };
    }

    //==============================================================================
    ViewProblemPanel::ViewProblemPanel()
    {
        // paint fills the whole bounds, as an opaque component must, and JUCE need not draw what
        // lies behind.
        setOpaque (true);
        // Added hidden: the button appears only once show gets a problem with canRetry set.
        addChildComponent (retryButton);
        retryButton.onClick = [this]
        {
            // Calling an empty std::function throws, so a click without a handler does nothing.
            if (onRetry)
                onRetry();
        };
    }

    void ViewProblemPanel::show (const ViewProblem& p)
    {
        problem = p;
        retryButton.setVisible (problem.canRetry);
        repaint();
    }

    void ViewProblemPanel::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (0xff1b1e24));

        // The margins are an eighth of the width and a sixth of the height, at least 24 each: 850
        // by 600 gives 106 and 100.
        auto area = getLocalBounds().reduced (juce::jmax (24, getWidth() / 8), juce::jmax (24, getHeight() / 6));
        // Text grows with the width between 850 (scale 1) and 1700 (scale 2) and stays fixed
        // outside that range.
        const auto scale = juce::jlimit (1.0f, 2.0f, (float) getWidth() / 850.0f);

        g.setColour (juce::Colour (0xffe8eaee));
        g.setFont (juce::FontOptions (22.0f * scale, juce::Font::bold));
        g.drawFittedText (problem.title, area.removeFromTop (juce::roundToInt (40 * scale)), juce::Justification::centredLeft, 1);

        area.removeFromTop (juce::roundToInt (8 * scale));
        g.setColour (juce::Colour (0xffb4bac6));
        g.setFont (juce::FontOptions (15.0f * scale));
        // At most 12 lines; the minimum horizontal scale of 1.0 keeps the letters from being
        // squeezed to fit.
        g.drawFittedText (problem.text, area.removeFromTop (juce::roundToInt (200 * scale)), juce::Justification::topLeft, 12, 1.0f);
    }

    void ViewProblemPanel::resized()
    {
        // The scale and margins repeat the formulas in paint; change both together or the button
        // no longer lines up with the text.
        const auto scale = juce::jlimit (1.0f, 2.0f, (float) getWidth() / 850.0f);
        const auto width = juce::roundToInt (120 * scale), height = juce::roundToInt (32 * scale);
        const auto left = juce::jmax (24, getWidth() / 8);
        // The button sits on the bottom margin: at 850 by 600 its top is 600 - 100 - 32 = 468.
        retryButton.setBounds (left, getHeight() - juce::jmax (24, getHeight() / 6) - height, width, height);
    }
}
