#include "processor/StateText.h"

#include <cstring>
#include <string>

namespace plimvare
{
namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!"

// Copies bytes up to the first zero byte, turning every byte that does not start a well-formed UTF-8
// sequence into U+FFFD. JUCE's text pointers skip the continuation bytes that a lead byte announces
// without looking at them, so a lead byte at the end of the text would carry them past its terminator.
std::string wellFormedUtf8 (const juce::uint8* bytes, size_t size)
{
    std::string out;
    out.reserve (size);

    for (size_t i = 0; i < size && bytes[i] != 0;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            out += (char) lead;
            ++i;
            continue;
        }

        size_t length = 0;
        juce::uint32 code = 0, lowest = 0;

        if (lead >= 0xc2 && lead <= 0xdf)      { length = 2; code = lead & 0x1fu; lowest = 0x80; }
        else if (lead >= 0xe0 && lead <= 0xef) { length = 3; code = lead & 0x0fu; lowest = 0x800; }
        else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; code = lead & 0x07u; lowest = 0x10000; }

        bool wellFormed = length > 0 && i + length <= size;

        for (size_t k = 1; wellFormed && k < length; ++k)
        {
            const auto next = bytes[i + k];
            wellFormed = (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3fu);
        }

        wellFormed = wellFormed && code >= lowest && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);

        if (wellFormed)
        {
            out.append (reinterpret_cast<const char*> (bytes + i), length);
            i += length;
        }
        else
        {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }

    return out;
}

// Follows JUCE's XmlDocument through a text step by step, with the same character primitives, building
// nothing, and counts how deeply its elements nest. The parser recurses once per open element, also for
// elements it finds inside an unknown entity's name ("&<a><a>;"), and ends an element only at a closing
// tag it meets among that element's children, so only an exact walk can tell how deep it will go.
class NestingProbe
{
public:
    NestingProbe (const juce::String& textIn, int maxDepthIn) : text (textIn), maxDepth (maxDepthIn) {}

    bool isSafe()
    {
        input = text.getCharPointer();

        if (input.isEmpty())
            return true;

        // parseHeader
        skipNextWhiteSpace();

        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));

            if (headerEnd.isEmpty())
                return true; // the parser stops at a malformed header

            input = headerEnd + 2;
            skipNextWhiteSpace();
        }

        // parseDTD: only a declaration here is one, and its entities are what the parser cannot survive.
        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            return false;

        readNextElement (0);
        return ! unsafe;
    }

private:
    using Pointer = juce::String::CharPointerType;

    static bool isIdentifierChar (juce::juce_wchar c) noexcept
    {
        if (c < 160)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '_' || c == '-' || c == ':' || c == '.';

        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static Pointer findEndOfToken (Pointer p) noexcept
    {
        while (isIdentifierChar (*p))
            ++p;

        return p;
    }

    juce::juce_wchar readNextChar() noexcept
    {
        auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    // Moves past the next marker, as the parser does at the end of a comment or an instruction; without
    // one, the text has run out.
    bool skipPast (const char* marker)
    {
        const auto found = input.indexOf (juce::CharPointer_ASCII (marker));

        if (found < 0)
        {
            outOfData = true;
            return false;
        }

        input += found + (int) std::strlen (marker);
        return true;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;

                    if (! skipPast ("-->"))
                        break;

                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;

                    if (! skipPast ("?>"))
                        break;

                    continue;
                }
            }

            break;
        }
    }

    // Returns what the parser's entity reader appends; without a document type declaration an unknown
    // entity expands to its own name.
    juce::String readEntity()
    {
        juce::String result;
        ++input;

        if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("amp;"), 4) == 0)       { input += 4; result += '&'; }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("quot;"), 5) == 0) { input += 5; result += '"'; }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("apos;"), 5) == 0) { input += 5; result += '\''; }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("lt;"), 3) == 0)   { input += 3; result += '<'; }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("gt;"), 3) == 0)   { input += 3; result += '>'; }
        else if (*input == '#')
        {
            // A character reference gives one character or none, never markup: only the movement matters.
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;

                while (input[0] != ';')
                {
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                        break;

                    ++input;
                }

                // The parser steps over the character that ended the digits, the terminator included.
                if (input.isEmpty())
                {
                    unsafe = true;
                    return result;
                }

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;

                for (;;)
                {
                    const auto firstChar = input[0];

                    if (firstChar == 0)
                        return result;

                    if (firstChar == ';' || ++numChars > 12)
                        break;

                    ++input;
                }

                ++input;
            }
            else
            {
                result += '&';
            }
        }
        else
        {
            auto entityNameStart = input;
            auto closingSemiColon = input.indexOf ((juce::juce_wchar) ';');

            if (closingSemiColon < 0)
            {
                outOfData = true;
                result += '&';
            }
            else
            {
                input += closingSemiColon + 1;
                result = juce::String (entityNameStart, (size_t) closingSemiColon);
            }
        }

        return result;
    }

    void readQuotedString()
    {
        auto quote = readNextChar();

        while (! outOfData)
        {
            auto c = readNextChar();

            if (c == quote)
                break;

            --input;

            if (c == '&')
            {
                readEntity();

                if (unsafe)
                    return;
            }
            else
            {
                for (;;)
                {
                    auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }
        }
    }

    // Returns whether the parser would return an element; depth is the number of open elements around it.
    bool readNextElement (int depth)
    {
        skipNextWhiteSpace();

        if (outOfData || *input != '<')
            return false;

        ++input;
        auto endOfToken = findEndOfToken (input);

        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);

            if (endOfToken == input)
                return false;
        }

        if (depth + 1 > maxDepth)
        {
            unsafe = true; // too deep
            return false;
        }

        input = endOfToken;

        for (;;)
        {
            skipNextWhiteSpace();
            auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                break;
            }

            if (c == '>')
            {
                ++input;
                readChildElements (depth + 1);
                break;
            }

            if (isIdentifierChar (c))
            {
                auto attNameEnd = findEndOfToken (input);

                if (attNameEnd != input)
                {
                    input = attNameEnd;
                    skipNextWhiteSpace();

                    if (readNextChar() == '=')
                    {
                        skipNextWhiteSpace();
                        auto nextChar = *input;

                        if (nextChar == '"' || nextChar == '\'')
                        {
                            readQuotedString();

                            if (unsafe)
                                return false;

                            continue;
                        }
                    }
                    else
                    {
                        return true;
                    }
                }
            }

            break;
        }

        return true;
    }

    // Reads the children of an element that has depth open elements, itself included.
    void readChildElements (int depth)
    {
        for (;;)
        {
            auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            if (outOfData)
                return;

            if (*input == '<')
            {
                auto c1 = input[1];

                if (c1 == '/')
                {
                    auto closeTag = input.indexOf ((juce::juce_wchar) '>');

                    if (closeTag >= 0)
                        input += closeTag + 1;

                    return;
                }

                if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;

                    for (;;)
                    {
                        auto c0 = *input;

                        if (c0 == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }

                        ++input;
                    }
                }
                else if (! readNextElement (depth) || unsafe)
                {
                    return;
                }
            }
            else
            {
                input = preWhitespaceInput;

                for (;;)
                {
                    auto c = *input;

                    if (c == '<')
                    {
                        if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                        {
                            input += 4;

                            if (! skipPast ("-->"))
                                return;

                            continue;
                        }

                        break;
                    }

                    if (c == 0)
                    {
                        outOfData = true;
                        return;
                    }

                    if (c == '&')
                    {
                        auto entity = readEntity();

                        if (unsafe)
                            return;

                        if (entity.startsWithChar ('<') && entity[1] != 0)
                        {
                            // The parser reads the entity's text as elements of this one.
                            auto oldInput = input;
                            auto oldOutOfData = outOfData;

                            input = entity.getCharPointer();
                            outOfData = false;

                            while (readNextElement (depth))
                                if (unsafe)
                                    return;

                            if (unsafe)
                                return;

                            input = oldInput;
                            outOfData = oldOutOfData;
                        }
                    }
                    else
                    {
                        for (;; ++input)
                        {
                            auto nextChar = *input;

                            if (nextChar == '\r' && input[1] == '\n')
                                continue;

                            if (nextChar == '<' || nextChar == '&')
                                break;

                            if (nextChar == 0)
                            {
                                outOfData = true;
                                return;
                            }
                        }
                    }
                }

                // Text that starts after a processing instruction: the parser skips the instruction,
                // finds text, steps back to the instruction, stops there as at markup, and starts over.
                if (input == preWhitespaceInput)
                {
                    unsafe = true;
                    return;
                }
            }
        }
    }

    const juce::String text;
    const int maxDepth;
    Pointer input { text.getCharPointer() };
    bool outOfData = false;
    bool unsafe = false; // too deep, or the parser would read past the end of the text or never end
};
} // namespace

std::optional<juce::String> readStateText (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return std::nullopt;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return std::nullopt;

    const auto text = wellFormedUtf8 (bytes + 8, (size_t) juce::jmin (length, sizeInBytes - 8));
    return juce::String (juce::CharPointer_UTF8 (text.data()), juce::CharPointer_UTF8 (text.data() + text.size()));
}

bool isSafeToParse (const juce::String& text, int maxDepth)
{
    return NestingProbe (text, maxDepth).isSafe();
}
} // namespace plimvare
