#pragma once

// For the programs that load the built module through the bare VST3 interfaces. Needs neither
// JUCE nor gtest, so that the Windows probe builds with the cross compiler and the SDK alone.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <pluginterfaces/base/funknown.h>

namespace vst3test
{
constexpr std::uint32_t fourCharCode (const char (&code)[5])
{
    return ((std::uint32_t) (unsigned char) code[0] << 24) | ((std::uint32_t) (unsigned char) code[1] << 16)
         | ((std::uint32_t) (unsigned char) code[2] << 8) | (std::uint32_t) (unsigned char) code[3];
}

/** A class identifier held by value. */
struct ClassId
{
    Steinberg::TUID bytes;
};

/** Byte order of a class identifier built from four words: COM order on Windows,
    the words most significant byte first elsewhere (the SDK's INLINE_UID). */
inline ClassId classIdFromWords (std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4)
{
    const Steinberg::TUID id = INLINE_UID (w1, w2, w3, w4);
    ClassId result;
    std::memcpy (result.bytes, id, sizeof (Steinberg::TUID));
    return result;
}

/** "AB CD EF ...": upper-case hex, one space between the bytes. */
inline std::string hexBytes (const void* data, std::size_t size)
{
    std::string out;
    char byte[4];

    for (std::size_t i = 0; i < size; ++i)
    {
        std::snprintf (byte, sizeof (byte), i == 0 ? "%02X" : " %02X", ((const unsigned char*) data)[i]);
        out += byte;
    }

    return out;
}

inline std::string hexBytes (const Steinberg::TUID id)
{
    return hexBytes (id, sizeof (Steinberg::TUID));
}

/** A VST3 string (UTF-16 code units, no surrogate pairs in what a module reports) as UTF-8. */
template <typename Char>
std::string toUtf8 (const Char* text)
{
    std::string out;

    for (; *text != 0; ++text)
    {
        const auto c = (std::uint32_t) (std::uint16_t) *text;

        if (c < 0x80)
            out += (char) c;
        else if (c < 0x800)
            out += { (char) (0xC0 | (c >> 6)), (char) (0x80 | (c & 0x3F)) };
        else
            out += { (char) (0xE0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3F)), (char) (0x80 | (c & 0x3F)) };
    }

    return out;
}
} // namespace vst3test
