// What the editor sends its page of the engine's per-band levels: half-decibel levels, only the
// slices that changed, everything again for a page that knows nothing.

#include "editor/LevelFeed.h"
#include "engine/KavolineEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using kavoline::page::LevelFeed;

namespace
{
    constexpr int numSlices = LevelFeed::numBands * LevelFeed::slicesPerBand;

    // The page's side: what updateLevels leaves it with, and how many slices a script named.
    struct PageModel
    {
        std::array<std::pair<int, int>, numSlices> levels {};

        int apply (const juce::String& script)
        {
            const auto open = script.indexOf ("(["), close = script.indexOf ("],");
            EXPECT_GT (open, 0) << script;
            EXPECT_GT (close, open) << script;
            if (script.substring (close + 2).startsWith ("true"))
                levels.fill ({ 0, 0 });

            juce::StringArray numbers;
            numbers.addTokens (script.substring (open + 2, close), ",", "");
            numbers.removeEmptyStrings();
            EXPECT_EQ (numbers.size() % 4, 0);
            for (int i = 0; i + 3 < numbers.size(); i += 4)
                levels[(size_t) (numbers[i].getIntValue() * LevelFeed::slicesPerBand + numbers[i + 1].getIntValue())]
                    = { numbers[i + 2].getIntValue(), numbers[i + 3].getIntValue() };
            return numbers.size() / 4;
        }

        void expectShows (const KavolineBandScope& scope) const
        {
            for (int band = 0; band < LevelFeed::numBands; ++band)
                for (int slice = 0; slice < LevelFeed::slicesPerBand; ++slice)
                {
                    const auto& level = levels[(size_t) (band * LevelFeed::slicesPerBand + slice)];
                    ASSERT_EQ (level.first, LevelFeed::toLevel (scope.before (band, slice))) << band << "/" << slice;
                    ASSERT_EQ (level.second, LevelFeed::toLevel (scope.after (band, slice))) << band << "/" << slice;
                }
        }
    };

    struct Rig
    {
        Rig()
        {
            settings.bands[0].stepLevels.fill (1.0f);
            engine.scope.setEnabled (true);
            engine.prepare (48000.0, 512, settings);
        }

        // `blocks` blocks of noise at `level` with the host playing at 120 BPM.
        void play (int blocks, float level)
        {
            juce::Random random (blocks);
            for (int b = 0; b < blocks; ++b)
            {
                juce::AudioBuffer<float> audio (2, 512);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        audio.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));

                juce::AudioPlayHead::PositionInfo info;
                info.setIsPlaying (true);
                info.setPpqPosition (ppq);
                info.setBpm (120.0);
                engine.process (audio, settings, info);
                ppq += 512 * 2.0 / 48000.0;
            }
        }

        KavolineEngine engine;
        KavolineEngineSettings settings;
        double ppq = 0.0;
    };
}

TEST (LevelFeed, LevelsAreHalfDecibelsAboveMinus48)
{
    const std::pair<float, int> cases[] {
        { 0.0f, 0 }, { -0.5f, 0 }, { std::nanf (""), 0 }, { 1.0e-9f, 0 }, { 0.0039811f, 0 },   // -48 dB
        { 0.0044668f, 2 },                                                                       // -47 dB
        { 0.5f, 84 }, { 0.70795f, 90 }, { 1.0f, 96 }, { 4.0f, 96 },
    };

    for (const auto& [peak, level] : cases)
        EXPECT_EQ (LevelFeed::toLevel (peak), level) << peak;
}

TEST (LevelFeed, SendsOnlyWhatChangedAndEverythingToAPageThatKnowsNothing)
{
    Rig rig;
    LevelFeed feed;
    PageModel page;

    // Nothing gathered yet: a fresh page is told to clear, with no slice.
    EXPECT_EQ (feed.collect (rig.engine.scope), "if (window.updateLevels) window.updateLevels([],true);");
    EXPECT_EQ (feed.collect (rig.engine.scope), "") << "nothing stored since";

    // A bar of loud noise: every band's slices change.
    rig.play (188, 0.5f);
    const auto first = page.apply (feed.collect (rig.engine.scope));
    EXPECT_GT (first, 300);
    page.expectShows (rig.engine.scope);

    EXPECT_EQ (feed.collect (rig.engine.scope), "");

    // Two blocks later: only the slices those blocks wrote, a handful, are sent.
    rig.play (2, 0.5f);
    const auto later = page.apply (feed.collect (rig.engine.scope));
    EXPECT_GT (later, 0);
    EXPECT_LT (later, 40);
    page.expectShows (rig.engine.scope);

    // Quiet now: what changes is sent, and the page still matches.
    rig.play (50, 0.01f);
    page.apply (feed.collect (rig.engine.scope));
    page.expectShows (rig.engine.scope);

    // A page that lost track (reloaded, hidden) gets every non-silent slice after a clear.
    feed.forget();
    PageModel reloaded;
    const auto script = feed.collect (rig.engine.scope);
    EXPECT_TRUE (script.endsWith ("],true);")) << script;
    reloaded.apply (script);
    reloaded.expectShows (rig.engine.scope);
}

TEST (LevelFeed, WaveformSwitchScript)
{
    EXPECT_EQ (kavoline::page::waveformsShownScript (true),
               "if (typeof window.restoreWaveformsShown === 'function') window.restoreWaveformsShown(true);");
    EXPECT_EQ (kavoline::page::waveformsShownScript (false),
               "if (typeof window.restoreWaveformsShown === 'function') window.restoreWaveformsShown(false);");
}
