// kavoline-page-data OUT.json JUCE_SCRIPTS_DIR
//
// Writes what the page's browser tests need to know about the plug-in, taken from the plug-in's
// own code instead of a copy: the parameters of the real layout in creation order, each with the
// range that its relay sends to the page; every path that the editor serves with its MIME type;
// the folder of JUCE's scripts compiled in; and the version.
#include "processor/PluginProcessor.h"
#include "editor/WebResources.h"

#include <iostream>

namespace
{
    /** Holds a parameter tree of the real layout and nothing else: no presets are written. */
    class LayoutHolder final : public juce::AudioProcessor
    {
    public:
        // Building the state with *this adds the layout's parameters to this processor, which is
        // why main can read them through getParameters(). The null means there is no undo manager.
        LayoutHolder() : state (*this, nullptr, "Parameters", KavolineAudioProcessor::createParameterLayout()) {}

        const juce::String getName() const override { return "Kavoline layout"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState state;
    };

    // Anything that is not a bool, choice or int parameter is reported as "float", including other
    // kinds of ranged parameter.
    juce::String kindOf (const juce::RangedAudioParameter& p)
    {
        if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)   return "bool";
        if (dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr) return "choice";
        if (dynamic_cast<const juce::AudioParameterInt*> (&p) != nullptr)    return "int";
        return "float";
    }

    // The new object is reference counted, and the var made from it on return takes ownership.
    juce::var describe (const juce::RangedAudioParameter& p)
    {
        const auto& range = p.getNormalisableRange();
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", p.getParameterID());
        object->setProperty ("name", p.getName (1024));
        object->setProperty ("kind", kindOf (p));
        object->setProperty ("start", range.start);
        object->setProperty ("end", range.end);
        object->setProperty ("interval", range.interval);
        object->setProperty ("skew", range.skew);
        // getDefaultValue() is normalised to 0 to 1, while start and end are in real units, so it
        // is converted to match them. In a linear range from 0 to 10, a stored 0.25 is written as
        // 2.5.
        object->setProperty ("default", p.convertFrom0to1 (p.getDefaultValue()));

        // Only choice parameters get this property. An item's place in the array is its index: the
        // first item belongs to value 0.
        if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&p))
        {
            juce::Array<juce::var> items;
            for (const auto& item : choice->choices)
                items.add (item);
            object->setProperty ("choices", items);
        }
        return object;
    }

    // Keeps the order of servedPaths(), with one object for each entry.
    juce::var describeRoutes()
    {
        juce::Array<juce::var> routes;
        for (const auto& served : kavoline::web::servedPaths())
        {
            auto* route = new juce::DynamicObject();
            route->setProperty ("path", juce::String (served.path));
            route->setProperty ("mimeType", juce::String (served.mimeType));
            routes.add (route);
        }
        return routes;
    }
}

// Returns 0 on success, 1 if the output can't be written and 2 for a wrong number of arguments.
int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: kavoline-page-data OUT.json JUCE_SCRIPTS_DIR\n";
        return 2;
    }

    // Declared before the holder so that JUCE is running while the parameter state is built, and
    // shuts down only after the holder is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    LayoutHolder holder;

    juce::Array<juce::var> parameters;
    // The list follows the order in which parameters were added. One without a range can't be
    // described and is left out.
    for (auto* parameter : holder.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters.add (describe (*ranged));

    auto* root = new juce::DynamicObject();
    root->setProperty ("version", KAVOLINE_VERSION);
    root->setProperty ("parameters", parameters);
    root->setProperty ("routes", describeRoutes());
    // Written exactly as given: a relative folder stays relative, and nothing checks that it
    // exists.
    root->setProperty ("juceScripts", juce::String (argv[2]));

    // A relative argument is resolved against the working directory, so "out/data.json" run from
    // /work becomes /work/out/data.json. An absolute path is used unchanged.
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // Wrapping root in a var gives it an owner, which frees the whole tree once the text has been
    // made.
    if (! out.replaceWithText (juce::JSON::toString (juce::var (root)) + "\n"))
    {
        std::cerr << "kavoline-page-data: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
