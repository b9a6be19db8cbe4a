#include "FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kavoline::fuzz
{
    namespace
    {
        juce::File makeTemporaryHome()
        {
            char pattern[] = "/tmp/kavoline-fuzz-home-XXXXXX";
            if (mkdtemp (pattern) == nullptr || setenv ("HOME", pattern, 1) != 0)
                std::abort();
            return juce::File (pattern);
        }

        /** A parameter as the checks and the reset read it, gathered once: looking each raw
            value up by its id for every input cost more than the input itself. */
        struct Parameter
        {
            juce::AudioProcessorParameter* parameter;
            const std::atomic<float>* raw;
            float start, end;
            float initial; // normalised
        };

        std::vector<Parameter> parametersOf (KavolineAudioProcessor& p)
        {
            std::vector<Parameter> parameters;

            for (auto* parameter : p.getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                require (ranged != nullptr, "a parameter without a range");
                const auto& range = ranged->getNormalisableRange();
                parameters.push_back ({ parameter, p.apvts.getRawParameterValue (ranged->getParameterID()),
                                        range.start, range.end, parameter->getValue() });
            }

            return parameters;
        }

        struct Environment
        {
            ~Environment()
            {
                instance.reset();
                home.deleteRecursively();
            }

            /** Back to the state the processor was created with. A restored state brings a tree
                of its own, which gives way to a copy of the first one; parameters set one by one
                (a preset) are set back one by one. */
            void reset()
            {
                auto& p = *instance;

                if (p.apvts.state != tree)
                {
                    p.apvts.replaceState (initialTree.createCopy());
                    tree = p.apvts.state;
                }

                for (const auto& parameter : parameters)
                    if (! juce::exactlyEqual (parameter.parameter->getValue(), parameter.initial))
                        parameter.parameter->setValueNotifyingHost (parameter.initial);

                p.tooltipsEnabled = initialTooltips;
                p.presetManager.currentPresetName = initialPresetName;
            }

            // Order matters: HOME must point at the temporary folder before the processor exists.
            juce::File home = makeTemporaryHome();
            juce::ScopedJuceInitialiser_GUI juceInitialiser;
            std::unique_ptr<KavolineAudioProcessor> instance = std::make_unique<KavolineAudioProcessor>();
            std::vector<Parameter> parameters = parametersOf (*instance);
            const juce::ValueTree initialTree = instance->apvts.copyState();
            juce::ValueTree tree = instance->apvts.state;
            const bool initialTooltips = instance->tooltipsEnabled;
            const juce::String initialPresetName = instance->presetManager.currentPresetName;
        };

        Environment& environment()
        {
            static Environment e;
            return e;
        }
    }

    KavolineAudioProcessor& processor()
    {
        return *environment().instance;
    }

    void finishInput()
    {
        environment().reset();

        // The pool keeps every name it is given (attribute, property and type names) for half a
        // minute, and fuzzing makes new ones all the time: a growing pool slows every lookup, and
        // an input that ends with more allocations than frees makes libFuzzer run it again and
        // search for leaks. Dropped now, an input frees all it allocated.
        juce::StringPool::getGlobalPool().garbageCollect();
    }

    void require (bool condition, const char* what)
    {
        if (condition)
            return;

        std::fprintf (stderr, "Kavoline fuzz check failed: %s\n", what);
        std::abort();
    }

    void requireSaneParameters()
    {
        for (const auto& p : environment().parameters)
        {
            const auto normalised = p.parameter->getValue();
            require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
                     "normalised parameter value outside 0..1");

            const auto raw = p.raw->load();
            require (std::isfinite (raw) && raw >= p.start && raw <= p.end, "raw parameter value outside its range");
        }
    }
}
