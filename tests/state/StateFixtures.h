#pragma once

#include <string>

#include "processor/PlimvareProcessor.h"

namespace statetest
{
/** A block as the host hands it back: magic, length field, the bytes and, if asked, the terminator. */
inline juce::MemoryBlock makeBlock (const std::string& text, bool withTerminator = true)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());

    if (withTerminator)
        out.writeByte (0);

    out.flush();
    return block;
}

/** The block with a length field that need not match the text after it. */
inline juce::MemoryBlock withLengthField (juce::MemoryBlock block, juce::uint32 length)
{
    static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
    return block;
}

inline void loadBlock (PlimvareProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock saveState (PlimvareProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The XML text inside a saved block. */
inline std::string savedText (PlimvareProcessor& processor)
{
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const char*> (block.getData());
    return std::string (bytes + 8, block.getSize() - 9);
}

inline void loadText (PlimvareProcessor& processor, const std::string& text)
{
    loadBlock (processor, makeBlock (text));
}

inline float valueOf (PlimvareProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}
} // namespace statetest
