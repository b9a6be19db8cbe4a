// The two plug-in formats this host loads, and the plug-in's own state blob as each of them
// carries it: JUCE's VST3 host wraps it in a "VST3PluginState" XML (the component's chunk, which
// JUCE's VST3 wrapper ends with a private trailer), JUCE's LV2 host in a Turtle document (the
// plug-in's "StateString" property, the blob in JUCE's base-64 form).
#include "HostCommands.h"

namespace host
{
    namespace
    {
        constexpr const char* lv2StateProperty = "StateString";
        constexpr const char* vst3PrivateDataMagic = "JUCEPrivateData";

        /** Where the blob's literal lies in a saved LV2 state, as [start, end) of its characters. */
        juce::Range<int> findLv2StateLiteral (const juce::String& turtle)
        {
            const auto property = turtle.indexOf (juce::String (":") + lv2StateProperty + ">");
            if (property < 0)
                return {};

            auto start = turtle.indexOfChar (property, '"');
            if (start < 0)
                return {};

            while (turtle[start] == '"')
                ++start;

            const auto end = turtle.indexOfChar (start, '"');
            return end > start ? juce::Range<int> (start, end) : juce::Range<int>();
        }

        /** The component chunk of JUCE's VST3 wrapper without the wrapper's private trailer
            (its bypass state): [data][uint64][private data][uint64 private size]["JUCEPrivateData"]. */
        juce::MemoryBlock withoutVst3Trailer (const juce::MemoryBlock& chunk)
        {
            const auto magicSize = std::strlen (vst3PrivateDataMagic);
            const auto size = chunk.getSize();
            const auto* bytes = static_cast<const char*> (chunk.getData());

            if (size < magicSize + 2 * sizeof (juce::uint64)
                || std::memcmp (bytes + size - magicSize, vst3PrivateDataMagic, magicSize) != 0)
                return chunk;

            juce::uint64 privateSize = 0;
            std::memcpy (&privateSize, bytes + size - magicSize - sizeof (juce::uint64), sizeof (privateSize));
            privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

            const auto trailer = magicSize + 2 * sizeof (juce::uint64) + privateSize;
            if (trailer > size)
                return chunk;

            return { bytes, size - (size_t) trailer };
        }
    }

    bool isLv2 (const juce::String& pathOrUri)
    {
        if (pathOrUri.trimCharactersAtEnd ("/").endsWithIgnoreCase (".lv2"))
            return true;

        // A URI such as "urn:brelamon:kavoline" or "http://...": a scheme of letters, then a colon.
        const auto scheme = pathOrUri.upToFirstOccurrenceOf (":", false, false);
        return pathOrUri.containsChar (':') && scheme.isNotEmpty()
            && scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    }

    bool isLv2 (const juce::AudioPluginInstance& plugin)
    {
        return plugin.getPluginDescription().pluginFormatName == "LV2";
    }

    std::unique_ptr<juce::AudioPluginFormat> formatFor (const juce::String& pathOrUri)
    {
        if (isLv2 (pathOrUri))
            return std::make_unique<juce::LV2PluginFormat>();

        return std::make_unique<juce::VST3PluginFormat>();
    }

    juce::String pluginIdentifier (const juce::String& pathOrUri)
    {
        // JUCE's LV2 host loads a bundle only from an absolute path; a URI stays as it is.
        if (isLv2 (pathOrUri) && ! pathOrUri.trimCharactersAtEnd ("/").endsWithIgnoreCase (".lv2"))
            return pathOrUri;

        return juce::File::getCurrentWorkingDirectory().getChildFile (pathOrUri).getFullPathName();
    }

    juce::MemoryBlock savePluginState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);

        if (isLv2 (plugin))
        {
            const auto turtle = hostState.toString();
            const auto literal = findLv2StateLiteral (turtle);
            juce::MemoryBlock blob;
            if (literal.isEmpty() || ! blob.fromBase64Encoding (turtle.substring (literal.getStart(), literal.getEnd())))
                return {};
            return blob;
        }

        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock chunk;
        if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText()))
            return {};

        return withoutVst3Trailer (chunk);
    }

    bool restorePluginState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
    {
        if (isLv2 (plugin))
        {
            // The host's own saved state, with the plug-in's property replaced by the blob.
            juce::MemoryBlock hostState;
            plugin.getStateInformation (hostState);
            const auto turtle = hostState.toString();
            const auto literal = findLv2StateLiteral (turtle);
            if (literal.isEmpty())
                return false;

            const auto replaced = turtle.replaceSection (literal.getStart(), literal.getLength(), blob.toBase64Encoding());
            plugin.setStateInformation (replaced.toRawUTF8(), (int) replaced.getNumBytesAsUTF8());
            return true;
        }

        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (state, hostState);
        plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
        return true;
    }
}
