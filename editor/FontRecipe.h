#pragma once

#include <juce_graphics/juce_graphics.h>

namespace plimvare
{
/** The one font recipe of the editor: default typeface, the height, bold or plain.
    JUCE 7 has no FontOptions; this constructor gives the same font. */
inline juce::Font makeFont (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace plimvare
