// The input guards: text from a file or a host's state reaches the framework's JSON and XML
// parsers only once it is known that they read it safely.
#include "BrelamonPresetManager.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace
{
    /** Calls visit (byte) for every byte of a JSON text outside its strings, until visit returns
        false (then this returns false too). Strings as the parser takes them: both quote kinds,
        backslash escapes. Bytes suffice: every character the guards look for is ASCII, and no
        byte of a longer UTF-8 sequence is. */
    template <typename Visit>
    bool everyByteOutsideStrings (const juce::String& text, Visit&& visit)
    {
        char quote = 0;
        bool escaped = false;

        for (auto* byte = text.toRawUTF8(); *byte != 0; ++byte)
        {
            const auto c = *byte;

            if (quote != 0)
            {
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

        return true;
    }
}

juce::var BrelamonPresetManager::parseGuardedJson (const juce::String& text)
{
    // A damaged file can hold bytes that are not UTF-8; walking such a string reads past its end.
    const auto* bytes = text.toRawUTF8();

    if (! isValidUtf8 (bytes, std::strlen (bytes)) || ! isJsonNestingWithin (text, maxNestingDepth)
        || ! hasOnlySafeNumbers (text) || ! hasDigitAfterEveryMinus (text))
        return {};

    return juce::JSON::parse (text);
}

bool BrelamonPresetManager::isJsonNestingWithin (const juce::String& text, int maxDepth)
{
    // Brackets inside strings are not counted; anything else may be over-counted, never under.
    int depth = 0;

    return everyByteOutsideStrings (text, [&] (const char* byte)
    {
        if (*byte == '[' || *byte == '{')
            return ++depth <= maxDepth;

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
    size_t i = 0;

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

            while (i < xml.size() && xml[i] != quote)
                if (xml[i] != '&' ? (++i, false) : ! readEntity())
                    return false;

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
            std::memcpy (&word, bytes + i, sizeof (word));
            constexpr std::uint64_t ones = 0x0101010101010101, highBits = 0x8080808080808080;

            if (((word | (word - ones)) & highBits) == 0)
            {
                i += 8;
                continue;
            }
        }

        const auto lead = bytes[i];
        const auto length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                          : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;

        if (length == 0 || i + (size_t) length > numBytes)
            return false;

        for (int k = 1; k < length; ++k)
            if ((bytes[i + (size_t) k] & 0xc0) != 0x80)
                return false;

        // Overlong forms, surrogates and code points above U+10FFFF.
        const auto second = length > 1 ? bytes[i + 1] : 0;
        if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f)
            || (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f))
            return false;

        i += (size_t) length;
    }

    return true;
}

bool BrelamonPresetManager::hasOnlySafeNumbers (const juce::String& text)
{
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
        return *byte != '-' || (byte[1] >= '0' && byte[1] <= '9');
    });
}

bool BrelamonPresetManager::isReadableNumber (const juce::var& value)
{
    return ! value.isString() || hasOnlySafeNumbers (value.toString());
}
