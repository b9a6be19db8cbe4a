/*
 * Photographs an X window once it has stopped changing. The native window id is looked up first;
 * then the window is captured over and over into a working file beside the target, and each
 * picture is compared with the one before. Two equal, colourful pictures in a row end the loop and
 * the working file is moved to the target. Failures come back as text, an empty string meaning
 * success.
 */
#include "WindowPicture.h"

#include <set>
#include <thread>

namespace e2e
{
    namespace
    {
        juce::String capture (const juce::String& windowId, const juce::File& target)
        {
            juce::ChildProcess import;
            if (! import.start (juce::StringArray { "import", "-window", windowId, target.getFullPathName() },
                                juce::ChildProcess::wantStdErr))
                return "cannot start import";

            // Reading to the end before waiting keeps the child from blocking on a full pipe; only
            // stderr is collected, so the text is its error message.
            const auto errors = import.readAllProcessOutput();
            if (! import.waitForProcessToFinish (20000) || import.getExitCode() != 0)
                return "import failed: " + errors.trim();
            return target.existsAsFile() ? juce::String() : "import wrote no file";
        }

        /** A blank or half-built window holds only a few colours. */
        int distinctColours (const juce::Image& image)
        {
            // Looks at every fourth pixel both ways: 850 x 550 needs 213 x 138 samples. An image
            // that failed to load has no size and counts 0.
            std::set<juce::uint32> colours;
            for (int y = 0; y < image.getHeight(); y += 4)
                for (int x = 0; x < image.getWidth(); x += 4)
                    colours.insert (image.getPixelAt (x, y).getARGB());
            return (int) colours.size();
        }

        bool samePixels (const juce::Image& a, const juce::Image& b)
        {
            // The first capture is compared with a null image and so cannot match: at least two
            // captures are needed.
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
    }

    juce::String WindowPicture::windowIdOf (juce::Component& component)
    {
        auto* peer = component.getTopLevelComponent()->getPeer();
        return peer == nullptr ? juce::String() : "0x" + juce::String::toHexString ((juce::pointer_sized_int) peer->getNativeHandle());
    }

    juce::String WindowPicture::saveSettled (const juce::String& windowId, const juce::File& target, std::chrono::milliseconds timeout)
    {
        if (windowId.isEmpty())
            return "the window has no native peer";
        if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
            return made.getErrorMessage();

        // For a.png this is a.capturing.png in the same folder, so the target appears only once a
        // picture is accepted.
        const auto shot = target.getSiblingFile (target.getFileNameWithoutExtension() + ".capturing.png");
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        juce::Image previous;

        while (std::chrono::steady_clock::now() < deadline)
        {
            // Also spaces the captures, giving the page time to change between the two that are
            // compared.
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            if (const auto error = capture (windowId, shot); error.isNotEmpty())
                return error;

            auto image = juce::ImageFileFormat::loadFrom (shot);
            if (distinctColours (image) > 32 && samePixels (image, previous))
                return shot.moveFileTo (target) ? juce::String() : "cannot write " + target.getFullPathName();
            previous = image;
        }

        shot.deleteFile();
        return "the window did not settle in time";
    }
}
