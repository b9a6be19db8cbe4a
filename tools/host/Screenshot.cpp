#include "HostCommands.h"
#include "PagePicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace host
{
    namespace
    {
        bool samePixels (const juce::Image& a, const juce::Image& b)
        {
            if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
                return false;

            const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                        return false;
            return true;
        }

        void pump (int milliseconds)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
        }
    }

    int runScreenshot (const juce::StringArray& arguments)
    {
        // --scale S: the host resizes the editor to S times 850 x 550 before the picture.
        auto args = arguments;
        double scale = 0.0;
        if (const auto at = args.indexOf ("--scale"); at >= 0 && at + 1 < args.size())
        {
            scale = args[at + 1].getDoubleValue();
            args.removeRange (at, 2);
        }

        if (args.isEmpty() || args.size() > 2 || scale < 0.0)
        {
            std::cerr << "usage: kavoline-host screenshot [--scale S] [BUNDLE] OUT.png\n";
            return 2;
        }

        const auto bundle = args.size() == 2 ? args[0] : defaultPluginPath();
        const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (args[args.size() - 1]));

        juce::String error;
        auto plugin = loadPlugin (bundle, 48000.0, 512, error);
        if (plugin == nullptr)
        {
            std::cerr << "screenshot: " << error << "\n";
            return 1;
        }

        const auto start = juce::Time::getMillisecondCounterHiRes();
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor == nullptr)
        {
            std::cerr << "screenshot: the plug-in opened no editor\n";
            return 1;
        }

        juce::DocumentWindow window (plugin->getName(), juce::Colours::black, 0);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (0, 0);
        window.setVisible (true);
        pump (200);

        if (scale > 0.0)
        {
            if (! editor->isResizable())
            {
                std::cerr << "screenshot: the editor cannot be resized\n";
                return 1;
            }
            // As a host resizes: the size goes through the plug-in's constraints.
            auto bounds = juce::Rectangle<int> (juce::roundToInt (850 * scale), juce::roundToInt (550 * scale));
            if (auto* constrainer = editor->getConstrainer())
                constrainer->checkBounds (bounds, editor->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true), false, false, true, true);
            editor->setSize (bounds.getWidth(), bounds.getHeight());
            pump (200);
        }

        const auto windowId = "0x" + juce::String::toHexString ((juce::pointer_sized_int) window.getPeer()->getNativeHandle());
        const auto shot = juce::File::createTempFile (".png");

        // Rendered: the page has drawn its step grid and two captures in a row agree (the host
        // cannot ask the plug-in's page, so the pixels have to tell).
        juce::Image previous;
        bool rendered = false;
        for (int attempt = 0; attempt < 120 && ! rendered; ++attempt)
        {
            pump (250);
            if (! pagepicture::capture (windowId, shot))
                break;

            auto image = juce::ImageFileFormat::loadFrom (shot);
            rendered = pagepicture::showsStepGrid (image) && samePixels (image, previous);
            previous = image;
        }

        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        // The scale the plug-in keeps in its state (none is written at 100 %).
        const auto state = savePluginState (*plugin);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        const auto keptScale = xml != nullptr ? xml->getStringAttribute ("editorScale", "1") : juce::String ("?");

        window.clearContentComponent();
        editor.reset();
        plugin.reset();

        if (! rendered)
        {
            std::cerr << "screenshot: the editor did not draw its step grid within the time allowed\n";
            shot.deleteFile();
            return 1;
        }

        output.getParentDirectory().createDirectory();
        if (! shot.moveFileTo (output) && ! (shot.copyFileTo (output) && shot.deleteFile()))
        {
            std::cerr << "screenshot: cannot write " << output.getFullPathName() << "\n";
            return 1;
        }

        std::cout << "screenshot: " << output.getFullPathName() << " (" << previous.getWidth() << " x "
                  << previous.getHeight() << ", rendered " << juce::String (elapsed, 0) << " ms after editor creation,"
                  << " scale " << keptScale << " in the plug-in's state)" << std::endl;

        // After a plug-in that showed a web view has been unloaded, this host's own shutdown never
        // finishes its message loop (JUCE 8.0.6 on Linux, both copies of JUCE in one process).
        // The picture is written and everything of the plug-in is released: leave at once.
        std::fflush (nullptr);
        std::_Exit (0);
    }
}
