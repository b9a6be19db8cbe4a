#include "PluginProcessor.h"
#include "editor/EditorScale.h"

namespace
{
    /** The blob's XML text, as getXmlFromBinary will read it, is UTF-8 (the parser walks broken
        sequences past the end) in the plain form states are written in (see isPlainXml). Blobs
        that getXmlFromBinary refuses anyway pass here. */
    bool isStateTextSafe (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8)
            return true;

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return true;

        const auto* text = static_cast<const char*> (data) + 8;
        const auto numBytes = juce::jmin (sizeInBytes - 8, length);

        return BrelamonPresetManager::isValidUtf8 (text, (size_t) numBytes)
            && BrelamonPresetManager::isPlainXml (text, (size_t) numBytes, BrelamonPresetManager::maxNestingDepth);
    }

    /** No element names an attribute twice. The framework's parser keeps both, but its writer
        keeps one, so such a tree would not come back as it was saved: a well-formed document
        never holds one. */
    bool hasUniqueAttributeNames (const juce::XmlElement& xml)
    {
        for (int i = 1; i < xml.getNumAttributes(); ++i)
            for (int k = 0; k < i; ++k)
                if (xml.getAttributeName (i) == xml.getAttributeName (k))
                    return false;

        for (auto* child : xml.getChildIterator())
            if (! hasUniqueAttributeNames (*child))
                return false;

        return true;
    }

    bool readsAsTrue (const juce::String& text)
    {
        const auto first = text.trimStart()[0];
        return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
    }
}

void KavolineAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = presetManager.createStateXml();

    if (xml == nullptr)
        return;

    xml->setAttribute ("tooltipsEnabled", tooltipsEnabled ? "1" : "0");

    // Only a scale other than 100 % is written, so a state at 100 % reads as it always did. A
    // restored state's scale is among the tree's properties: the live one replaces it.
    using kavoline::editor::EditorScale;
    xml->removeAttribute (EditorScale::stateAttribute);
    if (const auto scale = editorScale.load(); ! EditorScale::isDefault (scale))
        xml->setAttribute (EditorScale::stateAttribute, EditorScale::toStateText (scale));

    // The same for the level display: only "off" is written.
    xml->removeAttribute (waveformsStateAttribute);
    if (! waveformsShown.load())
        xml->setAttribute (waveformsStateAttribute, "0");

    copyXmlToBinary (*xml, destData);
}

void KavolineAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A damaged or foreign blob changes nothing: the instance keeps all its state.
    if (data == nullptr || ! isStateTextSafe (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString())
        || ! hasUniqueAttributeNames (*xml))
        return;

    if (xml->hasAttribute ("tooltipsEnabled"))
        tooltipsEnabled = readsAsTrue (xml->getStringAttribute ("tooltipsEnabled"));

    // A state without a scale was saved at 100 %; the next editor opens at the restored scale.
    using kavoline::editor::EditorScale;
    editorScale = EditorScale::fromStateText (xml->getStringAttribute (EditorScale::stateAttribute));

    // A state without the switch was saved with the levels shown (or before they could be).
    waveformsShown = ! xml->hasAttribute (waveformsStateAttribute) || readsAsTrue (xml->getStringAttribute (waveformsStateAttribute));

    presetManager.restoreStateFromXml (*xml);
}
