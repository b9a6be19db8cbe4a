// What a preset file and the state hold: the parameters by id with their normalised values, the
// processor's own state beside them, and the way both are read back.
#include "BrelamonPresetManager.h"
#include "PresetFiles.h"

#include <cmath>

using namespace kavoline::presets;

juce::DynamicObject::Ptr BrelamonPresetManager::createParameterObject() const
{
    juce::DynamicObject::Ptr parameters = new juce::DynamicObject();

    for (auto* parameter : valueTreeState.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters->setProperty (ranged->getParameterID(), (double) ranged->getValue());

    return parameters;
}

juce::DynamicObject::Ptr BrelamonPresetManager::createPresetObject (bool withCustomState) const
{
    juce::DynamicObject::Ptr preset = new juce::DynamicObject();
    preset->setProperty ("parameters", createParameterObject().get());

    if (withCustomState && getCustomState)
        preset->setProperty ("customState", getCustomState());

    preset->setProperty ("version", files::formatVersion);
    preset->setProperty ("plugin", pluginName);
    return preset;
}

//==============================================================================
bool BrelamonPresetManager::applyPresetText (const juce::String& text)
{
    return applyPresetJson (parseGuardedJson (text));
}

bool BrelamonPresetManager::applyPresetJson (const juce::var& json)
{
    auto* preset = json.getDynamicObject();

    if (preset == nullptr)
        return false;

    if (auto* parameters = preset->getProperty ("parameters").getDynamicObject())
    {
        for (const auto& member : parameters->getProperties())
        {
            auto* parameter = valueTreeState.getParameter (member.name.toString());

            if (parameter == nullptr || ! isReadableNumber (member.value))
                continue;

            // Not a number has no place in any range; out-of-range values are limited here, since
            // not every parameter kind limits what it is given.
            const auto value = (float) (double) member.value;

            if (! std::isnan (value))
                parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
        }
    }

    if (setCustomState && preset->hasProperty ("customState"))
        setCustomState (preset->getProperty ("customState"));

    return true;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> BrelamonPresetManager::createStateXml()
{
    const auto state = valueTreeState.copyState();

    if (! state.isValid())
        return {};

    auto xml = state.createXml();

    if (xml == nullptr)
        return {};

    if (getCustomState)
    {
        const auto custom = getCustomState();

        if (! custom.isVoid())
            xml->createNewChildElement ("CustomState")->setAttribute ("data", juce::JSON::toString (custom, false));
    }

    xml->setAttribute ("currentPreset", currentPresetName);
    return xml;
}

void BrelamonPresetManager::restoreStateFromXml (const juce::XmlElement& xml)
{
    const auto stateType = valueTreeState.state.getType().toString();

    if (xml.getTagName().equalsIgnoreCase (stateType))
    {
        auto restored = juce::ValueTree::fromXml (xml);

        // A value that is not a number would reach the engine as is, and one the framework
        // cannot read overflows inside it; without it the parameter takes its default, as if its
        // element were missing.
        static const juce::Identifier valueId { "value" };

        for (auto child : restored)
            if (const auto* value = child.getPropertyPointer (valueId))
                if (! isReadableNumber (*value) || std::isnan ((double) *value))
                    child.removeProperty (valueId, nullptr);

        valueTreeState.replaceState (restored);
    }

    if (setCustomState)
    {
        for (auto* child : xml.getChildIterator())
        {
            if (child->getTagName().equalsIgnoreCase ("CustomState"))
            {
                const auto data = child->getStringAttribute ("data");

                if (data.isNotEmpty())
                    setCustomState (parseGuardedJson (data));

                break;
            }
        }
    }

    currentPresetName = xml.getStringAttribute ("currentPreset", "Default");
}
