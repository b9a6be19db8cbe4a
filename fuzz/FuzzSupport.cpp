#include "FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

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

        struct Environment
        {
            ~Environment()
            {
                instance.reset();
                home.deleteRecursively();
            }

            // Order matters: HOME must point at the temporary folder before the processor exists.
            juce::File home = makeTemporaryHome();
            juce::ScopedJuceInitialiser_GUI juceInitialiser;
            std::unique_ptr<KavolineAudioProcessor> instance = std::make_unique<KavolineAudioProcessor>();
        };
    }

    KavolineAudioProcessor& processor()
    {
        static Environment environment;
        return *environment.instance;
    }

    void require (bool condition, const char* what)
    {
        if (condition)
            return;

        std::fprintf (stderr, "Kavoline fuzz check failed: %s\n", what);
        std::abort();
    }

    void requireSaneParameters (KavolineAudioProcessor& p)
    {
        for (auto* parameter : p.getParameters())
        {
            const auto normalised = parameter->getValue();
            require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
                     "normalised parameter value outside 0..1");

            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                const auto& range = ranged->getNormalisableRange();
                const auto raw = p.apvts.getRawParameterValue (ranged->getParameterID())->load();
                require (std::isfinite (raw) && raw >= range.start && raw <= range.end,
                         "raw parameter value outside its range");
            }
        }
    }
}
