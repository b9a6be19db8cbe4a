#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** The preset library on disk: Library/<plugin>/Presets/{Factory,User} below the home folder,
    one one-line JSON file per preset. Every operation runs on the message thread.

    Its code is split by job: the folders and names (PresetLibrary.cpp), what a file and the state
    hold (PresetFormat.cpp), the guards in front of the framework's parsers (PresetGuards.cpp), the
    factory set on disk (FactoryInstall.cpp) and what the page asks for (PresetOperations.cpp).

    Preset names come from the page and from dialogs and become file names. They are kept exactly
    as given, but a name that is not a plain file name on this system (isSafePresetName) is
    refused by every operation that turns it into a path.
*/
class BrelamonPresetManager
{
public:
    BrelamonPresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& pluginNameToUse);

    juce::File getPresetsDirectory() const;
    bool isFactoryPreset (const juce::String& name) const;
    juce::StringArray getPresetList() const;

    bool savePreset (const juce::String& name);
    bool loadPreset (const juce::String& name);
    bool loadPresetFromFile (const juce::File& file);
    bool deletePreset (const juce::String& name);

    juce::String getNextPresetName() const;
    juce::String getPreviousPresetName() const;

    bool applyPresetJson (const juce::var& json);

    /** Parses the text of a preset file and applies it; false when it is not a JSON object. */
    bool applyPresetText (const juce::String& text);

    /** Writes the current parameters as a factory preset file (used while installing the factory set). */
    bool writeFactoryPresetFile (const juce::File& file) const;

    /** Writes the factory presets (FactoryPresets.h) into Factory, unless the set of this
        version is there already; leaves the parameters at the first of them when it writes. */
    void installFactoryPresets();

    std::unique_ptr<juce::XmlElement> createStateXml();
    void restoreStateFromXml (const juce::XmlElement& xml);

    /** The file-name rules of a system: what a name must avoid to stay a single plain file in its
        folder there. */
    enum class NameRules { posix, windows };

   #if JUCE_WINDOWS
    static constexpr auto nameRulesOfThisSystem = NameRules::windows;
   #else
    static constexpr auto nameRulesOfThisSystem = NameRules::posix;
   #endif

    /** True for a non-empty name that is not "." or "..", holds no control character and no path
        separator of the system ('/'; on Windows also '\\' and ':', the drive and stream
        syntax), and on Windows is not a device name ("CON", "nul.txt", ...). Anything else is a
        valid file name there and is kept as it is. */
    static bool isSafePresetName (const juce::String& name, NameRules rules = nameRulesOfThisSystem);

    /** True when no bracket or tag nesting in `text` goes deeper than `maxDepth`. The framework's
        JSON and XML parsers recurse once per level, so a damaged file or blob made of thousands
        of opening brackets would otherwise exhaust the stack. */
    static bool isJsonNestingWithin (const juce::String& text, int maxDepth);

    /** True when `text` is XML in the plain form a state is written in, which the framework's
        parser reads exactly as written: an optional declaration, then elements with quoted
        attributes (holding the five named entities and character references only), nothing but
        white space between tags, and no nesting deeper than `maxDepth` (the parser recurses once
        per level). Its recovery from anything else can loop for ever (an instruction followed by
        text inside an element), recurse without limit (the entities of a document type, an
        entity whose name runs on to a later ';', nesting behind a stray quote) or take a
        different structure than a check would see. */
    static bool isPlainXml (const char* text, size_t numBytes, int maxDepth);

    /** Strict UTF-8 up to the first NUL or numBytes. The framework's own check lets broken
        sequences through, and its string walking then steps past the end of the text. */
    static bool isValidUtf8 (const char* text, size_t numBytes);

    /** True when every number in `text` is one the framework's number readers can take. Its JSON
        parser collects the integer part of a number in 64 bits (more than 18 digits overflow),
        and its reader of decimal numbers, also behind var's conversion of a string and the
        parameter tree's reading of a state, collects the exponent in an int (more than 9
        digits after leading zeros overflow). Fractions may be of any length. Any run of digits
        counts, also one inside a string, since a numeric string is read the same way. */
    static bool hasOnlySafeNumbers (const juce::String& text);

    /** True when every minus sign outside strings is followed by a digit, as JSON asks. The
        framework's JSON parser takes whatever follows a minus sign (after white space) as the
        first digit of an integer and adds the digits after it, so "-.5" followed by eighteen
        more fives overflows its 64-bit integer although the digits are a fraction. */
    static bool hasDigitAfterEveryMinus (const juce::String& text);

    /** The framework's JSON parser behind the guards above: void for text that is not UTF-8, is
        nested too deeply or holds a number the parser cannot take. */
    static juce::var parseGuardedJson (const juce::String& text);

    static constexpr int maxNestingDepth = 64;

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String pluginName;
    juce::String currentPresetName { "Default" };
    std::function<juce::var()> getCustomState;
    std::function<void (const juce::var&)> setCustomState;

private:
    juce::File getFactoryDirectory() const;
    juce::File getUserDirectory() const;
    juce::DynamicObject::Ptr createParameterObject() const;
    /** The parameters, the processor's own state when asked for, the format version and the plug-in. */
    juce::DynamicObject::Ptr createPresetObject (bool withCustomState) const;
    bool refuseUnsafeName (const juce::String& name) const;
    static bool isWindowsDeviceName (const juce::String& name);

    /** False for a string that the framework's conversion to a number cannot take. */
    static bool isReadableNumber (const juce::var& value);
};
