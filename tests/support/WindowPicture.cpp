/*
 * Takes screenshots by running an external program, and repeats them until the picture stops
 * changing. saveSettled sets the deadline and a scratch file, captureSettled compares each capture
 * with the one before, and only a settled picture is moved to the target name. Errors travel back
 * as text, an empty string meaning success.
 */
#include "WindowPicture.h"

#include <set>
#include <thread>

namespace kavoline::test
{
    juce::String WindowPicture::capture (const juce::String& windowId, const juce::File& target)
    {
        juce::ChildProcess import;
        if (! import.start (juce::StringArray { "import", "-window", windowId, target.getFullPathName() },
                            juce::ChildProcess::wantStdErr))
            return "cannot start import";

        // Reading until the output ends comes first, so that the child cannot block on a full
        // pipe; the wait then only has to cover its exit.
        const auto errors = import.readAllProcessOutput();
        if (! import.waitForProcessToFinish (20000) || import.getExitCode() != 0)
            return "import failed: " + errors.trim();
        return target.existsAsFile() ? juce::String() : "import wrote no file";
    }

    int WindowPicture::distinctColours (const juce::Image& image)
    {
        std::set<juce::uint32> colours;
        // Looks at every fourth pixel both ways: 800 x 600 takes 200 * 150 = 30000 lookups, not
        // 480000. An invalid image has no size and gives 0.
        for (int y = 0; y < image.getHeight(); y += 4)
            for (int x = 0; x < image.getWidth(); x += 4)
                colours.insert (image.getPixelAt (x, y).getARGB());
        return (int) colours.size();
    }

    bool WindowPicture::samePixels (const juce::Image& a, const juce::Image& b)
    {
        // An invalid image matches nothing, not even another invalid one. The first round of
        // captureSettled relies on this, as its previous picture is still empty.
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

    juce::String WindowPicture::windowIdOf (juce::Component& component)
    {
        auto* peer = component.getTopLevelComponent()->getPeer();
        return peer == nullptr ? juce::String() : "0x" + juce::String::toHexString ((juce::pointer_sized_int) peer->getNativeHandle());
    }

    juce::String WindowPicture::captureSettled (const juce::String& windowId, const juce::File& shot,
                                                const std::function<bool()>& wait,
                                                const std::function<bool (const juce::Image&)>& drawn,
                                                juce::Image& last)
    {
        juce::Image previous;

        while (wait())
        {
            if (const auto error = capture (windowId, shot); error.isNotEmpty())
                return error;

            last = juce::ImageFileFormat::loadFrom (shot);
            if (drawn (last) && samePixels (last, previous))
                return {};
            // Copying an Image shares its pixels. The next round loads a new image into last, so
            // previous keeps the older picture.
            previous = last;
        }

        return "the window did not settle in time";
    }

    juce::String WindowPicture::saveSettled (const juce::String& windowId, const juce::File& target, std::chrono::milliseconds timeout)
    {
        if (windowId.isEmpty())
            return "the window has no native peer";
        if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
            return made.getErrorMessage();

        // For shot.png this is shot.capturing.png in the same folder: the final move stays within
        // one folder, and a failed run leaves an existing target alone.
        const auto shot = target.getSiblingFile (target.getFileNameWithoutExtension() + ".capturing.png");
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const auto wait = [deadline]
        {
            // The deadline is checked before the pause, so a last capture may still start up to
            // about 150 ms after it, and its own running time comes on top.
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            return true;
        };

        juce::Image last;
        if (const auto error = captureSettled (windowId, shot, wait, [] (const juce::Image& image) { return distinctColours (image) > 32; }, last);
            error.isNotEmpty())
        {
            shot.deleteFile();
            return error;
        }

        return shot.moveFileTo (target) ? juce::String() : "cannot write " + target.getFullPathName();
    }
}
