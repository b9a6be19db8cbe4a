// Every committed fuzz input (fuzz/corpus: the seeds and what fuzzing found) through the checks
// of the fuzz targets, so the suites, and their sanitizer build, replay them too. As in the
// targets, each input meets a processor in its initial state.
#include "PresetTestSupport.h"

#include <cstdlib>

using namespace kavoline::test;

namespace
{
    juce::Array<juce::File> corpus (const char* target)
    {
        const auto* source = std::getenv ("KAVOLINE_SOURCE_DIR");
        auto files = juce::File (source != nullptr ? source : "").getChildFile ("fuzz/corpus").getChildFile (target)
                         .findChildFiles (juce::File::findFiles, false);
        files.sort();
        return files;
    }

    void expectSaneParameters (KavolineAudioProcessor& p)
    {
        for (auto* parameter : p.getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
            const auto normalised = ranged.getValue();
            const auto raw = p.apvts.getRawParameterValue (ranged.getParameterID())->load();
            const auto& range = ranged.getNormalisableRange();

            EXPECT_TRUE (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f) << ranged.getParameterID();
            EXPECT_TRUE (std::isfinite (raw) && raw >= range.start && raw <= range.end) << ranged.getParameterID();
        }
    }

    juce::MemoryBlock stateOf (KavolineAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }
}

TEST (FuzzCorpus, EveryStateInputRestoresSafelyAndSavesStably)
{
    const auto inputs = corpus ("state");
    ASSERT_GE (inputs.size(), 10);

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.getFileName().toStdString());
        KavolineAudioProcessor processor;
        juce::MemoryBlock blob;
        ASSERT_TRUE (input.loadFileAsData (blob));

        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        expectSaneParameters (processor);

        // Whatever a blob left behind saves, restores, and saves again to the same bytes.
        const auto saved = stateOf (processor);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        expectSaneParameters (processor);
        EXPECT_TRUE (stateOf (processor) == saved);
    }
}

TEST (FuzzCorpus, EveryPresetInputAppliesSafely)
{
    const auto inputs = corpus ("preset");
    ASSERT_GE (inputs.size(), 10);

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.getFileName().toStdString());
        KavolineAudioProcessor processor;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes));

        processor.presetManager.applyPresetText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
        expectSaneParameters (processor);
    }
}
