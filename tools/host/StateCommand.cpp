// kavoline-host state: the plug-in's own state blob through a host's save and restore, in either
// format, so that a state saved in one format can be given to the other.
#include "HostCommands.h"

#include <iostream>

namespace host
{
    namespace
    {
        /** A few blocks of silence, as a host runs a plug-in: what the plug-in reports to the
            host on the way (the LV2's parameter values) reaches the host's parameters. */
        void runBlocks (juce::AudioPluginInstance& plugin, int count)
        {
            // At least two channels even when the plug-in reports fewer outputs: none or one still
            // gives 2, six gives 6. The 512 samples match the block size given to loadPlugin and
            // prepareToPlay, so this length must change together with those.
            juce::AudioBuffer<float> audio (juce::jmax (2, plugin.getTotalNumOutputChannels()), 512);
            juce::MidiBuffer midi;
            for (int i = 0; i < count; ++i)
            {
                // processBlock writes its output into the same buffer, so without this the second
                // block would get the first one's output as input instead of silence.
                audio.clear();
                plugin.processBlock (audio, midi);
            }
        }

        /** The parameters as the host sees them: normalised value and text, by identifier (the
            part of an LV2 property URI after the plug-in's). */
        juce::var hostValues (juce::AudioPluginInstance& plugin)
        {
            // Reference-counted: the var returned at the end takes ownership, as the var around
            // each entry does below.
            auto* values = new juce::DynamicObject();
            for (auto* p : plugin.getParameters())
            {
                // The display name is only the fallback, for a parameter that neither cast
                // recognises as having an identifier.
                auto id = p->getName (1024);
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                    id = withId->getParameterID();
                else if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                    id = hosted->getParameterID();

                auto* entry = new juce::DynamicObject();
                entry->setProperty ("value", p->getValue());
                entry->setProperty ("text", p->getCurrentValueAsText());
                // Keeps what follows the last colon: "a:b:gain" becomes "gain", and an identifier
                // without a colon stays whole. Two parameters that end up with the same key share
                // one entry, and the later one wins.
                values->setProperty (id.fromLastOccurrenceOf (":", false, false), juce::var (entry));
            }
            return juce::var (values);
        }
    }

    int runState (const juce::StringArray& args)
    {
        const auto pluginPath = option (args, "--plugin", defaultPluginPath());
        const auto load = option (args, "--load");
        const auto save = option (args, "--save");
        const auto values = option (args, "--values");
        // Only --save is required. Wrong usage returns 2, while failures further down return 1.
        if (save.isEmpty())
        {
            std::cerr << "usage: kavoline-host state [--plugin BUNDLE|URI] [--load IN.bin] [--values OUT.json] --save OUT.bin\n"
                         "  restores the plug-in's own state blob IN.bin through the host (if given), then\n"
                         "  saves the blob that the plug-in writes through the host into OUT.bin;\n"
                         "  --values: the plug-in runs a few blocks before and after the restore, and the\n"
                         "  parameters as the host then sees them go to OUT.json\n";
            return 2;
        }

        juce::String error;
        auto plugin = loadPlugin (pluginPath, 48000.0, 512, error);
        if (plugin == nullptr)
        {
            std::cerr << "state: " << error << "\n";
            return 1;
        }

        const auto cwd = juce::File::getCurrentWorkingDirectory();
        // Without --values the plug-in is never prepared and processes no audio; its state is just
        // restored and saved.
        if (values.isNotEmpty())
        {
            plugin->prepareToPlay (48000.0, 512);
            runBlocks (*plugin, 4);
        }

        if (load.isNotEmpty())
        {
            juce::MemoryBlock blob;
            // Relative paths start from the working directory, and an empty file counts as
            // unreadable.
            if (! cwd.getChildFile (load).loadFileAsData (blob) || blob.isEmpty())
            {
                std::cerr << "state: cannot read " << load << "\n";
                return 1;
            }
            if (! restorePluginState (*plugin, blob))
            {
                std::cerr << "state: the host's state has no place for the plug-in's blob\n";
                return 1;
            }
        }

        if (values.isNotEmpty())
        {
            // Runs after the restore so that the values it changed can reach the host's parameters
            // before hostValues reads them.
            runBlocks (*plugin, 4);
            plugin->releaseResources();
            if (! cwd.getChildFile (values).replaceWithText (juce::JSON::toString (hostValues (*plugin))))
            {
                std::cerr << "state: cannot write " << values << "\n";
                return 1;
            }
        }

        const auto blob = savePluginState (*plugin);
        // Checked before the target is touched, because replaceWithData deletes the file when
        // given zero bytes. OUT.json, if requested, has already been written by now.
        if (blob.isEmpty())
        {
            std::cerr << "state: the host's saved state carries no blob of the plug-in\n";
            return 1;
        }

        const auto target = cwd.getChildFile (save);
        if (! target.replaceWithData (blob.getData(), blob.getSize()))
        {
            std::cerr << "state: cannot write " << target.getFullPathName() << "\n";
            return 1;
        }

        std::cout << "state: " << blob.getSize() << " bytes from the " << plugin->getPluginDescription().pluginFormatName
                  << " plug-in into " << target.getFullPathName() << std::endl;
        return 0;
    }
}
