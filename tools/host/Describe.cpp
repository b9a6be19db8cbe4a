/*
 * Prints one JSON object about a plug-in: the types found in its file, then what a loaded instance
 * reports about itself, its parameters and its programs. The scan of the file comes first, and the
 * instance then corrects the channel counts of the type that bears its name. A failed load writes
 * to standard error and returns 1 before any JSON is printed.
 */
#include "HostCommands.h"

#include <iostream>

namespace host
{
    static juce::var describeParameter (juce::AudioProcessorParameter& p)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("index", p.getParameterIndex());
        object->setProperty ("name", p.getName (1024));
        // Only hosted parameters carry an ID. For others the property is left out, so a reader of
        // the JSON must expect it to be missing.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p))
            object->setProperty ("id", hosted->getParameterID());
        object->setProperty ("default", p.getDefaultValue());
        object->setProperty ("steps", p.getNumSteps());
        object->setProperty ("automatable", p.isAutomatable());
        object->setProperty ("text", p.getCurrentValueAsText());
        // Range and default as the host shows them: normalised values differ between formats
        // (an LV2 host knows no skew), the plug-in's values do not.
        object->setProperty ("discrete", p.isDiscrete());
        // getText turns a normalised value into text without setting it, so both ends of the range
        // can be read while the parameter stays where it is.
        object->setProperty ("minText", p.getText (0.0f, 1024));
        object->setProperty ("defaultText", p.getText (p.getDefaultValue(), 1024));
        object->setProperty ("maxText", p.getText (1.0f, 1024));
        // The var made from this pointer holds a counted reference and so owns the object; nothing
        // has to delete it.
        return object;
    }

    int runDescribe (const juce::StringArray& args)
    {
        const auto path = args.isEmpty() ? defaultPluginPath() : args[0];

        const auto format = formatFor (path);
        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, pluginIdentifier (path));

        juce::String error;
        auto plugin = loadPlugin (path, 48000.0, 512, error);
        if (plugin == nullptr)
        {
            std::cerr << "describe: " << error << "\n";
            return 1;
        }

        juce::Array<juce::var> typeList;
        for (auto* t : types)
        {
            auto* d = new juce::DynamicObject();
            d->setProperty ("name", t->name);
            d->setProperty ("manufacturer", t->manufacturerName);
            d->setProperty ("category", t->category);
            d->setProperty ("version", t->version);
            d->setProperty ("format", t->pluginFormatName);
            d->setProperty ("isInstrument", t->isInstrument);
            d->setProperty ("inputs", t->numInputChannels);
            d->setProperty ("outputs", t->numOutputChannels);
            // Hex text shows the ID's bits without a sign: -1 becomes ffffffff.
            d->setProperty ("uid", juce::String::toHexString (t->uniqueId));
            typeList.add (d);
        }

        // Channel counts are known only once an instance exists.
        const auto instanceDescription = plugin->getPluginDescription();
        // A file may hold several types, while only one was loaded. Types with another name keep
        // the counts from the scan.
        for (auto& t : typeList)
            if (t["name"] == instanceDescription.name)
            {
                t.getDynamicObject()->setProperty ("inputs", instanceDescription.numInputChannels);
                t.getDynamicObject()->setProperty ("outputs", instanceDescription.numOutputChannels);
            }

        juce::Array<juce::var> parameters, programs;
        for (auto* p : plugin->getParameters())
            parameters.add (describeParameter (*p));
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            programs.add (plugin->getProgramName (i));

        auto* root = new juce::DynamicObject();
        root->setProperty ("types", typeList);
        root->setProperty ("name", plugin->getName());
        root->setProperty ("acceptsMidi", plugin->acceptsMidi());
        root->setProperty ("producesMidi", plugin->producesMidi());
        root->setProperty ("inputChannels", plugin->getTotalNumInputChannels());
        root->setProperty ("outputChannels", plugin->getTotalNumOutputChannels());
        root->setProperty ("latency", plugin->getLatencySamples());
        root->setProperty ("tail", plugin->getTailLengthSeconds());
        root->setProperty ("hasEditor", plugin->hasEditor());
        root->setProperty ("parameters", parameters);
        root->setProperty ("programs", programs);

        // The false spreads the JSON over several lines. The var around root takes ownership of
        // the whole tree and frees it after printing.
        std::cout << juce::JSON::toString (juce::var (root), false) << std::endl;
        return 0;
    }
}
