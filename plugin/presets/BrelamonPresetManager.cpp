/*
 * Keeps presets as JSON files in a factory and a user folder, and builds session state as XML from
 * the parameter tree, with an optional custom state beside the parameters. Loading by name and
 * loading by file both end in applyPresetText, which puts the text through several guards before
 * the JSON parser sees it. A name has to pass isSafePresetName before a path is built from it.
 * Saving, loading, deleting and restoring share one current preset name, and the next and previous
 * lookups step from it through a list read afresh from disk. The checks near the end judge text
 * alone and change no member.
 */
#include "BrelamonPresetManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace
{
    // Written into presets, but applyPresetJson does not look at it, so a new value here neither
    // blocks nor converts older files.
    const juce::String fileFormatVersion { "1.0.0" };
    const juce::String presetExtension { ".json" };

    void log (const juce::String& message)
    {
        juce::Logger::outputDebugString ("[PresetManager] " + message);
    }

    /** The file of a preset in a folder. Not getChildFile: that reads a leading '~' as the home
        folder, and a name is only ever a file name. */
    juce::File presetFile (const juce::File& folder, const juce::String& name)
    {
        // The name goes into the path as it is, so callers check it first: "a/b" would otherwise
        // reach into a subfolder.
        return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name + presetExtension);
    }

    bool writeJsonFile (const juce::File& file, const juce::var& json)
    {
        // The `true` puts the JSON on one line. replaceWithText writes a temporary file and then
        // swaps it in, so a failed write leaves an existing preset intact.
        return file.replaceWithText (juce::JSON::toString (json, true));
    }

    /** Calls visit (byte) for every byte of a JSON text outside its strings, until visit returns
        false (then this returns false too). Strings as the parser takes them: both quote kinds,
        backslash escapes. Bytes suffice: every character the guards look for is ASCII, and no
        byte of a longer UTF-8 sequence is. */
    template <typename Visit>
    bool everyByteOutsideStrings (const juce::String& text, Visit&& visit)
    {
        // The quote character that opened the current string, 0 outside strings. Keeping the
        // character matters: the apostrophe in "it's" must not end a string opened by a double
        // quote.
        char quote = 0;
        bool escaped = false;

        for (auto* byte = text.toRawUTF8(); *byte != 0; ++byte)
        {
            const auto c = *byte;

            if (quote != 0)
            {
                // `escaped` is tested first so that an escaped character has no other effect. In
                // "a\\" the second backslash is used up as the escaped one, and the quote after it
                // ends the string.
                if (escaped)          escaped = false;
                else if (c == '\\')   escaped = true;
                else if (c == quote)  quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (! visit (byte))
            {
                return false;
            }
        }

        // Also reached when a string is still open at the end of the text; the guards leave that
        // error to the parser.
        return true;
    }
}

BrelamonPresetManager::BrelamonPresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& pluginNameToUse)
    : valueTreeState (state), pluginName (pluginNameToUse)
{
}

//==============================================================================
juce::File BrelamonPresetManager::getPresetsDirectory() const
{
    // Only builds the path. savePreset creates the user folder when it needs it.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library").getChildFile (pluginName).getChildFile ("Presets");
}

juce::File BrelamonPresetManager::getFactoryDirectory() const { return getPresetsDirectory().getChildFile ("Factory"); }
juce::File BrelamonPresetManager::getUserDirectory() const    { return getPresetsDirectory().getChildFile ("User"); }

bool BrelamonPresetManager::isSafePresetName (const juce::String& name, NameRules rules)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    // Windows rules add the backslash, the colon and the device names: "Lead: Bass" passes without
    // them and fails with them, while "Lead/Bass" fails under both.
    const auto windows = rules == NameRules::windows;

    for (auto c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || (windows && (c == '\\' || c == ':')))
            return false;

    return ! (windows && isWindowsDeviceName (name));
}

bool BrelamonPresetManager::isWindowsDeviceName (const juce::String& name)
{
    // "CON.json", "nul.v2.json" or "COM1 .json" open a device on Windows, not a file.
    static const auto devices = []
    {
        juce::StringArray names { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" };

        for (const auto* port : { "COM", "LPT" })
        {
            for (int n = 1; n <= 9; ++n)
                names.add (port + juce::String (n));

            // UTF-8 bytes of the superscript digits one to three, which Windows also accepts as
            // port numbers.
            for (const auto* superscript : { "\xc2\xb9", "\xc2\xb2", "\xc2\xb3" })
                names.add (port + juce::String (juce::CharPointer_UTF8 (superscript)));
        }

        return names;
    }();

    // Windows ignores what follows the first dot and spaces before it, so only that part is
    // compared, without regard to case: "nul.v2" gives "nul" and matches, "COM1 .x" is trimmed to
    // "COM1" and matches, "Console" is no whole entry and passes.
    return devices.contains (name.upToFirstOccurrenceOf (".", false, false).trimEnd(), true);
}

// Returns true when the name is refused, so callers give up on true. It logs the refusal; the
// callers test for an empty name before it, which therefore fails without a log line.
bool BrelamonPresetManager::refuseUnsafeName (const juce::String& name) const
{
    if (isSafePresetName (name))
        return false;

    // Quoted and escaped, so that a name with a line break still makes one log line.
    log ("Refused preset name that is not a plain file name: " + juce::JSON::toString (name));
    return true;
}

bool BrelamonPresetManager::isFactoryPreset (const juce::String& name) const
{
    // The folder alone decides what counts as a factory preset; the "factory" member inside the
    // file is not read.
    return isSafePresetName (name) && presetFile (getFactoryDirectory(), name).existsAsFile();
}

juce::StringArray BrelamonPresetManager::getPresetList() const
{
    juce::StringArray names;

    const auto addNamesFrom = [&names] (const juce::File& folder)
    {
        if (! folder.isDirectory())
            return;

        // Subfolders are not searched. A name present in both folders is listed once, and
        // loadPreset then takes the factory file. The comparison minds case, so "Pad" and "pad"
        // both stay.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + presetExtension))
            names.addIfNotAlreadyThere (file.getFileNameWithoutExtension());
    };

    addNamesFrom (getFactoryDirectory());
    addNamesFrom (getUserDirectory());
    names.sort (true);
    return names;
}

//==============================================================================
juce::DynamicObject::Ptr BrelamonPresetManager::createParameterObject() const
{
    juce::DynamicObject::Ptr parameters = new juce::DynamicObject();

    // getValue gives the normalised 0..1 value, not the parameter's own unit. A stored 0.5 means 5
    // on a linear range of 0..10 but 10 on 0..20, so changing a range changes how existing presets
    // sound.
    for (auto* parameter : valueTreeState.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters->setProperty (ranged->getParameterID(), (double) ranged->getValue());

    return parameters;
}

bool BrelamonPresetManager::savePreset (const juce::String& name)
{
    if (name.isEmpty() || refuseUnsafeName (name))
        return false;

    // loadPreset looks in the factory folder first, so a user file under a factory name could not
    // be loaded by that name.
    if (isFactoryPreset (name))
    {
        log ("Cannot overwrite factory preset: " + name);
        return false;
    }

    // Creates missing parent folders too. The result is not tested here: without the folder the
    // write below fails and the method returns false.
    getUserDirectory().createDirectory();

    juce::DynamicObject::Ptr preset = new juce::DynamicObject();
    // The property holds a counted reference, so the object outlives the temporary pointer it is
    // taken from.
    preset->setProperty ("parameters", createParameterObject().get());

    if (getCustomState)
        preset->setProperty ("customState", getCustomState());

    preset->setProperty ("version", fileFormatVersion);
    preset->setProperty ("plugin", pluginName);

    // An existing user preset of the same name is replaced without asking. The current name
    // changes only after the write has succeeded.
    if (! writeJsonFile (presetFile (getUserDirectory(), name), preset.get()))
        return false;

    currentPresetName = name;
    log ("Preset saved: " + name);
    return true;
}

// Unlike savePreset, this leaves out the custom state, so loading such a file keeps the custom
// state in place. It does not change the current preset name either.
bool BrelamonPresetManager::writeFactoryPresetFile (const juce::File& file) const
{
    juce::DynamicObject::Ptr preset = new juce::DynamicObject();
    preset->setProperty ("parameters", createParameterObject().get());
    preset->setProperty ("version", fileFormatVersion);
    preset->setProperty ("plugin", pluginName);
    preset->setProperty ("factory", true);
    return writeJsonFile (file, preset.get());
}

//==============================================================================
bool BrelamonPresetManager::loadPreset (const juce::String& name)
{
    if (name.isEmpty() || refuseUnsafeName (name))
        return false;

    const auto factoryFile = presetFile (getFactoryDirectory(), name);
    // The factory file wins over a user file of the same name, in line with the refusals in
    // savePreset and deletePreset.
    const auto file = factoryFile.existsAsFile() ? factoryFile : presetFile (getUserDirectory(), name);

    if (! file.existsAsFile())
    {
        log ("Preset not found: " + name);
        return false;
    }

    if (! applyPresetText (file.loadFileAsString()))
        return false;

    currentPresetName = name;
    log ("Preset loaded: " + name);
    return true;
}

bool BrelamonPresetManager::loadPresetFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        log ("File not found: " + file.getFullPathName());
        return false;
    }

    if (! applyPresetText (file.loadFileAsString()))
    {
        log ("Failed to parse preset file: " + file.getFullPathName());
        return false;
    }

    // The file may lie outside the preset folders, so this name need not be in getPresetList;
    // stepping to the next or previous preset then starts at the first entry.
    currentPresetName = file.getFileNameWithoutExtension();
    log ("Preset loaded from file: " + file.getFullPathName());
    return true;
}

bool BrelamonPresetManager::deletePreset (const juce::String& name)
{
    if (name.isEmpty() || refuseUnsafeName (name))
        return false;

    if (isFactoryPreset (name))
    {
        log ("Cannot delete factory preset: " + name);
        return false;
    }

    const auto file = presetFile (getUserDirectory(), name);

    if (! file.existsAsFile() || ! file.deleteFile())
        return false;

    // Only the name falls back, to the same one restoreStateFromXml uses when none is stored. The
    // parameters keep the deleted preset's values.
    if (currentPresetName == name)
        currentPresetName = "Default";

    return true;
}

//==============================================================================
juce::String BrelamonPresetManager::getNextPresetName() const
{
    const auto names = getPresetList();
    const auto index = names.indexOf (currentPresetName);

    // Must come before the modulo below, which would divide by zero on an empty list.
    if (names.isEmpty())
        return currentPresetName;

    // Only returns the name; loading it is up to the caller. With three names, index 2 gives (2 +
    // 1) % 3 = 0 and wraps to the first. An unlisted current name also gives the first.
    return index < 0 ? names[0] : names[(index + 1) % names.size()];
}

juce::String BrelamonPresetManager::getPreviousPresetName() const
{
    const auto names = getPresetList();
    const auto index = names.indexOf (currentPresetName);

    if (names.isEmpty())
        return currentPresetName;

    // Adding the size first keeps the dividend from going negative: with three names, index 0
    // gives (0 + 3 - 1) % 3 = 2, the last, whereas -1 % 3 would be -1 in C++.
    return index < 0 ? names[0] : names[(index + names.size() - 1) % names.size()];
}

//==============================================================================
bool BrelamonPresetManager::applyPresetText (const juce::String& text)
{
    return applyPresetJson (parseGuardedJson (text));
}

juce::var BrelamonPresetManager::parseGuardedJson (const juce::String& text)
{
    // A damaged file can hold bytes that are not UTF-8; walking such a string reads past its end.
    const auto* bytes = text.toRawUTF8();

    // The parser calls itself for each nested level, so the depth is limited before it runs. A
    // refused text gives a void var, which applyPresetJson treats like any value that is not an
    // object: it returns false with no parameter touched.
    if (! isValidUtf8 (bytes, std::strlen (bytes)) || ! isJsonNestingWithin (text, maxNestingDepth)
        || ! hasOnlySafeNumbers (text) || ! hasDigitAfterEveryMinus (text))
        return {};

    return juce::JSON::parse (text);
}

bool BrelamonPresetManager::applyPresetJson (const juce::var& json)
{
    auto* preset = json.getDynamicObject();

    if (preset == nullptr)
        return false;

    // Only the top level has to be an object. A preset without "parameters" still counts as loaded
    // and leaves every parameter as it is.
    if (auto* parameters = preset->getProperty ("parameters").getDynamicObject())
    {
        for (const auto& member : parameters->getProperties())
        {
            auto* parameter = valueTreeState.getParameter (member.name.toString());

            // An unknown ID is skipped, so a preset from a different set of parameters still
            // applies the ones both have. The check on the value must precede its conversion to
            // double, because reading too long a digit run is what overflows.
            if (parameter == nullptr || ! isReadableNumber (member.value))
                continue;

            // Not a number has no place in any range; out-of-range values are limited here, since
            // not every parameter kind limits what it is given.
            const auto value = (float) (double) member.value;

            // NaN has to be caught before jlimit, whose comparisons are both false for it and
            // would pass it through. A value such as 1.7 becomes 1.0.
            if (! std::isnan (value))
                parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
        }
    }

    // Runs after the parameters, so the callback already finds their new values. A preset without
    // this member leaves the custom state alone.
    if (setCustomState && preset->hasProperty ("customState"))
        setCustomState (preset->getProperty ("customState"));

    return true;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> BrelamonPresetManager::createStateXml()
{
    // A copy, so the additions below go into the XML and not into the live tree.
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

    // On another tag name the parameters stay as they are, while the custom state and preset name
    // below are still read.
    if (xml.getTagName().equalsIgnoreCase (stateType))
    {
        auto restored = juce::ValueTree::fromXml (xml);

        // A value that is not a number would reach the engine as is, and one the framework
        // cannot read overflows inside it; without it the parameter takes its default, as if its
        // element were missing.
        static const juce::Identifier valueId { "value" };

        // A ValueTree is a handle to shared data, so removing the property through the copy
        // `child` changes `restored` itself. isReadableNumber goes first because the conversion to
        // double in the second test must not meet an overlong number. All this has to happen
        // before replaceState hands the values to the parameters.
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

    // Sets the name only; no preset file is loaded and none needs to exist.
    currentPresetName = xml.getStringAttribute ("currentPreset", "Default");
}

//==============================================================================
bool BrelamonPresetManager::isJsonNestingWithin (const juce::String& text, int maxDepth)
{
    // Brackets inside strings are not counted; anything else may be over-counted, never under.
    int depth = 0;

    return everyByteOutsideStrings (text, [&] (const char* byte)
    {
        // Counts the bracket before comparing. With a limit of 2, "[[1],[2]]" reaches 2 twice and
        // passes, while "[[[" stops at the third bracket.
        if (*byte == '[' || *byte == '{')
            return ++depth <= maxDepth;

        // Held at 0 so that stray closing brackets cannot earn credit: in "]]][[[" the depth would
        // otherwise fall to -3 and the three opening ones would only bring it back to 0.
        if (*byte == ']' || *byte == '}')
            depth = juce::jmax (0, depth - 1);

        return true;
    });
}

bool BrelamonPresetManager::isPlainXml (const char* text, size_t numBytes, int maxDepth)
{
    // Reads the text as the parser would read the plain form and refuses anything else. The
    // parser stops at a NUL and after the document element, so this does too.
    const std::string_view xml (text, (size_t) (std::find (text, text + numBytes, '\0') - text));
    // The shared read position. The skip and read helpers move it forward, `at` only looks. A
    // failed read may leave it anywhere, since its callers then return false.
    size_t i = 0;

    // The bounds test comes first because compare throws for a position past the end. A tail
    // shorter than the prefix just compares unequal.
    const auto at = [&] (std::string_view prefix) { return i < xml.size() && xml.compare (i, prefix.size(), prefix) == 0; };
    const auto isNameChar = [] (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    };
    const auto skipSpace = [&]
    {
        while (i < xml.size() && (xml[i] == ' ' || xml[i] == '\t' || xml[i] == '\r' || xml[i] == '\n'))
            ++i;
    };
    const auto readName = [&]
    {
        const auto start = i;
        while (i < xml.size() && isNameChar (xml[i]))
            ++i;
        return i > start;
    };
    // One of the five named entities or a character reference, as the writer writes them. The
    // parser takes anything up to the next ';' as an entity's name, however far away.
    const auto readEntity = [&]
    {
        for (const std::string_view named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (at (named))
                return (i += named.size()), true;

        const auto hex = at ("&#x");
        if (! hex && ! at ("&#"))
            return false;

        // Steps over "&#x" or "&#". One to eight digits and a ";" must follow: "&#65;" passes,
        // "&#;" does not. Eight hexadecimal digits still fit into 32 bits.
        i += hex ? 3 : 2;
        const auto start = i;
        while (i < xml.size() && (hex ? std::isxdigit ((unsigned char) xml[i]) : std::isdigit ((unsigned char) xml[i])))
            ++i;

        const auto digits = i - start;
        return digits > 0 && digits <= 8 && at (";") && (++i, true);
    };

    skipSpace();

    if (at ("<?"))
    {
        // From past the "<?", as the parser looks for the end: "<?>" does not end itself.
        const auto end = xml.find ("?>", i + 2);
        if (end == std::string_view::npos)
            return false;
        i = end + 2;
    }

    // `depth` counts the open elements. In "<a><b/></a>" it goes to 1 at "<a>", stays there at
    // "<b/>" and returns to 0 at "</a>", which ends the scan with true. End tags are only counted;
    // their names are not compared with the start tags.
    for (int depth = 0;;)
    {
        skipSpace(); // nothing but white space between tags

        if (! at ("<"))
            return false;

        ++i;

        if (at ("/"))
        {
            ++i;
            if (depth == 0 || ! readName())
                return false;
            skipSpace();
            if (! at (">"))
                return false;
            ++i;
            if (--depth == 0)
                return true;
            continue;
        }

        if (! readName())
            return false; // an instruction, a comment, a document type, CDATA, ...

        for (;;) // attributes up to the end of the tag
        {
            skipSpace();

            // At the end of the text neither form matches and readName fails next, so an
            // unfinished tag is refused and the loop ends.
            if (at ("/>") || at (">"))
                break;

            if (! readName())
                return false;
            skipSpace();
            if (! at ("="))
                return false;
            ++i;
            skipSpace();
            if (! at ("\"") && ! at ("'"))
                return false;

            const auto quote = xml[i++];

            // An ordinary character is stepped over and the comma expression yields false, so the
            // loop goes on. At '&' the whole entity must be read, or the text is refused.
            while (i < xml.size() && xml[i] != quote)
                if (xml[i] != '&' ? (++i, false) : ! readEntity())
                    return false;

            // Tells the two ways out of the loop apart: at the end of the text the value was not
            // closed; otherwise `i` moves past the closing quote.
            if (i++ >= xml.size())
                return false;
        }

        if (at ("/>"))
        {
            i += 2;
            if (depth == 0)
                return true;
        }
        else
        {
            ++i;
            // The document element is level 1. An element closed by "/>" does not count towards
            // the limit, as nothing can nest in it.
            if (++depth > maxDepth)
                return false;
        }
    }
}

bool BrelamonPresetManager::isValidUtf8 (const char* text, size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < numBytes && bytes[i] != 0;)
    {
        // Plain ASCII without a NUL, the usual case, eight bytes at a time.
        if (i + 8 <= numBytes)
        {
            std::uint64_t word;
            // memcpy because `bytes + i` need not be aligned for a 64-bit read.
            std::memcpy (&word, bytes + i, sizeof (word));
            constexpr std::uint64_t ones = 0x0101010101010101, highBits = 0x8080808080808080;

            // Zero only if each byte lies in 0x01..0x7f. A byte from 0x80 up has its high bit set
            // in `word`; a 0x00 gets it from the subtraction, which makes it 0xff. For 0x41 both
            // 0x41 and 0x40 are clear. Otherwise the code below takes one character and the loop
            // tries eight bytes again.
            if (((word | (word - ones)) & highBits) == 0)
            {
                i += 8;
                continue;
            }
        }

        const auto lead = bytes[i];
        // Length 0 marks bytes that cannot start a character: continuation bytes 0x80..0xbf, 0xc0
        // and 0xc1, which could only begin overlong forms, and anything above 0xf4.
        const auto length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                          : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;

        // The second test refuses a sequence cut off by the end of the data, before the loop below
        // reads its remaining bytes.
        if (length == 0 || i + (size_t) length > numBytes)
            return false;

        for (int k = 1; k < length; ++k)
            if ((bytes[i + (size_t) k] & 0xc0) != 0x80)
                return false;

        // Overlong forms, surrogates and code points above U+10FFFF.
        const auto second = length > 1 ? bytes[i + 1] : 0;
        // The second byte settles these cases: e0 80 80 would spell U+0000 in three bytes, ed a0
        // 80 is the surrogate U+D800, and f4 90 80 80 would be U+110000.
        if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f)
            || (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f))
            return false;

        i += (size_t) length;
    }

    return true;
}

bool BrelamonPresetManager::hasOnlySafeNumbers (const juce::String& text)
{
    // Eighteen digits stay below 2^63, about 9.22e18, and nine digits below 2^31, which is
    // 2147483648. Quotes are not tracked, so a run of 19 digits inside a string refuses the text
    // as well.
    constexpr int maxIntegerDigits = 18, maxExponentDigits = 9;
    enum class Run { none, integer, fraction, exponent };

    auto run = Run::none;
    int digits = 0;
    bool exponentMayFollow = false; // just after the 'e' of a number, or after its sign
    char previous = 0;
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    // Bytes, as in everyByteOutsideStrings: digits, signs, 'e' and '.' are ASCII.
    for (auto* byte = text.toRawUTF8(); *byte != 0; ++byte)
    {
        const auto c = *byte;

        if (isDigit (c))
        {
            if (run == Run::none)
            {
                // The first digit fixes the kind of run. In "1.25e-07" the 1 opens an integer, the
                // 2 after the dot a fraction, whose length is not limited, and the 0 after "e-" an
                // exponent, of which only the 7 is counted.
                run = exponentMayFollow ? Run::exponent : previous == '.' ? Run::fraction : Run::integer;
                digits = 0;
            }

            // The exponent reader skips leading zeros; the integer reader counts every digit.
            if (run == Run::integer || (run == Run::exponent && (digits > 0 || c != '0')))
                ++digits;

            if ((run == Run::integer && digits > maxIntegerDigits) || (run == Run::exponent && digits > maxExponentDigits))
                return false;
        }
        else
        {
            const auto afterMantissa = isDigit (previous) || previous == '.';
            // An 'e' counts only directly after a digit or dot, so the 5 in "true5" starts an
            // integer. A sign keeps the exponent open only straight after such an 'e'.
            exponentMayFollow = ((c == 'e' || c == 'E') && afterMantissa)
                             || ((c == '+' || c == '-') && (previous == 'e' || previous == 'E') && exponentMayFollow);
            run = Run::none;
        }

        previous = c;
    }

    return true;
}

bool BrelamonPresetManager::hasDigitAfterEveryMinus (const juce::String& text)
{
    // A minus sign inside a string is text.
    return everyByteOutsideStrings (text, [] (const char* byte)
    {
        // Reading byte[1] is within the text even at its last character, where it finds the
        // terminating zero and refuses. "-5" and "1e-5" pass; "-.5" and "- 5" do not.
        return *byte != '-' || (byte[1] >= '0' && byte[1] <= '9');
    });
}

bool BrelamonPresetManager::isReadableNumber (const juce::var& value)
{
    // Other kinds of value need no digit scan, as no text is converted. A string without digits
    // passes too, so true does not mean that the text is a number.
    return ! value.isString() || hasOnlySafeNumbers (value.toString());
}
