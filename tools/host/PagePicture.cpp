#include "PagePicture.h"

#include <cstdlib>
#include <iostream>
#include <vector>

namespace host::pagepicture
{
    namespace
    {
        // The grid's panel and cells are dark, the page around them light. JUCE's PNG reader applies
        // the file's gamma, which lifts dark shades a good deal: hence the generous bound.
        bool isDark (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) < 150; }

        bool differ (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) >= 6;
        }

        /** The longest run of cells on one line: alternating dark runs, every other one (the
            cells) of about the same width. */
        int cellsOnLine (const juce::Image::BitmapData& pixels, int y)
        {
            std::vector<int> widths; // widths of consecutive runs of one dark shade
            int longest = 0;

            const auto flush = [&]
            {
                // Cells are the even or the odd runs; count the longer regular stretch of either.
                for (size_t parity = 0; parity < 2; ++parity)
                {
                    int count = 0, reference = 0;
                    for (size_t i = parity; i < widths.size(); i += 2)
                    {
                        const auto w = widths[i];
                        const auto regular = w >= 6 && w <= 80 && (reference == 0 || std::abs (w - reference) <= 3);
                        count = regular ? count + 1 : 0;
                        reference = regular ? (reference == 0 ? w : reference) : 0;
                        longest = juce::jmax (longest, count);
                    }
                }
                widths.clear();
            };

            juce::Colour runColour;
            int runWidth = 0;
            for (int x = 0; x < pixels.width; ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                if (! isDark (c))
                {
                    if (runWidth > 0)
                        widths.push_back (runWidth);
                    runWidth = 0;
                    flush();
                    continue;
                }

                if (runWidth > 0 && ! differ (c, runColour))
                {
                    ++runWidth;
                    continue;
                }

                if (runWidth > 0)
                    widths.push_back (runWidth);
                runColour = c;
                runWidth = 1;
            }

            if (runWidth > 0)
                widths.push_back (runWidth);
            flush();
            return longest;
        }
    }

    bool capture (const juce::String& windowId, const juce::File& target)
    {
        juce::ChildProcess import;
        if (! import.start (juce::StringArray { "import", "-window", windowId, target.getFullPathName() },
                            juce::ChildProcess::wantStdErr))
            return false;

        const auto errors = import.readAllProcessOutput();
        if (! import.waitForProcessToFinish (20000) || import.getExitCode() != 0)
        {
            std::cerr << "import failed: " << errors << "\n";
            return false;
        }
        return target.existsAsFile();
    }

    bool showsStepGrid (const juce::Image& image)
    {
        if (! image.isValid())
            return false;

        // The fewest cells a band row shows (a band may run down to 2 steps, but some row in
        // any preset shows more); scanned across the middle of the picture.
        constexpr int minimumCells = 8;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = image.getHeight() / 8; y < image.getHeight() * 7 / 8; y += 2)
            if (cellsOnLine (pixels, y) >= minimumCells)
                return true;

        return false;
    }
}
