#pragma once

// Helpers shared by the preset, library and state tests.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <memory>
#include <vector>

namespace kavoline::test
{
    /** The process's temporary folder (TMPDIR), which the test main keeps inside the home. */
    inline juce::File temporaryFilesFolder()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

    /** Empties the home for a first start, but keeps the temporary folder that StderrCapture uses. */
    inline void clearHomeForFirstStart()
    {
        clearTemporaryHome();
        temporaryFilesFolder().createDirectory();
    }

    /** A processor constructed on an empty home folder, i.e. on a first start. */
    inline std::unique_ptr<KavolineAudioProcessor> processorOnFreshHome()
    {
        clearHomeForFirstStart();
        return std::make_unique<KavolineAudioProcessor>();
    }

    inline juce::File presetsFolder()  { return temporaryHome().getChildFile ("Library/Kavoline/Presets"); }
    inline juce::File factoryFolder()  { return presetsFolder().getChildFile ("Factory"); }
    inline juce::File userFolder()     { return presetsFolder().getChildFile ("User"); }

    /** Every parameter's normalised value, by identifier. */
    inline std::map<juce::String, float> normalisedValues (KavolineAudioProcessor& p)
    {
        std::map<juce::String, float> values;
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                values[ranged->getParameterID()] = ranged->getValue();
        return values;
    }

    inline juce::StringArray parameterIds (KavolineAudioProcessor& p)
    {
        juce::StringArray ids;
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                ids.add (ranged->getParameterID());
        return ids;
    }

    /** Gives every parameter a value that varies with the seed and is one the parameter can hold
        (a bool keeps whatever it is given, so it gets 0 or 1). */
    inline void scrambleParameters (KavolineAudioProcessor& p, int seed = 1)
    {
        int i = seed;
        for (auto* param : p.getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*param);
            const auto value = (float) ((i * 37) % 97) / 97.0f;
            ranged.setValueNotifyingHost (ranged.convertTo0to1 (ranged.convertFrom0to1 (value)));
            ++i;
        }
    }

    /** Records the host notifications a processor sends, in order. */
    struct NotificationRecorder : juce::AudioProcessorListener
    {
        explicit NotificationRecorder (KavolineAudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~NotificationRecorder() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            ids.add (dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID());
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

        KavolineAudioProcessor& processor;
        juce::StringArray ids;
        int gestures = 0;
    };

    /** Every file and folder below the temporary home, as relative paths (the temporary files
        folder, where the stderr captures live, left out). */
    inline juce::StringArray everythingBelowHome()
    {
        juce::StringArray paths;
        for (const auto& f : temporaryHome().findChildFiles (juce::File::findFilesAndDirectories,
                                                             true, "*", juce::File::FollowSymlinks::no))
            if (f != temporaryFilesFolder() && ! f.isAChildOf (temporaryFilesFolder()))
                paths.add (f.getRelativePathFrom (temporaryHome()));
        paths.sort (false);
        return paths;
    }

    inline juce::var readJson (const juce::File& file) { return juce::JSON::parse (file.loadFileAsString()); }
}
