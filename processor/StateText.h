#pragma once

#include <optional>

#include <juce_core/juce_core.h>

namespace plimvare
{
/** Elements of a loaded text may nest this deep (a saved block nests 2). */
inline constexpr int maxStateNesting = 256;

/** The XML text of a saved block, read as JUCE's binary XML reader reads it: nothing when the block is
    too short, lacks the magic "VC2!" or has a length field that is 0 or has its top bit set; otherwise the
    first min (length, size - 8) bytes after the header, up to the first zero byte. Malformed UTF-8 becomes
    U+FFFD, so that nothing reading the text can step past its end. */
std::optional<juce::String> readStateText (const void* data, int sizeInBytes);

/** Whether JUCE's XML parser can read the text safely: the text has no document type declaration (the
    parser's entity expansion can recurse without end), no element nested deeper than maxDepth, counted as
    the parser itself counts, no character reference that would carry the parser past the end of the
    text, and no text after a processing instruction inside an element, on which the parser never ends.
    Walks the text once, without recursing deeper than maxDepth. */
bool isSafeToParse (const juce::String& text, int maxDepth = maxStateNesting);
} // namespace plimvare
